// The levels' settings, their tables and the runs.
#include "levels.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <string>

#include <bcgfilter/contract/host_memory.h>
#include <bcgfilter/contract/progress.h>
#include <bcgfilter/parallel/run_context.h>
#include <bcgfilter/sdk/pin_formats.h>
#include <bcgfilter/sdk/record_check.h>
#include <bcgfilter/sdk/run_contract.h>
#include <bcgfilter/sdk/run_record.h>
#include <bcgfilter/settings/utf8.h>

namespace Levels {
namespace {

using FilterSpace::xml_node;

constexpr std::chrono::milliseconds kUpdaterWait{5};

// Appends one digit, so Key(u"Black", 2) gives "Black2"; this holds only for channels 0 to 9.
std::u16string Key(const char16_t* name, int32_t channel) {
    return name + std::u16string(1, static_cast<char16_t>(u'0' + channel));
}

// The value passed in is the default, which stays when the tree has no such key. Both bounds are
// inclusive.
int32_t ReadValue(const xml_node& tree, const std::u16string& key, int32_t value, int32_t min,
                  int32_t max) {
    tree.XmlGetChildValueByName(key, value);
    if (value < min || value > max)
        throw FilterError("\"" + FilterSpace::ToUtf8(key) + "\" " + std::to_string(value) +
                          " is outside " + std::to_string(min) + ".." + std::to_string(max));
    return value;
}

// Writes the keys of all four channels, however many the image has.
void WriteSettings(xml_node& tree, const Settings& settings) {
    for (int32_t c = 0; c < kChannels; ++c) {
        tree.XmlSetChildValueByName(Key(u"Black", c), settings[c].black);
        tree.XmlSetChildValueByName(Key(u"White", c), settings[c].white);
        tree.XmlSetChildValueByName(Key(u"Midtones", c), settings[c].midtones);
    }
}

// Mask bits run from the lowest upwards: pixel 10 is bit 2 of byte 1. A null row selects every
// pixel.
bool Selected(const uint8_t* maskRow, int32_t x) {
    return maskRow == nullptr || (maskRow[x >> 3] >> (x & 7) & 1) != 0;
}

}  // namespace

Settings ReadSettings(const xml_node& tree) {
    Settings settings;
    for (int32_t c = 0; c < kChannels; ++c) {
        ChannelLevels& l = settings[c];
        l.black = ReadValue(tree, Key(u"Black", c), l.black, 0, 254);
        l.white = ReadValue(tree, Key(u"White", c), l.white, 1, 255);
        l.midtones = ReadValue(tree, Key(u"Midtones", c), l.midtones, kMidtonesMin, kMidtonesMax);
        // Keeps the divisor in MakeTables at 1 or more.
        if (l.black >= l.white)
            throw FilterError("\"Black" + std::to_string(c) + "\" " + std::to_string(l.black) +
                              " is not below \"White" + std::to_string(c) + "\" " +
                              std::to_string(l.white));
    }
    return settings;
}

Tables MakeTables(const Settings& settings) {
    Tables tables{};
    for (int32_t c = 0; c < kChannels; ++c) {
        const ChannelLevels& l = settings[c];
        const double exponent = 100.0 / l.midtones;
        for (int32_t v = 0; v < 256; ++v) {
            // The clamp sends inputs below black to 0 and above white to 255, and keeps pow from a
            // negative base, which a fractional exponent would turn into NaN. With black 50, white
            // 200 and midtones 200, input 125 gives t = 0.5, exponent 0.5 and output 180.
            const double t = std::clamp(double(v - l.black) / (l.white - l.black), 0.0, 1.0);
            tables[c][v] = static_cast<uint8_t>(std::lround(255.0 * std::pow(t, exponent)));
        }
    }
    return tables;
}

bool MapLevels(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
               FilterSpace::Updater* updater) {
    // ExecuteFilter hands the tables to RunFilter as the context; without them the tile is refused
    // before any pixel is touched.
    const auto* tables = static_cast<const Tables*>(FilterSpace::CurrentRunContext());
    if (!tables || FilterSpace::FindRecordProblem(f, sx, sy, sw, sh)) return false;
    const FilterSpace::Tile tile = FilterSpace::ClampTile(*f, sx, sy, sw, sh);
    const int32_t n = f->inChannelCount;
    // Mask rows span the whole image width, not the tile's, rounded up to full bytes: width 10
    // takes 2.
    const ptrdiff_t maskStride = (ptrdiff_t{f->width} + 7) / 8;
    int32_t pending = 0;
    for (int32_t r = 0; r < tile.h; ++r) {
        const int32_t y = tile.y0 + r;
        const uint8_t* in = f->inData + ptrdiff_t{y} * f->inStride + ptrdiff_t{tile.x0} * n;
        // The output is addressed from the tile's own corner, by r and x alone, while input and
        // mask use image coordinates.
        uint8_t* out = f->outData + ptrdiff_t{r} * f->outStride;
        const uint8_t* maskRow = f->mask ? f->mask + y * maskStride : nullptr;
        for (int32_t x = 0; x < tile.w; ++x) {
            if (!Selected(maskRow, tile.x0 + x)) continue;
            // Channels past the fourth share the last table, which keeps the index in range.
            for (int32_t c = 0; c < n; ++c)
                out[ptrdiff_t{x} * n + c] = (*tables)[std::min(c, kChannels - 1)][in[x * n + c]];
        }
        // Masked-out pixels count too, so each row adds the full tile width.
        pending += tile.w;
        FilterSpace::ReportProgress(f->processedPtr, pending, updater, kUpdaterWait);
        // Checked after each row, so a stop leaves whole rows written and returns true, like a
        // finished tile.
        if (f->killSignalPtr && FilterSpace::LoadHostInt(f->killSignalPtr) != 0) return true;
    }
    return true;
}

intptr_t LevelsFilter::GetSupportedFormats() {
    return FilterSpace::MarshalledFormatsOf8BitChannels();
}

intptr_t LevelsFilter::CreateFilterSettings(const uint8_t* fs, bool silent) {
    if (!fs) throw FilterError("no settings tree");
    if (!silent) throw FilterError("Levels has no dialog: ask for silent settings");
    xml_node tree(fs);
    FilterSpace::SetOutputPinLikeInput(tree);
    // Reading checks every parameter before the first is written, so a bad value throws and no
    // tree is returned.
    WriteSettings(tree, ReadSettings(tree));
    return reinterpret_cast<intptr_t>(tree.XML_Tree_Marshal());
}

bool LevelsFilter::ExecuteFilter(const uint8_t* fs) {
    if (!fs) throw FilterError("no settings tree");
    const xml_node tree(fs);
    filtersettings f = FilterSpace::ReadRunRecord(tree);
    // The run gets only a pointer to this local, so it must outlive RunFilter.
    const Tables tables = MakeTables(ReadSettings(tree));
    // Groups of one pixel: the core keeps no state between pixels.
    f.executionSize = 1;
    return FilterSpace::RunFilter(f, {.core = MapLevels, .context = &tables});
}

}  // namespace Levels
