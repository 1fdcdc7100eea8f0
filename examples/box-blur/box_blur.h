// Box blur: each output pixel is the rounded mean of the (2r + 1) × (2r + 1) input pixels
// around it, the edge pixels of the image repeated beyond it; every channel alike, pixels a
// mask leaves out not written. r, the radius, is the filter's one parameter ("Radius").
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <bcgfilter/contract/core_function.h>
#include <bcgfilter/sdk/image_filter_base.h>

namespace BoxBlur {

inline constexpr int32_t kRadiusMin = 0;
inline constexpr int32_t kRadiusMax = 50;
inline constexpr int32_t kRadiusDefault = 1;

// Why an entry point failed; the C boundary turns it into the entry point's failure result.
struct FilterError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The core function: the tile (sx, sy, sw, sh) of f's input, blurred with radius
// f->executionSize, into f->outData. It reads nothing but the input, within the radius of the
// tile, so the box executor can run it on worker threads.
bool BoxMean(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
             FilterSpace::Updater* updater);

// "Radius" of a tree, kRadiusDefault when it has none; throws FilterError outside 0..50.
int32_t ReadRadius(const FilterSpace::xml_node& tree);

// Presets are XML files holding one "BoxBlur" element with the parameters as children.
void SavePreset(const std::string& path, int32_t radius);
int32_t LoadPreset(const std::string& path);

class BoxBlurFilter : public FilterSpace::ImageFilterBase {
public:
    static const char* GetFilterName();
    static const char* GetFilterGroupName();
    static int32_t GetFilterVersion();
    static bool CanLocalize();
    static intptr_t GetSupportedFormats();
    // Silent only: the filter has no dialog. Keeps the tree, adds "Radius" (from "LoadPreset"
    // when the tree names a preset file), writes the preset "SavePreset" names, and gives the
    // tree an output pin of the input's geometry at the host's output address.
    static intptr_t CreateFilterSettings(const uint8_t* fs, bool silent);
    static bool ExecuteFilter(const uint8_t* fs);
    static bool FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
};

}  // namespace BoxBlur
