// The base of filters built on this plug-in: pin descriptions, reading them back, clipping and
// pixel access, and progress. All routines are static; none keeps state. A filter runs through
// RunFilter (sdk/run_contract.h).
//
// Routines that take a node or record pointer do nothing (or report failure) when it is null.
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <cstdint>
#include <string>

#include <bcgfilter.h>
#include <bcgfilter/contract/core_function.h>
#include <bcgfilter/settings/xml_node.h>

namespace FilterSpace {

// The base routines of filters built on this SDK, as static members: pin descriptions, clipping,
// pixel access and progress.
class ImageFilterBase {
public:
    // Pin descriptions (the "InputImage0" / "OutputImage0" subtrees).
    // Returns 0 when all eight values were read, 1 for a null node, 10..17 for the first missing
    // child "Width" .. "Data"; values read before the missing one are kept.
    static int32_t GetOneImageSetting(const xml_node* fs, int32_t& Width, int32_t& Height,
                                      int32_t& Stride, int32_t& Packed, int32_t& Interleaved,
                                      int32_t& ChannelCount, int32_t& PixelSize, uint8_t*& Data);
    // Replaces the children of fs with the ten children of a pin description.
    static void CreateImageSetting(xml_node* fs, const std::u16string& pin_name, int32_t Width,
                                   int32_t Height, int32_t Stride, int32_t Packed,
                                   int32_t Interleaved, int32_t ChannelCount, int32_t PixelSize,
                                   const uint8_t* Data);
    // Sets "Channel<n>" under a "ChannelsBitAllocation" node, appending it when missing.
    static void SetChannelsBitAllocation(xml_node* fs, int32_t Channel, int32_t BitAllocation);
    // The address under "Mask"/"Data"; no "Mask" is no mask (true), "Mask" without "Data" false.
    static bool GetMaskPtr(const xml_node* fs, uint8_t*& mask);

    // Clipping and pixel access.
    // Copies the rectangle (sx, sy, sw, sh) of the record's input, clipped to the image, to its
    // output unchanged (sdk/clip.h says how it is clipped).
    static void ClipImage(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
    // The same for the two pins of a settings tree; nothing when either pin is incomplete or
    // their pixel formats differ.
    static void ClipImage(const xml_node* fs, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
    // Sets the output pin's "Stride" and "Data"; nothing without an output pin or its "Stride".
    static void UpdateDestinationPointer(xml_node* filtersetting, int32_t stride, intptr_t data);
    // The pixel at (x, y) of an image of stride s and 1, 4, 8 or 24 bits a pixel (1 and 4 bits
    // from the most significant bit of a byte; 24 bits as byte 0 + 256 × byte 1 + 65536 × byte
    // 2); 0 for another depth.
    static int32_t GetPixelValue(const uint8_t* img, int32_t s, int32_t x, int32_t y, int32_t bits);
    // Writes v, a pixel of bits_src bits, at (x, y) of an image of bits_dst bits a pixel,
    // converted to that depth; other pixels and bits stay as they are.
    static void SetPixelValue(uint8_t* img, int32_t s, int32_t x, int32_t y, int32_t bits_src,
                              int32_t bits_dst, int32_t v);
    // Adds to the host's progress counter by the rule of every core function (contract/progress.h,
    // batches of more than 10000 pixels), the pixels pending kept in the record.
    static void UpdateFilterStatus(filtersettings* f, int32_t processed_pixels, Updater* updater);
};

}  // namespace FilterSpace
