#include "gegl/adjust_chunk.h"

#include <algorithm>
#include <cstring>

#include "contract/tree_keys.h"
#include "sdk/pin_writer.h"

namespace geglop {

namespace {

namespace keys = FilterSpace::keys;

constexpr int32_t kRedBits = BCG_SELECT_BRIGHTNESS_R | BCG_SELECT_CONTRAST_R | BCG_SELECT_GAMMA_R;
constexpr int32_t kBlueBits = BCG_SELECT_BRIGHTNESS_B | BCG_SELECT_CONTRAST_B | BCG_SELECT_GAMMA_B;
constexpr int kRedToBlue = 2;  // bit distance between a red bit and the blue bit of its row

// GEGL's bytes are red first; a plug-in that takes blue first adjusts the same colours with the
// red and blue bits of its selector exchanged.
int32_t PositionSelector(const FilterSpec& spec, int32_t selector) {
    if (!spec.blueFirst) return selector;
    return (selector & ~(kRedBits | kBlueBits)) | ((selector & kRedBits) >> kRedToBlue) |
           ((selector & kBlueBits) << kRedToBlue);
}

// The record fields that carry FilterCore's parameters, by settings key.
struct RecordField {
    const char16_t* key;
    int32_t filtersettings::*field;
};
constexpr RecordField kRecordFields[] = {{keys::kBrightness, &filtersettings::brightness},
                                         {keys::kContrast, &filtersettings::contrast},
                                         {keys::kGamma, &filtersettings::gamma}};

void SetParameters(const FilterSpec& spec, const Values& values, filtersettings& f) {
    for (size_t i = 0; i < spec.ints.size(); ++i)
        for (const RecordField& r : kRecordFields)
            if (spec.ints[i].key == r.key) f.*r.field = values[i];
    f.selector = PositionSelector(spec, SelectorOf(spec, values));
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
    uint8_t ramp[256 * 3];
    for (int i = 0; i < 256; ++i)
        std::fill_n(ramp + 3 * i, 3, static_cast<uint8_t>(i));
    FilterSpace::xml_node root;
    FilterSpace::AddPinDescription(root, keys::kInputImage0, 256, 1, sizeof ramp, 3, ramp);
    for (size_t i = 0; i < spec.ints.size(); ++i)
        root.XmlSetChildValueByName(spec.ints[i].key, values[i]);
    if (!spec.selectorKey.empty())
        root.XmlSetChildValueByName(spec.selectorKey,
                                    PositionSelector(spec, SelectorOf(spec, values)));
    root.XmlSetChildValueByName(keys::kRunLocal, 1);
    const auto completed = spec.plugin->CreateFilterSettings(root, true);
    spec.plugin->ExecuteFilter(*completed);
    ColourTables tables;
    for (int colour = 0; colour < 3; ++colour) {
        const int position = spec.blueFirst ? 2 - colour : colour;
        for (int i = 0; i < 256; ++i)
            tables.colour[colour][i] = ramp[3 * i + position];
    }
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
