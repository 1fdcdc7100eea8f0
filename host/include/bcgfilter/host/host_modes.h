// What bcg does in each of its modes; each returns the exit status.
#pragma once

#include <string>
#include <vector>

#include <bcgfilter/host/cli_options.h>
#include <bcgfilter/host/progress_bar.h>

namespace bcg {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// The file pipeline of one image: options.inputs[0] adjusted into options.output (with the
// comparison and preset the options name), as a single-mode run does it. Needs an ImageLibrary
// alive; bar shows the phases (may be null). Returns the warning lines, each starting "bcg: ";
// throws HostError (UsageError for a command line that cannot be obeyed).
std::vector<std::string> AdjustFile(const Options& options, ProgressBar* bar);

// Throws UsageError when --quality or --compression changes none of the outputs' files.
void CheckTuning(const Options& options, const std::vector<std::string>& outputs);

int RunUsage(const Options& options);
int RunHelp(const Options& options);
int RunVersion(const Options& options);
int RunInfo(const Options& options);
int RunSingle(const Options& options);
int RunBatch(const Options& options);
int RunDemo(const Options& options);

}  // namespace bcg
