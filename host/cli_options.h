// bcg's command line: what to run, on which files, with which settings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/filter_params.h"

namespace bcg {

// A command line that cannot be obeyed; bcg exits with status 2 on it.
struct UsageError : HostError {
    using HostError::HostError;
};

// The most images a batch adjusts at once.
inline constexpr int kMaxJobs = 256;

enum class Mode { usage, help, version, info, demo, single, batch };

struct Options {
    Mode mode = Mode::usage;  // no files and no mode: the usage lines, exit status 2
    std::vector<std::string> inputs;
    std::string output;                            // single mode
    std::string outputDir;                         // batch mode
    std::array<std::optional<int32_t>, 4> params;  // in the order of kToneParameters
    // Per adjustment (brightness, contrast, gamma): its three channel bits, R 4, G 2, B 1.
    std::array<std::optional<int32_t>, 3> channels;
    std::string mask, preset, savePreset, compare, plugin;
    // --set KEY=VALUE, in command-line order: settings of the plug-in that have no option.
    std::vector<std::pair<std::string, std::string>> settings;
    std::string format, suffix;  // batch mode: the outputs' extension and name suffix
    bool dialog = false;
    bool quiet = false;
    bool allow8bit = false;
    bool firstFrame = false;
    bool inPlace = false;       // batch mode: outputs may replace their inputs
    bool skipExisting = false;  // batch mode: inputs whose output exists are passed over
    bool allowDamaged = false;  // write what a damaged file decodes to, with a warning line
    bool overwrite = false;     // files written may replace files there (not only the input)
    bool strip = false;         // no EXIF, XMP, IPTC, PNG text or TIFF description (ICC stays)
    // Not an option: one file of a batch that another program runs, which removes abandoned
    // temporary files from its folders itself, and may run a file again after a worker died:
    // an output there already holding the very bytes written is then taken as done.
    bool batchTask = false;
    std::optional<std::array<int, 3>> background;  // R, G, B under alpha where none is kept
    int threads = 0;                               // per image; 0: the processors left to each job
    int jobs = 0;      // batch mode: images at once; 0: up to the processor count
    int quality = -1;  // -1: the writer's default
    int compression = -1;
};

Options ParseOptions(const std::vector<std::string>& args);
// The parameters of a run: base (the defaults or a preset), then the values the command line
// names; --channels changes only the adjustments it names.
ToneParams ApplyOptions(const Options& options, ToneParams base);
std::string HelpText();
// The usage lines alone, for a bare "bcg".
std::string UsageText();

}  // namespace bcg
