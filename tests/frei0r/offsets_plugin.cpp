// A third party's described point filter that wants blue first: "Offset<n>" (−100 … 100) is
// added to byte n of each pixel (0 blue, 1 green, 2 red); a fourth byte is left as it is. What a
// frei0r filter of another plug-in is tested with, written as a filter author writes one.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <bcgfilter/sdk/filter_description.h>
#include <bcgfilter/sdk/filter_entry_points.h>
#include <bcgfilter/settings/xml_node.h>

namespace {

using FilterSpace::xml_node;

// The digit in each key is the byte position in a pixel, so the list runs red, green, blue while
// the bytes it addresses run 2, 1, 0. ExecuteFilter relies on the keys, not on this order.
constexpr FilterSpace::Parameter kParameters[] = {
    FilterSpace::IntegerParameter(u"Offset2", -100, 100, 0, "Red offset", "Added to red"),
    FilterSpace::IntegerParameter(u"Offset1", -100, 100, 0, "Green offset", "Added to green"),
    FilterSpace::IntegerParameter(u"Offset0", -100, 100, 0, "Blue offset", "Added to blue"),
};
constexpr int32_t kChannelCounts[] = {3, 4};
// Tabulable holds because an output byte depends only on the input byte's value and its position
// in the pixel, not on neighbours or coordinates.
constexpr FilterSpace::FilterTraits kTraits{.tabulable = true, .channelCounts = kChannelCounts};

intptr_t Marshalled(const xml_node& tree) {
    return reinterpret_cast<intptr_t>(tree.XML_Tree_Marshal());
}

int32_t IntOf(const xml_node& node, const char16_t* key) {
    int32_t value = 0;
    node.XmlGetChildValueByName(key, value);
    return value;
}

uint8_t* DataOf(const xml_node& pin) {
    intptr_t data = 0;
    pin.XmlGetChildIntPtrValueByName(u"Data", data);
    return reinterpret_cast<uint8_t*>(data);
}

struct OffsetsFilter {
    static const char* GetFilterName() { return "Offsets"; }
    static const char* GetFilterGroupName() { return "Tests"; }
    static int32_t GetFilterVersion() { return 2030000; }
    static bool CanLocalize() { return false; }
    static intptr_t GetSupportedFormats() { return Marshalled(xml_node()); }
    static intptr_t GetFilterDescription() {
        return FilterSpace::MarshalledDescription(kTraits, kParameters);
    }
    static intptr_t CreateFilterSettings(const uint8_t* fs, bool) {
        xml_node tree(fs);
        // Only the keys the incoming tree lacks get their fallback, so settings a caller already
        // has are kept.
        for (const FilterSpace::Parameter& p : kParameters)
            if (!tree.XmlFindChild(p.key)) tree.XmlSetChildValueByName(p.key, p.fallback);
        return Marshalled(tree);
    }
    static bool ExecuteFilter(const uint8_t* fs);
};

bool OffsetsFilter::ExecuteFilter(const uint8_t* fs) {
    const xml_node tree(fs);
    const xml_node* in = tree.XmlFindChild(u"InputImage0");
    const xml_node* out = tree.XmlFindChild(u"OutputImage0");
    // A missing image node or a null data pointer ends the run before any byte is written.
    if (!in || !out || !DataOf(*in) || !DataOf(*out)) return false;
    // Indexed by byte position, hence blue, green, red here. They are read once, ahead of the
    // pixel loops.
    const int32_t offsets[3] = {IntOf(tree, u"Offset0"), IntOf(tree, u"Offset1"),
                                IntOf(tree, u"Offset2")};
    const int32_t width = IntOf(*in, u"Width"), height = IntOf(*in, u"Height");
    const int32_t channels = IntOf(*in, u"ChannelCount");
    // The same counts as kChannelCounts. Pixels with fewer bytes have no blue, green and red to
    // offset.
    if (channels < 3 || channels > 4) return false;
    for (int32_t y = 0; y < height; ++y) {
        // The row number is widened before the multiplication, so the byte offset of a low row in
        // a large image does not overflow 32 bits. Each image uses its own stride, since their row
        // lengths may differ.
        const uint8_t* from = DataOf(*in) + static_cast<ptrdiff_t>(y) * IntOf(*in, u"Stride");
        uint8_t* to = DataOf(*out) + static_cast<ptrdiff_t>(y) * IntOf(*out, u"Stride");
        for (int32_t x = 0; x < width * channels; ++x) {
            const int32_t byte = x % channels;
            // The sum is an int and is clamped before narrowing: 250 + 100 gives 255 and 20 - 100
            // gives 0, where a plain cast would wrap to 94 and 176.
            if (byte < 3) to[x] = static_cast<uint8_t>(std::clamp(from[x] + offsets[byte], 0, 255));
        }
    }
    return true;
}
}  // namespace

BCG_FILTER_ENTRY_POINTS(OffsetsFilter);
