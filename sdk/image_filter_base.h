// The base of filters built on this plug-in: pin descriptions, reading them back, clipping and
// pixel access, progress, and the two executors. All routines are static; none keeps state.
//
// Routines that take a node or record pointer do nothing (or report failure) when it is null.
#pragma once

#include "contract/cxx20_required.h"

#include <cstdint>
#include <string>

#include "contract/bcgfilter.h"
#include "contract/core_function.h"
#include "parallel/tile_shape.h"
#include "settings/xml_node.h"

namespace FilterSpace {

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
    static void ClipImage(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
    static void ClipImage(const xml_node* fs, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
    static void UpdateDestinationPointer(xml_node* filtersetting, int32_t stride, intptr_t data);
    static int32_t GetPixelValue(const uint8_t* img, int32_t s, int32_t x, int32_t y, int32_t bits);
    static void SetPixelValue(uint8_t* img, int32_t s, int32_t x, int32_t y, int32_t bits_src,
                              int32_t bits_dst, int32_t v);
    // Adds to the host's progress counter in batches of more than 10000 pixels.
    static void UpdateFilterStatus(filtersettings* f, int32_t processed_pixels, Updater* updater);

    // Executors: one direct call, or a task per tile on the worker pool.
    static bool ExecuteFilterBlock(filtersettings* fsets, CoreFunction FilterCorePtr,
                                   TileShape shape = TileShape::Columns);
    static bool ExecuteFilterBox(filtersettings* fsets, CoreFunction FilterCorePtr);
};

}  // namespace FilterSpace
