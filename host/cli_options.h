// bcg's command line: what to run, on which files, with which settings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/filter_params.h"

namespace FilterSpace {

// A command line that cannot be obeyed; bcg exits with status 2 on it.
struct UsageError : HostError {
    using HostError::HostError;
};

enum class Mode { help, info, demo, single, batch };

struct Options {
    Mode mode = Mode::demo;
    std::vector<std::string> inputs;
    std::string output;                            // single mode
    std::string outputDir;                         // batch mode
    std::array<std::optional<int32_t>, 4> params;  // in the order of kParamRanges
    // Per adjustment (brightness, contrast, gamma): its three channel bits, R 4, G 2, B 1.
    std::array<std::optional<int32_t>, 3> channels;
    std::string mask, preset, savePreset, compare, plugin;
    bool dialog = false;
    bool multiCore = true;
    bool quiet = false;
    int quality = -1;  // -1: the writer's default
};

Options ParseOptions(const std::vector<std::string>& args);
// The parameters of a run: base (the defaults or a preset), then the values the command line
// names; --channels changes only the adjustments it names.
FilterParams ApplyOptions(const Options& options, FilterParams base);
std::string HelpText();

}  // namespace FilterSpace
