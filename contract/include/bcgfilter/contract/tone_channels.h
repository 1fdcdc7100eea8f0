// The tone filter's channel choices as hosts write them: "b=rg,c=gb,g=r" (brightness on red and
// green, contrast on green and blue, gamma on red), an adjustment by its name or first letter;
// and what a grey image, whose one byte the blue switches govern, makes of them. bcg's
// --channels and the Python package's channels= read the same words into the same Selector.
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <bcgfilter.h>
#include <bcgfilter/contract/tone_parameters.h>

namespace FilterSpace {

// The Selector bits of one adjustment, one per channel.
struct AdjustmentBits {
    int32_t red, green, blue;
};

// In the order brightness, contrast, gamma, as the names below.
inline constexpr std::array<AdjustmentBits, 3> kSelectorBits{{
    {BCG_SELECT_BRIGHTNESS_R, BCG_SELECT_BRIGHTNESS_G, BCG_SELECT_BRIGHTNESS_B},
    {BCG_SELECT_CONTRAST_R, BCG_SELECT_CONTRAST_G, BCG_SELECT_CONTRAST_B},
    {BCG_SELECT_GAMMA_R, BCG_SELECT_GAMMA_G, BCG_SELECT_GAMMA_B},
}};
inline constexpr std::string_view kAdjustmentNames[] = {"brightness", "contrast", "gamma"};

// The channels an adjustment is set for, as letters: a sum of these.
inline constexpr int32_t kRedLetter = 4, kGreenLetter = 2, kBlueLetter = 1;

// For each adjustment, the channels the words name for it, or nothing when they leave it alone.
using ChannelChoice = std::array<std::optional<int32_t>, 3>;

// A fault in the words, said without naming where they came from (the caller names its option
// or parameter first).
struct ChannelChoiceError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

namespace tone_channels_detail {

// The index in kAdjustmentNames of the adjustment key names, by its name or first letter.
inline size_t AdjustmentIndex(std::string_view key) {
    for (size_t i = 0; i < std::size(kAdjustmentNames); ++i)
        if (key == kAdjustmentNames[i] || key == kAdjustmentNames[i].substr(0, 1)) return i;
    throw ChannelChoiceError("unknown adjustment \"" + std::string(key) + "\" (use b, c or g)");
}

// The sum of the letter bits of the channels letters names.
inline int32_t Letters(std::string_view letters) {
    constexpr std::string_view kLetters = "rgb";
    constexpr int32_t kBits[] = {kRedLetter, kGreenLetter, kBlueLetter};
    int32_t bits = 0;
    for (char c : letters) {
        const size_t at = kLetters.find(c);
        if (at == std::string_view::npos)
            throw ChannelChoiceError("unknown channel '" + std::string(1, c) +
                                     "' (use r, g and b)");
        bits |= kBits[at];
    }
    if (letters.empty()) throw ChannelChoiceError("name at least one channel of r, g, b");
    return bits;
}

}  // namespace tone_channels_detail

// Reads "ADJUSTMENT=CHANNELS,...". Throws ChannelChoiceError for an item that is not of that
// form, an unknown adjustment or channel, no channel, or an adjustment named twice.
inline ChannelChoice ParseChannelChoice(std::string_view list) {
    ChannelChoice choice;
    for (size_t start = 0; start <= list.size();) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view item = list.substr(start, comma - start);
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            throw ChannelChoiceError("\"" + std::string(item) + "\" is not ADJUSTMENT=CHANNELS");
        const size_t index = tone_channels_detail::AdjustmentIndex(item.substr(0, eq));
        if (choice[index])
            throw ChannelChoiceError(std::string(kAdjustmentNames[index]) + " named twice");
        choice[index] = tone_channels_detail::Letters(item.substr(eq + 1));
        start = comma + 1;
    }
    return choice;
}

// selector with the switches of each adjustment the choice names set to its channels alone.
inline int32_t ApplyChannelChoice(const ChannelChoice& choice, int32_t selector) {
    for (size_t a = 0; a < choice.size(); ++a) {
        if (!choice[a]) continue;
        const AdjustmentBits& bits = kSelectorBits[a];
        selector &= ~(bits.red | bits.green | bits.blue);
        if (*choice[a] & kRedLetter) selector |= bits.red;
        if (*choice[a] & kGreenLetter) selector |= bits.green;
        if (*choice[a] & kBlueLetter) selector |= bits.blue;
    }
    return selector;
}

// On a grey image the filter adjusts the one grey byte with the blue switches: a line for each
// adjustment that is set for red or green alone and so changes nothing there ("a grey image,
// whose one channel takes the letter b: gamma is set for r or g only and leaves it unchanged").
inline std::vector<std::string> GreyChannelWarnings(const ToneParams& params) {
    const int32_t values[] = {params.brightness, params.contrast, params.gamma};
    std::vector<std::string> lines;
    for (size_t a = 0; a < kSelectorBits.size(); ++a) {
        const AdjustmentBits& bits = kSelectorBits[a];
        const int32_t selector = params.selector;
        if (values[a] == 0 || (selector & bits.blue) || !(selector & (bits.red | bits.green)))
            continue;
        lines.push_back("a grey image, whose one channel takes the letter b: " +
                        std::string(kAdjustmentNames[a]) +
                        " is set for r or g only and leaves it unchanged");
    }
    return lines;
}

}  // namespace FilterSpace
