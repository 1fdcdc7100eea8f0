#include "adjust_chunk.h"

#include <algorithm>
#include <cstring>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/pin_writer.h>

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
void SetParameters(const OfferedFilter& offered, const Values& values, filtersettings& f) {
    for (const std::u16string& key : KeysOf(offered))
        for (const RecordField& r : kRecordFields)
            if (key == r.key) f.*r.field = ValueOf(offered, values, key);
}

// GEGL's chunks are a tile's part of a row or a few rows; a record takes at most 2^31 bytes.
constexpr int64_t kMaxRunPixels = 1 << 24;

}  // namespace

bool AdjustWithFilterCore(const OfferedFilter& offered, const Values& values, const Chunk& chunk) {
    // FilterCore leaves a fourth byte as the output held it: alpha comes with a copy first.
    if (chunk.bytes == 4 && chunk.in != chunk.out)
        std::memcpy(chunk.out, chunk.in, static_cast<size_t>(chunk.pixels) * 4);
    filtersettings f{};
    SetParameters(offered, values, f);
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
        if (!offered.plugin->Api().FilterCore(&f, 0, 0, 0, 0)) return false;
        done += width;
    }
    return true;
}

namespace {

// Runs the plug-in silently on one image of w x h pixels of n bytes, into out, on the calling
// thread: GEGL's threads are the only ones.
void RunOnPixels(const OfferedFilter& offered, const Values& values, const uint8_t* in,
                 uint8_t* out, int width, int height, int n) {
    FilterSpace::xml_node root;
    const int64_t stride = int64_t{width} * n;
    hostkit::AddPinDescription(root, keys::kInputImage0, width, height, stride, n, in);
    hostkit::AddPinDescription(root, keys::kOutputImage0, width, height, stride, n, out);
    for (const std::u16string& key : KeysOf(offered))
        root.XmlSetChildValueByName(key, ValueOf(offered, values, key));
    root.XmlSetChildValueByName(keys::kRunLocal, 0);
    root.XmlSetChildValueByName(keys::kVeloxEnabled, 0);
    const auto completed = offered.plugin->CreateFilterSettings(root, true);
    offered.plugin->ExecuteFilter(*completed);
}

// Three bytes a pixel where the filter takes them, else four.
int RampBytes(const OfferedFilter& offered) {
    const auto& counts = offered.channelCounts;
    return std::find(counts.begin(), counts.end(), 3) != counts.end() ? 3 : 4;
}

// Each pixel's colour bytes moved from GEGL's places to the plug-in's, or back.
void ToPluginOrder(const OfferedFilter& offered, uint8_t* pixels, int64_t count, int n) {
    for (uint8_t* p = pixels; p < pixels + count * n; p += n) {
        const uint8_t colour[3] = {p[0], p[1], p[2]};
        for (int c = 0; c < 3; ++c)
            p[offered.byteOfColour[c]] = colour[c];
    }
}
void ToGeglOrder(const OfferedFilter& offered, uint8_t* pixels, int64_t count, int n) {
    for (uint8_t* p = pixels; p < pixels + count * n; p += n) {
        const uint8_t plugin[3] = {p[0], p[1], p[2]};
        for (int c = 0; c < 3; ++c)
            p[c] = plugin[offered.byteOfColour[c]];
    }
}

}  // namespace

ColourTables TablesOnRamp(const OfferedFilter& offered, const Values& values) {
    // Alpha, where the filter needs it, opaque.
    const int n = RampBytes(offered);
    uint8_t ramp[256 * 4], out[256 * 4] = {};
    for (int i = 0; i < 256; ++i) {
        std::fill_n(ramp + n * i, 3, static_cast<uint8_t>(i));
        if (n == 4) ramp[n * i + 3] = 255;
    }
    RunOnPixels(offered, values, ramp, out, 256, 1, n);
    ColourTables tables;
    for (int colour = 0; colour < 3; ++colour)
        for (int i = 0; i < 256; ++i)
            tables.colour[colour][i] = out[n * i + offered.byteOfColour[colour]];
    return tables;
}

void AdjustRegion(const OfferedFilter& offered, const Values& values, std::vector<uint8_t>& pixels,
                  int width, int height, int n) {
    const int64_t count = int64_t{width} * height;
    ToPluginOrder(offered, pixels.data(), count, n);
    std::vector<uint8_t> out(pixels.size());
    RunOnPixels(offered, values, pixels.data(), out.data(), width, height, n);
    ToGeglOrder(offered, out.data(), count, n);
    pixels = std::move(out);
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
