/*
 * Turns the plug-in libraries found in a list of folders into specs, each holding a loaded plug-in
 * and the names, ranges and defaults of its properties. FindFilterSpecs takes the libraries in
 * search order, loads each through SpecOf and drops repeats of an operation name. DescribeTone
 * gives each spec the same twelve properties, and SelectorOf later folds switch values into one
 * selector, relying on the layout DescribeTone leaves: integers first, then switches by row and
 * colour.
 */
#include "gegl/filter_spec.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "contract/tone_parameters.h"

namespace geglop {

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> SearchFolders(const std::string& installedFolder) {
    std::vector<fs::path> folders;
    if (const char* path = g_getenv("BCGFILTER_PLUGIN_PATH")) {
        std::string list = path;
        // Empty entries add no folder, and the last entry ends at the list's size: "/a::/b" yields
        // "/a" and "/b", then start becomes 7, past the size of 6, and the loop stops.
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(':', start), list.size());
            if (end > start) folders.emplace_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    folders.emplace_back(installedFolder);
    return folders;
}

std::vector<fs::path> PluginLibraries(const std::string& installedFolder) {
    std::vector<fs::path> found;
    std::set<fs::path> seen;
    for (const fs::path& folder : SearchFolders(installedFolder)) {
        std::error_code ec;
        std::vector<fs::path> here;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == ".so" && entry.is_regular_file(ec))
                here.push_back(entry.path());
        // Directory iteration has no set order. Sorting within a folder makes the choice between
        // two libraries of one operation name repeatable, while the folders keep their search
        // order.
        std::sort(here.begin(), here.end());
        // A library reached twice, through a symbolic link or a repeated folder, is recognised by
        // its canonical path but kept under the path first found.
        for (const fs::path& library : here)
            if (seen.insert(fs::weakly_canonical(library, ec)).second) found.push_back(library);
    }
    return found;
}

// "libbcgfilter.so" -> "bcgfilter:bcgfilter": the library's file name names its operation.
std::string OpName(const fs::path& library) {
    std::string stem = library.stem().string();
    if (stem.starts_with("lib")) stem.erase(0, 3);
    for (char& c : stem)
        c = g_ascii_isalnum(c) ? g_ascii_tolower(c) : '-';
    return "bcgfilter:" + stem;
}

struct ToneLabel {
    const char* name;
    const char* label;
    const char* blurb;
};
constexpr ToneLabel kToneLabels[] = {
    {"brightness", "Brightness",
     "Shifts every tone of the channels switched on by this many levels"},
    {"contrast", "Contrast",
     "Spreads the tones away from mid-grey (above 0) or draws them towards it (below 0)"},
    {"gamma", "Gamma",
     "Brightens the middle tones (above 0) or darkens them (below 0), black and white kept"},
};

// The tone filter's parameters: brightness, contrast and gamma, each with a switch for red,
// green and blue.
void DescribeTone(FilterSpec& spec) {
    // The index pairs kToneLabels with kToneParameters, so both must list brightness, contrast and
    // gamma in the same order; kRedBits below follows it too.
    for (size_t i = 0; i < std::size(kToneLabels); ++i) {
        const FilterSpace::ToneParameter& p = FilterSpace::kToneParameters[i];
        spec.ints.push_back({std::u16string(p.key), kToneLabels[i].name, kToneLabels[i].label,
                             kToneLabels[i].blurb, p.min, p.max, p.fallback});
    }
    spec.selectorKey = FilterSpace::kToneParameters[FilterSpace::kSelectorParameter].key;
    constexpr const char* kColours[] = {"red", "green", "blue"};
    constexpr const char* kColourLabels[] = {"Red", "Green", "Blue"};
    constexpr int32_t kRedBits[] = {BCG_SELECT_BRIGHTNESS_R, BCG_SELECT_CONTRAST_R,
                                    BCG_SELECT_GAMMA_R};
    // Shifting a row's red bit right by the colour gives green's and blue's, so the three must be
    // adjacent with red highest: a red bit of 4 would give 2 and 1.
    for (size_t row = 0; row < std::size(kToneLabels); ++row) {
        for (int colour = 0; colour < 3; ++colour) {
            const std::string label =
                std::string(kToneLabels[row].label) + " on " + kColourLabels[colour];
            spec.switches.push_back({std::string(kToneLabels[row].name) + "-" + kColours[colour],
                                     label, label, kRedBits[row] >> colour,
                                     (BCG_SELECTOR_DEFAULT & (kRedBits[row] >> colour)) != 0});
        }
    }
    spec.route = Route::filterCore;
}

std::unique_ptr<FilterSpec> SpecOf(const fs::path& library) {
    auto spec = std::make_unique<FilterSpec>();
    spec->plugin = std::make_unique<hostkit::Plugin>(library.string(), "bcgfilter-gegl");
    // DescribeTone sets the FilterCore route on each spec, so a plug-in without that entry gets
    // none.
    if (!spec->plugin->Api().FilterCore) return nullptr;
    spec->opName = OpName(library);
    spec->title = spec->plugin->Name();
    spec->description = spec->title + " (" + spec->plugin->GroupName() +
                        "), the bcgfilter plug-in " + library.filename().string();
    DescribeTone(*spec);
    return spec;
}

}  // namespace

int32_t SelectorOf(const FilterSpec& spec, const Values& values) {
    int32_t selector = 0;
    // Switch values start after the integers: with three integers, values[7] is switch 4, contrast
    // on green.
    for (size_t i = 0; i < spec.switches.size(); ++i)
        if (values[spec.ints.size() + i]) selector |= spec.switches[i].bit;
    return selector;
}

std::vector<std::unique_ptr<FilterSpec>> FindFilterSpecs(const std::string& installedFolder) {
    std::vector<std::unique_ptr<FilterSpec>> specs;
    std::set<std::string> names;
    for (const fs::path& library : PluginLibraries(installedFolder)) {
        // The try sits inside the loop, so a library that throws loses its own operation and the
        // search goes on.
        try {
            auto spec = SpecOf(library);
            if (!spec) continue;
            if (!names.insert(spec->opName).second) continue;  // the first found serves
            specs.push_back(std::move(spec));
        } catch (const std::exception& e) {
            g_warning("bcgfilter-gegl: %s", e.what());
        }
    }
    return specs;
}

}  // namespace geglop
