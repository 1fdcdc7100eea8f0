#include "frei0r/parameter_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "contract/tone_parameters.h"

namespace bcgfrei0r {

namespace {

using FilterSpace::ToneParameter;

std::string RangeText(const Frei0rParameter& p) {
    return std::to_string(p.min) + " … " + std::to_string(p.max) + " over 0 … 1, default " +
           std::to_string(p.fallback);
}

Frei0rParameter Number(const ToneParameter& tone, std::string name, std::string what) {
    Frei0rParameter p{Frei0rParameter::Kind::number,
                      std::move(name),
                      {},
                      std::u16string(tone.key),
                      tone.min,
                      tone.max,
                      tone.fallback,
                      0};
    p.explanation = what + " (" + RangeText(p) + ")";
    return p;
}

struct Adjustment {
    const char* name;
    // The adjustment's Selector bit for the blue byte (position 0) of the plug-in's pixels; its
    // green bit is twice that and its red bit four times.
    int32_t positionZeroBit;
};

constexpr std::array<Adjustment, 3> kAdjustments{{{"Brightness", BCG_SELECT_BRIGHTNESS_B},
                                                  {"Contrast", BCG_SELECT_CONTRAST_B},
                                                  {"Gamma", BCG_SELECT_GAMMA_B}}};

// frei0r's frames hold red at byte 0, green at 1, blue at 2: a colour's switch is the bit of its
// byte position, which gives what reordering every pixel would.
constexpr std::array<const char*, 3> kColoursInFrameOrder{"red", "green", "blue"};

}  // namespace

int32_t IntegerOf(const Frei0rParameter& p, double v) {
    if (std::isnan(v)) return p.fallback;
    const double unit = std::clamp(v, 0.0, 1.0);
    const double span = static_cast<double>(p.max) - p.min;
    return p.min + static_cast<int32_t>(std::floor(span * unit + 0.5));
}

bool SwitchedOn(double v) {
    return v >= 0.5;
}

double DefaultValue(const Frei0rParameter& p) {
    if (p.kind == Frei0rParameter::Kind::toggle)
        return p.bit ? ((p.fallback & p.bit) != 0) : (p.fallback != 0);
    if (p.max == p.min) return 0.0;
    return (static_cast<double>(p.fallback) - p.min) / (static_cast<double>(p.max) - p.min);
}

ParameterList ToneParameters() {
    using FilterSpace::kToneParameters;
    ParameterList list{
        Number(kToneParameters[FilterSpace::kBrightnessParameter], "Brightness",
               "Added to each selected channel"),
        Number(kToneParameters[FilterSpace::kContrastParameter], "Contrast",
               "Spreads (above 0) or gathers (below 0) each selected channel around its middle"),
        Number(kToneParameters[FilterSpace::kGammaParameter], "Gamma",
               "Lightens (above 0) or darkens (below 0) the middle tones of each selected "
               "channel"),
    };
    const ToneParameter& selector = kToneParameters[FilterSpace::kSelectorParameter];
    for (const Adjustment& adjustment : kAdjustments) {
        for (size_t position = 0; position < kColoursInFrameOrder.size(); ++position) {
            const std::string colour = kColoursInFrameOrder[position];
            list.push_back({Frei0rParameter::Kind::toggle,
                            std::string(adjustment.name) + " " + colour,
                            std::string(adjustment.name) + " applies to the " + colour + " channel",
                            std::u16string(selector.key), selector.min, selector.max,
                            selector.fallback, adjustment.positionZeroBit << position});
        }
    }
    return list;
}

void WriteParameters(const ParameterList& parameters, const std::vector<double>& values,
                     xml_node& tree) {
    std::map<std::u16string, int32_t> bits;  // the keys that switches make up, bit by bit
    for (size_t i = 0; i < parameters.size(); ++i) {
        const Frei0rParameter& p = parameters[i];
        if (p.kind == Frei0rParameter::Kind::number) {
            tree.XmlSetChildValueByName(p.key, IntegerOf(p, values[i]));
        } else if (p.bit == 0) {
            tree.XmlSetChildValueByName(p.key, SwitchedOn(values[i]) ? 1 : 0);
        } else {
            int32_t& key = bits[p.key];
            if (SwitchedOn(values[i])) key |= p.bit;
        }
    }
    for (const auto& [key, value] : bits)
        tree.XmlSetChildValueByName(key, value);
}

}  // namespace bcgfrei0r
