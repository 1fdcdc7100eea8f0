// Private header: what bcg does in each of its modes; each returns the exit status.
#pragma once

#include "host/cli_options.h"

namespace bcg {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

int RunUsage(const Options& options);
int RunHelp(const Options& options);
int RunVersion(const Options& options);
int RunInfo(const Options& options);
int RunSingle(const Options& options);
int RunBatch(const Options& options);
int RunDemo(const Options& options);

}  // namespace bcg
