// The tone filter's four parameters as every side names them: the plug-in reading a tree, bcg's
// options and settings files, the GIMP bridge's procedure and dialog, the Python package.
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <array>
#include <cstdint>
#include <string_view>

#include <bcgfilter.h>
#include <bcgfilter/contract/tree_keys.h>

namespace FilterSpace {

struct ToneParams {
    int32_t brightness = BCG_BRIGHTNESS_DEFAULT;
    int32_t contrast = BCG_CONTRAST_DEFAULT;
    int32_t gamma = BCG_GAMMA_DEFAULT;
    int32_t selector = BCG_SELECTOR_DEFAULT;

    // Whether every parameter is the same.
    bool operator==(const ToneParams&) const = default;
};

// One parameter: its settings key, the range the dialogs offer and the value a tree that names
// none gets.
struct ToneParameter {
    std::u16string_view key;
    int32_t min;
    int32_t max;
    int32_t fallback;
    int32_t ToneParams::*field;
};

inline constexpr std::array<ToneParameter, 4> kToneParameters{{
    {keys::kBrightness, BCG_BRIGHTNESS_MIN, BCG_BRIGHTNESS_MAX, BCG_BRIGHTNESS_DEFAULT,
     &ToneParams::brightness},
    {keys::kContrast, BCG_CONTRAST_MIN, BCG_CONTRAST_MAX, BCG_CONTRAST_DEFAULT,
     &ToneParams::contrast},
    {keys::kGamma, BCG_GAMMA_MIN, BCG_GAMMA_MAX, BCG_GAMMA_DEFAULT, &ToneParams::gamma},
    {keys::kSelector, 0, BCG_SELECTOR_ALL, BCG_SELECTOR_DEFAULT, &ToneParams::selector},
}};

// The kToneParameters index of each parameter.
enum ToneParameterIndex : std::size_t {
    kBrightnessParameter,
    kContrastParameter,
    kGammaParameter,
    kSelectorParameter
};

}  // namespace FilterSpace
