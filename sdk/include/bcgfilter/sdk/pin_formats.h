// The supported-formats tree of a filter: its pin descriptions with the bits of each channel.
#pragma once

#include <cstdint>

#include <bcgfilter/settings/xml_node.h>

namespace FilterSpace {

// Sets "ChannelsBitAllocation"/"Channel<channel>" of a pin description (a node that
// ImageFilterBase::CreateImageSetting filled). Throws std::invalid_argument for any other node,
// "ChannelsBitAllocation" itself included, so that no malformed pin is built.
void SetPinChannelBits(xml_node& pin, int32_t channel, int32_t bits);

// A new marshalled tree of one input and one output pin of any size, 8 bits a channel: the
// formats of a filter that maps 8-bit channels. Freed with delete[] (the default ReleaseBuffer
// of filter_entry_points.h).
intptr_t MarshalledFormatsOf8BitChannels();

}  // namespace FilterSpace
