/*
 * Pairs each input with the path its output will have and refuses the whole batch when paths
 * clash. PlanBatch collects the inputs and indexes them by FileIdentity, then checks each output
 * against the outputs planned so far and against all inputs before it adds the job. Nothing is
 * written here; a clash ends the planning with a UsageError.
 */
#include <bcgfilter/host/batch_plan.h>

#include <filesystem>
#include <map>

#include <bcgfilter/host/run_files.h>
#include "input_tree.h"

namespace bcg {

namespace {

namespace fs = std::filesystem;

std::string OutputName(const Options& options, const std::string& input) {
    const fs::path name = fs::path(input).filename();
    // With suffix "-new" and format "jpg", "a.b.png" becomes "a.b-new.jpg"; without a format it
    // becomes "a.b-new.png".
    const std::string extension =
        options.format.empty() ? name.extension().string() : "." + options.format;
    return name.stem().string() + options.suffix + extension;
}

// Where input's output goes: its own folder (--in-place without DIR), or DIR with the place
// the tree gives it under DIR.
fs::path OutputFolder(const Options& options, const ListedInput& input) {
    if (options.outputDir.empty()) return fs::path(input.path).parent_path();
    const fs::path base(options.outputDir);
    return input.subfolder.empty() ? base : base / input.subfolder;
}

std::string Collision(const std::string& first, const ListedInput& second,
                      const std::string& output, const Options& options) {
    // The hint about -r fits only when inputs from different folders go flat into DIR; names that
    // clash within one folder get none.
    const bool flattened = !options.recursive && !options.outputDir.empty() &&
                           fs::path(first).parent_path().lexically_normal() !=
                               fs::path(second.path).parent_path().lexically_normal();
    return first + " and " + second.path + " would both be written to " + output +
           (flattened ? " (give the folder above them with -r to keep its tree under " +
                            options.outputDir + ")"
                      : "");
}

}  // namespace

BatchPlan PlanBatch(const Options& options) {
    InputList list = CollectInputs(options.inputs, options.recursive, options.outputDir);
    std::map<std::string, const std::string*> inputs;  // identity -> the input's path
    // All inputs are indexed before the first output is checked, since an output may replace an
    // input listed later. The pointers refer into list.files, which must not change while the maps
    // are in use.
    for (const ListedInput& input : list.files)
        inputs.emplace(FileIdentity(input.path), &input.path);
    std::map<std::string, const std::string*> outputs;  // identity -> the input writing it
    BatchPlan plan;
    for (const ListedInput& input : list.files) {
        const std::string output =
            (OutputFolder(options, input) / OutputName(options, input.path)).string();
        const std::string id = FileIdentity(output);
        if (auto [at, fresh] = outputs.emplace(id, &input.path); !fresh)
            throw UsageError(Collision(*at->second, input, output, options));
        if (auto same = inputs.find(id); same != inputs.end()) {
            // The output is an existing input: another input's file is refused even with
            // --in-place, the input's own only without it.
            if (FileIdentity(input.path) != id)
                throw UsageError(output + " would replace the input " + *same->second);
            if (!options.inPlace)
                throw UsageError(output + " would replace its input " + input.path +
                                 " (give --in-place to allow it)");
        }
        plan.jobs.push_back({input.path, output, {}, {}});
    }
    plan.notes = std::move(list.notes);
    return plan;
}

}  // namespace bcg
