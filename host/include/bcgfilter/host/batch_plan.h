// The files a batch writes, decided and checked before any is written.
#pragma once

#include <string>
#include <vector>

#include <bcgfilter/host/cli_options.h>

namespace bcg {

// One image to adjust and everything to write for it.
struct Job {
    std::string input;
    std::string output;
    std::string compare;
    std::string savePreset;
};

struct BatchPlan {
    std::vector<Job> jobs;
    std::vector<std::string> notes;  // what the search of folders left out (see CollectInputs)
};

// FOLDER/<input's name without extension><suffix>.<format or input's extension> for each
// input, where FOLDER is DIR (-o), or with --in-place and no DIR the input's own folder; with
// -r a folder's images keep their place in its tree under DIR. Throws UsageError naming both
// paths when an output would replace an input (its own only with --in-place) or two inputs
// would write the same output.
BatchPlan PlanBatch(const Options& options);

}  // namespace bcg
