// The filter's formulas written out one entry at a time, independently of the plug-in's code,
// for parameters in the dialog's ranges: what every test compares adjusted bytes with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace FilterSpace::test {

inline int32_t ClampByte(int32_t v) {
    return std::clamp(v, 0, 255);
}

inline int32_t BrightnessEntry(int32_t b, int32_t i) {
    return ClampByte(i + b);
}

inline int32_t ContrastEntry(int32_t c, int32_t i) {
    const double factor = c + 127.0 < 128.0 ? (c + 127.0) / 127.0 : 128.0 / (128.0 - c);
    return ClampByte(static_cast<int32_t>((i - 127) * factor) + 127);
}

inline int32_t GammaEntry(int32_t g, int32_t i) {
    const double e = g > 0.0 ? g / 25.0 + 1.0 : (g + 100.0) / 125.0 + 0.2;
    if (e == 0.0) return i;
    return ClampByte(static_cast<int32_t>(std::pow(i / 255.0, 1.0 / e) * 255.0));
}

struct Params {
    int32_t brightness = 0, contrast = 0, gamma = 0, selector = 511;
};

// Byte `position` (0 blue, 1 green, 2 red) of an adjusted pixel whose input byte is v.
inline int32_t ReferenceByte(const Params& p, int32_t position, int32_t v) {
    auto on = [&](int32_t bit, int32_t value) {
        return (p.selector & (bit << position)) ? value : 0;
    };
    v = BrightnessEntry(on(64, p.brightness), v);
    v = ContrastEntry(on(8, p.contrast), v);
    return GammaEntry(on(1, p.gamma), v);
}

}  // namespace FilterSpace::test
