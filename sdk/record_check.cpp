/*
 * Decides whether a record can be run and returns the first problem as text, or nothing. The
 * checks go from size to pixel format, equal channel counts, strides and finally addresses, and
 * later ones rely on earlier ones: the tile can only be clamped once width and height are known to
 * be at least 1. FindRecordProblem is the geometry check plus the two addresses. Nothing here
 * reads a pixel or changes the record.
 */
#include <bcgfilter/sdk/record_check.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace FilterSpace {
namespace {

using std::to_string;

// One side of the record under its tree name, so that the same checks and messages serve input and
// output.
struct Pin {
    const char* name;
    int32_t channels, pixelSize, stride;
    const uint8_t* data;
};

std::optional<std::string> FindFormatProblem(const Pin& pin) {
    const std::string name = pin.name;
    if (pin.channels < 1)
        return name + ": ChannelCount " + to_string(pin.channels) + " is less than 1";
    // Compared in 64 bits, since 8 × a huge channel count would overflow 32. Three channels need a
    // PixelSize of 24.
    if (int64_t{pin.pixelSize} != int64_t{8} * pin.channels)
        return name + ": PixelSize " + to_string(pin.pixelSize) + " is not 8 × ChannelCount " +
               to_string(pin.channels) + " (the filter takes 8 bits per channel)";
    return std::nullopt;
}

// Each row must hold `width` pixels; a negative stride walks the rows bottom-up.
std::optional<std::string> FindStrideProblem(const Pin& pin, int32_t width) {
    // For 16 pixels of 3 channels a row takes 48 bytes: strides of 48 and -48 pass, 30 does not.
    // The 64-bit arithmetic also keeps the size of the most negative stride representable.
    const int64_t rowBytes = int64_t{width} * pin.channels;
    if (std::llabs(int64_t{pin.stride}) >= rowBytes) return std::nullopt;
    return std::string(pin.name) + ": Stride " + to_string(pin.stride) + " is less than Width " +
           to_string(width) + " × " + to_string(pin.channels) + " bytes" +
           (pin.stride < 0 ? " (in size, read bottom-up)" : "");
}

std::optional<std::string> FindSizeProblem(const filtersettings& f) {
    if (f.width < 1) return "Width " + to_string(f.width) + " is less than 1";
    if (f.height < 1) return "Height " + to_string(f.height) + " is less than 1";
    // RunFilter multiplies height by width in 32 bits for the progress total, which relies on this
    // limit. 65536 x 32768 is 2147483648, one too many.
    if (int64_t{f.width} * f.height > std::numeric_limits<int32_t>::max())
        return "an image of " + to_string(f.width) + " x " + to_string(f.height) +
               " pixels has more pixels than a 32-bit count can hold";
    return std::nullopt;
}

// Needs an extent of at least 1. With 100 columns, -5 becomes 0 and 250 becomes 99, so at least
// one pixel is left from the start to the edge.
int32_t ClampStart(int32_t s, int32_t extent) {
    return s < 0 ? 0 : std::min(s, extent - 1);
}

// With 100 columns and a start of 90 the rest is 10: sizes 0 and 30 both give 10, while 4 stays 4.
int32_t ClampSize(int32_t size, int32_t rest) {
    return size < 1 ? rest : std::min(size, rest);
}

}  // namespace

Tile ClampTile(const filtersettings& f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    const int32_t x0 = ClampStart(sx, f.width);
    const int32_t y0 = ClampStart(sy, f.height);
    return {x0, y0, ClampSize(sw, f.width - x0), ClampSize(sh, f.height - y0)};
}

std::optional<std::string> FindGeometryProblem(const filtersettings* f, int32_t sx, int32_t sy,
                                               int32_t sw, int32_t sh) {
    if (f == nullptr) return "no record";
    if (std::optional<std::string> problem = FindSizeProblem(*f)) return problem;
    const Pin in{"InputImage0", f->inChannelCount, f->inPixelSize, f->inStride, f->inData};
    const Pin out{"OutputImage0", f->outChannelCount, f->outPixelSize, f->outStride, f->outData};
    for (const Pin* pin : {&in, &out}) {
        if (std::optional<std::string> problem = FindFormatProblem(*pin)) return problem;
    }
    if (out.channels != in.channels)
        return "OutputImage0: ChannelCount " + to_string(out.channels) +
               " differs from InputImage0: ChannelCount " + to_string(in.channels);
    if (std::optional<std::string> problem = FindStrideProblem(in, f->width)) return problem;
    // The output only has to hold the tile's rows, unlike the input, which is checked against the
    // full width. A tile 10 pixels wide with 3 channels needs 30 bytes a row, however wide the
    // image is.
    return FindStrideProblem(out, ClampTile(*f, sx, sy, sw, sh).w);
}

std::optional<std::string> FindRecordProblem(const filtersettings* f, int32_t sx, int32_t sy,
                                             int32_t sw, int32_t sh) {
    if (std::optional<std::string> problem = FindGeometryProblem(f, sx, sy, sw, sh)) return problem;
    if (f->inData == nullptr) return "InputImage0: Data is 0";
    if (f->outData == nullptr) return "OutputImage0: Data is 0";
    return std::nullopt;
}

// Equal sizes pass. Width is checked first, so it is the one named when both are too large.
std::optional<std::string> FindPinSizeProblem(int32_t inWidth, int32_t inHeight, int32_t outWidth,
                                              int32_t outHeight) {
    if (outWidth > inWidth)
        return "OutputImage0: Width " + to_string(outWidth) +
               " is larger than InputImage0: Width " + to_string(inWidth);
    if (outHeight > inHeight)
        return "OutputImage0: Height " + to_string(outHeight) +
               " is larger than InputImage0: Height " + to_string(inHeight);
    return std::nullopt;
}

}  // namespace FilterSpace
