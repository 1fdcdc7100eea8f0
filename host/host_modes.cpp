#include "host/host_modes.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "host/abort_signal.h"
#include "host/compare_image.h"
#include "host/filter_run.h"
#include "host/install_paths.h"
#include "host/preset_file.h"
#include "host/xml_text.h"

namespace FilterSpace {

namespace {

// One image to adjust and everything to write for it.
struct Job {
    std::string input;
    std::string output;
    std::string compare;
    std::string savePreset;
};

std::unique_ptr<Plugin> LoadPlugin(const Options& options) {
    const std::string path = options.plugin.empty() ? DefaultPluginPath().string() : options.plugin;
    return std::make_unique<Plugin>(path);
}

FilterParams RunParams(const Options& options, const FilterParams& defaults) {
    const FilterParams base = options.preset.empty() ? defaults : ReadPreset(options.preset);
    return ApplyOptions(options, base);
}

void StopIfInterrupted(const std::string& output) {
    if (Interrupted()) throw HostError("stopped by a signal; " + output + " not written");
}

void CheckDisplay() {
    for (const char* variable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return;
    }
    throw HostError("--dialog needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set");
}

RunRequest Request(const Options& options, const FilterParams& params, const std::string& label) {
    RunRequest request;
    request.params = params;
    request.dialog = options.dialog;
    request.multiCore = options.multiCore;
    request.progress = !options.quiet && isatty(STDERR_FILENO) ? stderr : nullptr;
    request.label = label;
    request.keepProgressLine = options.mode == Mode::batch;
    return request;
}

void WriteOutputs(const Options& options, const Job& job, const HostImage& input,
                  const RunResult& result) {
    const auto wanted = [] { return !Interrupted(); };
    SaveImage(job.output, result.output, options.quality, wanted);
    StopIfInterrupted(job.compare.empty() ? job.savePreset : job.compare);
    if (!job.compare.empty())
        SaveImage(job.compare, SideBySide(input.image, result.output), options.quality, wanted);
    StopIfInterrupted(job.savePreset);
    if (!job.savePreset.empty()) SavePreset(job.savePreset, result.settings);
}

void Adjust(const Plugin& plugin, const Options& options, const FilterParams& params,
            const Job& job, const std::string& label) {
    for (const std::string& target : {job.output, job.compare})
        if (!target.empty()) CheckWritable(target);
    const HostImage input = LoadImage(job.input);
    std::vector<uint8_t> mask;
    if (!options.mask.empty()) mask = LoadMask(options.mask, input.image.size());
    StopIfInterrupted(job.output);
    RunRequest request = Request(options, params, label);
    request.mask = options.mask.empty() ? nullptr : &mask;
    const RunResult result = RunFilter(plugin, input, request);
    StopIfInterrupted(job.output);
    WriteOutputs(options, job, input, result);
}

std::string BatchTarget(const Options& options, const std::string& input) {
    return (std::filesystem::path(options.outputDir) / std::filesystem::path(input).filename())
        .string();
}

}  // namespace

int RunInfo(const Options& options) {
    const std::unique_ptr<Plugin> plugin = LoadPlugin(options);
    HostNode formats = plugin->SupportedFormats();
    formats.name = "SupportedFormats";
    std::printf("Plug-in:        %s\n", plugin->Path().c_str());
    std::printf("Name:           %s\n", plugin->Name().c_str());
    std::printf("Group:          %s\n", plugin->GroupName().c_str());
    std::printf("Filter version: %d\n", static_cast<int>(plugin->FilterVersion()));
    std::printf("API version:    %d\n", static_cast<int>(plugin->ApiVersion()));
    std::printf("Can localize:   %s\n", plugin->CanLocalize() ? "yes" : "no");
    std::printf("Supported formats:\n%s", WriteXmlText(formats).c_str());
    return 0;
}

int RunSingle(const Options& options) {
    if (options.dialog) CheckDisplay();
    const FilterParams params = RunParams(options, FilterParams{});
    const std::unique_ptr<Plugin> plugin = LoadPlugin(options);
    Adjust(*plugin, options, params,
           {options.inputs[0], options.output, options.compare, options.savePreset},
           options.inputs[0]);
    return 0;
}

int RunBatch(const Options& options) {
    const FilterParams params = RunParams(options, FilterParams{});
    const std::unique_ptr<Plugin> plugin = LoadPlugin(options);
    std::filesystem::create_directories(options.outputDir);
    const size_t count = options.inputs.size();
    size_t failed = 0;
    for (size_t i = 0; i < count && !Interrupted(); ++i) {
        const std::string& input = options.inputs[i];
        const std::string output = BatchTarget(options, input);
        const std::string label = "[" + std::to_string(i + 1) + "/" + std::to_string(count) + "] " +
                                  input + " -> " + output;
        try {
            Adjust(*plugin, options, params, {input, output, {}, {}}, label);
            if (!options.quiet && !isatty(STDERR_FILENO))
                std::fprintf(stderr, "%s\n", label.c_str());
        } catch (const HostError& e) {
            ++failed;
            std::fprintf(stderr, "bcg: %s\n", e.what());
        }
    }
    if (Interrupted()) return kExitInterrupted;
    if (!options.quiet || failed)
        std::fprintf(stderr, "bcg: %zu of %zu images adjusted, %zu failed\n", count - failed, count,
                     failed);
    return failed ? kExitFailure : 0;
}

int RunDemo(const Options& options) {
    const FilterParams params = RunParams(options, FilterParams{10, 25, 10, 511});
    const std::unique_ptr<Plugin> plugin = LoadPlugin(options);
    const std::filesystem::path folder = DemoFolder();
    std::filesystem::create_directories(folder);
    const Job job{SamplePath().string(), (folder / "coffee-bcg.png").string(),
                  (folder / "coffee-compare.png").string(), options.savePreset};
    if (options.dialog) CheckDisplay();
    Adjust(*plugin, options, params, job, "coffee.png");
    std::printf("bcg: adjusted the sample photograph %s\n", job.input.c_str());
    std::printf("bcg: result written to %s\n", job.output.c_str());
    std::printf("bcg: comparison (before | after) written to %s\n", job.compare.c_str());
    return 0;
}

}  // namespace FilterSpace
