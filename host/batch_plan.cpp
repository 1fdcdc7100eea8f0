#include "host/batch_plan.h"

#include <filesystem>
#include <map>

#include "host/input_tree.h"

namespace bcg {

namespace {

namespace fs = std::filesystem;

// The same text for every spelling of a path, through symbolic links of its existing part.
std::string Identity(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(fs::absolute(path), ec);
    return (ec ? fs::absolute(path).lexically_normal() : full).string();
}

std::string OutputName(const Options& options, const std::string& input) {
    const fs::path name = fs::path(input).filename();
    const std::string extension =
        options.format.empty() ? name.extension().string() : "." + options.format;
    return name.stem().string() + options.suffix + extension;
}

// Where input's output goes: its own folder (--in-place without DIR), or DIR with the place
// the tree gives it under DIR.
fs::path OutputFolder(const Options& options, const InputFile& input) {
    if (options.outputDir.empty()) return fs::path(input.path).parent_path();
    const fs::path base(options.outputDir);
    return input.subfolder.empty() ? base : base / input.subfolder;
}

std::string Collision(const std::string& first, const InputFile& second, const std::string& output,
                      const Options& options) {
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
    for (const InputFile& input : list.files)
        inputs.emplace(Identity(input.path), &input.path);
    std::map<std::string, const std::string*> outputs;  // identity -> the input writing it
    BatchPlan plan;
    for (const InputFile& input : list.files) {
        const std::string output =
            (OutputFolder(options, input) / OutputName(options, input.path)).string();
        const std::string id = Identity(output);
        if (auto [at, fresh] = outputs.emplace(id, &input.path); !fresh)
            throw UsageError(Collision(*at->second, input, output, options));
        if (auto same = inputs.find(id); same != inputs.end()) {
            if (Identity(input.path) != id)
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
