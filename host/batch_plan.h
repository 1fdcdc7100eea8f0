// Private header: the files a batch writes, decided and checked before any is written.
#pragma once

#include <string>
#include <vector>

#include "host/cli_options.h"

namespace bcg {

// One image to adjust and everything to write for it.
struct Job {
    std::string input;
    std::string output;
    std::string compare;
    std::string savePreset;
};

// DIR/<input's name without extension><suffix>.<format or input's extension> for each input.
// Throws UsageError naming both paths when an output would replace an input (its own only
// with --in-place) or two inputs would write the same output.
std::vector<Job> PlanBatch(const Options& options);

}  // namespace bcg
