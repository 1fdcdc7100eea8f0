#include "host/batch_plan.h"

#include <filesystem>
#include <map>

#include "host/run_files.h"

namespace bcg {

namespace {

namespace fs = std::filesystem;

std::string OutputName(const Options& options, const std::string& input) {
    const fs::path name = fs::path(input).filename();
    const std::string extension =
        options.format.empty() ? name.extension().string() : "." + options.format;
    return name.stem().string() + options.suffix + extension;
}

}  // namespace

std::vector<Job> PlanBatch(const Options& options) {
    std::map<std::string, const std::string*> inputs;  // identity -> the input's path
    for (const std::string& input : options.inputs)
        inputs.emplace(FileIdentity(input), &input);
    std::map<std::string, const std::string*> outputs;  // identity -> the input writing it
    std::vector<Job> jobs;
    for (const std::string& input : options.inputs) {
        const std::string output =
            (fs::path(options.outputDir) / OutputName(options, input)).string();
        const std::string id = FileIdentity(output);
        if (auto [at, fresh] = outputs.emplace(id, &input); !fresh)
            throw UsageError(*at->second + " and " + input + " would both be written to " + output);
        if (auto same = inputs.find(id); same != inputs.end()) {
            if (FileIdentity(input) != id)
                throw UsageError(output + " would replace the input " + *same->second);
            if (!options.inPlace)
                throw UsageError(output + " would replace its input " + input +
                                 " (give --in-place to allow it)");
        }
        jobs.push_back({input, output, {}, {}});
    }
    return jobs;
}

}  // namespace bcg
