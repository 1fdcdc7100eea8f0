// bcg's command line: what to run, on which files, with which settings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <bcgfilter/host/filter_params.h>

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
    bool recursive = false;     // batch mode: folders give the images of their whole tree
    // --mask-threshold: the mask is hard, selecting the pixels whose value is this or more;
    // 0: a grey mask blends (a mask file of one bit a pixel is always hard).
    int maskThreshold = 0;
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

// What an option is about: the adjustment of each file (every batch takes these), the outputs'
// names and which files are adjusted (a batch decides these before adjusting any), how bcg
// itself runs, or what bcg is asked to do (modes and the single-image extras).
enum class OptionUse { file, plan, running, mode };

// One of bcg's options as other front ends offer it: its name ("--quality"), the long name it
// is short for ("-o": "--output-dir"; else empty), whether it takes a value, whether the value
// is a path (which a front end running bcg elsewhere makes absolute first) and its use.
struct OptionInfo {
    std::string name, longName;
    bool takesValue = false;
    bool takesPath = false;
    OptionUse use = OptionUse::mode;
};

// Every option ParseOptions takes, in alphabetical order.
std::vector<OptionInfo> OptionTable();

Options ParseOptions(const std::vector<std::string>& args);
// The parameters of a run: base (the defaults or a preset), then the values the command line
// names; --channels changes only the adjustments it names.
ToneParams ApplyOptions(const Options& options, ToneParams base);
std::string HelpText();
// The usage lines alone, for a bare "bcg".
std::string UsageText();

}  // namespace bcg
