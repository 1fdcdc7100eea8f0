// Who the filter is, which images it takes and gives, and the settings it offers.
#include <iterator>

#include <bcgfilter/contract/tone_parameters.h>
#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/sdk/filter_description.h>
#include <bcgfilter/sdk/pin_formats.h>
#include "image_filter.h"

namespace FilterSpace {
namespace {

// Red, green and blue are bytes 2, 1 and 0 of a pixel.
constexpr ChannelSwitch kSelectorSwitches[] = {
    {BCG_SELECT_BRIGHTNESS_R, 2, "Brightness: red"},
    {BCG_SELECT_BRIGHTNESS_G, 1, "Brightness: green"},
    {BCG_SELECT_BRIGHTNESS_B, 0, "Brightness: blue"},
    {BCG_SELECT_CONTRAST_R, 2, "Contrast: red"},
    {BCG_SELECT_CONTRAST_G, 1, "Contrast: green"},
    {BCG_SELECT_CONTRAST_B, 0, "Contrast: blue"},
    {BCG_SELECT_GAMMA_R, 2, "Gamma: red"},
    {BCG_SELECT_GAMMA_G, 1, "Gamma: green"},
    {BCG_SELECT_GAMMA_B, 0, "Gamma: blue"},
};

constexpr Parameter kToneDescription[] = {
    IntegerParameter(keys::kBrightness, BCG_BRIGHTNESS_MIN, BCG_BRIGHTNESS_MAX,
                     BCG_BRIGHTNESS_DEFAULT, "Brightness",
                     "Added to each selected channel: below 0 darker, above 0 lighter"),
    IntegerParameter(keys::kContrast, BCG_CONTRAST_MIN, BCG_CONTRAST_MAX, BCG_CONTRAST_DEFAULT,
                     "Contrast", "Above 0 spreads the tones apart, below 0 draws them together"),
    IntegerParameter(keys::kGamma, BCG_GAMMA_MIN, BCG_GAMMA_MAX, BCG_GAMMA_DEFAULT, "Gamma",
                     "Above 0 lightens the middle tones, below 0 darkens them"),
    ChannelSetParameter(keys::kSelector, kSelectorSwitches, BCG_SELECTOR_DEFAULT, "Channels",
                        "Which of red, green and blue each adjustment changes"),
};

// Every byte through a table of its channel, and the channels told apart only by the
// selector's switches.
constexpr FilterTraits kToneTraits{
    .kind = FilterKind::Point, .tabulable = true, .byteOrder = ByteOrder::Any};

static_assert(std::size(kToneDescription) == kToneParameters.size());

}  // namespace

std::u16string ImageFilter::GetFilterName() {
    return u"Brightness / Contrast / Gamma";
}
std::u16string ImageFilter::GetFilterGroupName() {
    return u"Line\u00E1ris sz\u0171r\u0151k";
}
int32_t ImageFilter::GetFilterVersion() {
    return 1000000;
}
bool ImageFilter::CanLocalize() {
    return true;
}

intptr_t ImageFilter::GetSupportedFormats() {
    return MarshalledFormatsOf8BitChannels();
}

intptr_t ImageFilter::GetFilterDescription() {
    return MarshalledDescription(kToneTraits, kToneDescription);
}

}  // namespace FilterSpace
