#include "gegl/adjust_chunk.h"

#include <algorithm>
#include <cstring>

#include "contract/tree_keys.h"
#include "sdk/pin_writer.h"

namespace geglop {

namespace {

namespace keys = FilterSpace::keys;

// The record fields that carry FilterCore's parameters, by settings key.
struct RecordField {
    const char16_t* key;
    int32_t filtersettings::*field;
};
constexpr RecordField kRecordFields[] = {{keys::kBrightness, &filtersettings::brightness},
                                         {keys::kContrast, &filtersettings::contrast},
                                         {keys::kGamma, &filtersettings::gamma},
                                         {keys::kSelector, &filtersettings::selector}};

// A key the filter does not have keeps the record's 0.
void SetParameters(const FilterSpec& spec, const Values& values, filtersettings& f) {
    for (const std::u16string& key : KeysOf(spec))
        for (const RecordField& r : kRecordFields)
            if (key == r.key) f.*r.field = ValueOf(spec, values, key);
}

// GEGL's chunks are a tile's part of a row or a few rows; a record takes at most 2^31 bytes.
constexpr int64_t kMaxRunPixels = 1 << 24;

}  // namespace

bool AdjustWithFilterCore(const FilterSpec& spec, const Values& values, const Chunk& chunk) {
    // FilterCore leaves a fourth byte as the output held it: alpha comes with a copy first.
    if (chunk.bytes == 4 && chunk.in != chunk.out)
        std::memcpy(chunk.out, chunk.in, static_cast<size_t>(chunk.pixels) * 4);
    filtersettings f{};
    SetParameters(spec, values, f);
    for (int64_t done = 0; done < chunk.pixels;) {
        const auto width = static_cast<int32_t>(std::min(chunk.pixels - done, kMaxRunPixels));
        f.width = width;
        f.height = 1;
        f.inStride = f.outStride = width * chunk.bytes;
        f.inChannelCount = f.outChannelCount = chunk.bytes;
        f.inPixelSize = f.outPixelSize = 8 * chunk.bytes;
        f.inData =
            const_cast<uint8_t*>(chunk.bytes == 4 ? chunk.out : chunk.in) + done * chunk.bytes;
        f.outData = chunk.out + done * chunk.bytes;
        if (!spec.plugin->Api().FilterCore(&f, 0, 0, 0, 0)) return false;
        done += width;
    }
    return true;
}

ColourTables TablesOnRamp(const FilterSpec& spec, const Values& values) {
    // Three bytes a pixel where the filter takes them, else four (alpha opaque).
    const int n = std::find(spec.channelCounts.begin(), spec.channelCounts.end(), 3) !=
                          spec.channelCounts.end()
                      ? 3
                      : 4;
    uint8_t ramp[256 * 4], out[256 * 4] = {};
    for (int i = 0; i < 256; ++i) {
        std::fill_n(ramp + n * i, 3, static_cast<uint8_t>(i));
        if (n == 4) ramp[n * i + 3] = 255;
    }
    FilterSpace::xml_node root;
    FilterSpace::AddPinDescription(root, keys::kInputImage0, 256, 1, 256 * n, n, ramp);
    FilterSpace::AddPinDescription(root, keys::kOutputImage0, 256, 1, 256 * n, n, out);
    for (const std::u16string& key : KeysOf(spec))
        root.XmlSetChildValueByName(key, ValueOf(spec, values, key));
    root.XmlSetChildValueByName(keys::kRunLocal, 0);
    const auto completed = spec.plugin->CreateFilterSettings(root, true);
    spec.plugin->ExecuteFilter(*completed);
    ColourTables tables;
    for (int colour = 0; colour < 3; ++colour)
        for (int i = 0; i < 256; ++i)
            tables.colour[colour][i] = out[n * i + spec.byteOfColour[colour]];
    return tables;
}

void AdjustWithTables(const ColourTables& t, const Chunk& chunk) {
    const uint8_t* in = chunk.in;
    uint8_t* out = chunk.out;
    const int n = chunk.bytes;
    for (int64_t p = 0; p < chunk.pixels; ++p, in += n, out += n) {
        out[0] = t.colour[0][in[0]];
        out[1] = t.colour[1][in[1]];
        out[2] = t.colour[2][in[2]];
        if (n == 4) out[3] = in[3];
    }
}

}  // namespace geglop
