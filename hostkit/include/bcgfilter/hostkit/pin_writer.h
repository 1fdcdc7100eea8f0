// The one writer of pin descriptions, for filters and hosts alike: ImageFilterBase's
// CreateImageSetting and every host that hands an image to a filter write them through it.
#pragma once

#include <cstdint>
#include <string_view>

#include <bcgfilter/settings/xml_node.h>

namespace hostkit {

using FilterSpace::xml_node;

// Sets the first child named key to the decimal text of value, appending it when missing.
void SetNumber(xml_node& node, std::u16string_view key, int64_t value);
// Sets the first child named key to the decimal text of address, appending it when missing.
void SetAddress(xml_node& node, std::u16string_view key, const void* address);

// What a pin description says of its image.
struct PinGeometry {
    int64_t width = 0, height = 0, stride = 0;
    int64_t packed = 1, interleaved = 1;
    int64_t channelCount = 0, pixelSize = 0;
    const void* data = nullptr;
};

// Writes the ten children of a pin description into node, in the order readers expect:
// "PinName", the geometry, "Data" and an empty "ChannelsBitAllocation", which it returns.
xml_node& WritePinDescription(xml_node& node, std::u16string_view pin_name,
                              const PinGeometry& image);

// Appends pin ("InputImage0" or "OutputImage0") to root for an interleaved image of channels
// bytes a pixel, eight bits each: the description every host gives a filter.
xml_node& AddPinDescription(xml_node& root, std::u16string_view pin, int64_t width, int64_t height,
                            int64_t stride, int64_t channels, const void* data);

}  // namespace hostkit
