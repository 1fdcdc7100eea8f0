// The plumbing every core function of a filter shares, so that a filter writes only a function
// of a row: the tile clamped into the image, the rows of input and output found by their strides,
// the pixels a mask leaves out kept as they were, progress reported and the host's abort flag
// honoured once a row.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <bcgfilter/contract/core_function.h>
#include <bcgfilter/sdk/record_check.h>

namespace FilterSpace {

// The input around a tile of a neighbourhood filter, with the image's edge pixels repeated
// beyond it.
class Neighbourhood {
public:
    // The input of record f around tile, reach pixels each way.
    Neighbourhood(const filtersettings& f, const Tile& tile, int32_t reach);

    // The tile the output rows belong to.
    const Tile& Area() const { return tile_; }
    // How many pixels around a pixel the filter reads, each way.
    int32_t Reach() const { return reach_; }
    // Bytes a pixel.
    int32_t Channels() const { return f_.inChannelCount; }
    // The whole image's width.
    int32_t Width() const { return f_.width; }
    // The whole image's height.
    int32_t Height() const { return f_.height; }
    // Row y of the input (y held to 0 .. Height - 1).
    const uint8_t* Row(int32_t y) const;
    // x held to 0 .. Width - 1.
    int32_t ClampX(int32_t x) const;
    // The pixel at (x, y), both held inside the image.
    const uint8_t* Pixel(int32_t x, int32_t y) const;

private:
    const filtersettings& f_;
    Tile tile_;
    int32_t reach_;
};

// Writes a tile row by row: write(y, out) fills the Area().w pixels of input row y's output at
// out. The record is one the run
// checked. Returns true, also when the host's abort flag ended the tile early.
using RowWriter = std::function<void(int32_t y, uint8_t* out)>;
// The writing above, with the progress and abort rules of a core call.
bool WriteTileRows(filtersettings* f, const Tile& tile, Updater* updater, const RowWriter& write);

}  // namespace FilterSpace
