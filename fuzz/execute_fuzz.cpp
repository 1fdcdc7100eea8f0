// Settings trees of hostile but plausible shapes for the pixel run and for completing a tree.
//
// Every image, mask and counter the tree points at is a heap block of its own, exactly as large
// as the tree says (|Stride| x Height bytes for an image), so AddressSanitizer reports the first
// byte the plug-in touches outside it. Each tree runs once on one thread and once split into
// tiles, each run with its own identically prepared images and counters: both must give the same
// answer, the same message and the same bytes; a refused run leaves images and counters as they
// were, and a run that adjusts the image writes no byte that is not a selected pixel's colour.
// Completing the same tree silently must refuse with a reason or return a tree whose buffers can
// be given back.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/sdk/last_error.h>
#include <bcgfilter/settings/xml_node.h>
#include <bcgfilter/util/processor_count.h>
#include "filter_core_dispatch.h"
#include "image_filter.h"
#include "output_buffers.h"

namespace keys = FilterSpace::keys;

namespace {

using FilterSpace::ImageFilter;
using FilterSpace::ImageFilterBase;
using FilterSpace::xml_node;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
// Sizes that wrapped, overflowed, divided by zero or hung a size computation before.
constexpr int32_t kExtremes[] = {kMin,      kMin + 1,   -536870913, -8,        0,
                                 46341,     65536,      268435456,  536870912, 536870913,
                                 999999999, 1000000001, 1073741824, kMax - 7,  kMax};
// Inputs whose buffers would hold more bytes than this are skipped, and so are runs that could
// adjust more pixels than their input may: a wrong offset shows on small images as well, large
// ones only make the runs slow. Runs of kSplitPixels or more are split into tiles when two or
// more processors count; instrumented code on several threads runs far slower than on one (the
// coverage counters are shared), so only about one input in kLargeInputs, picked by its
// fingerprint, may be that large, and mutating it mostly gives a small one again.
constexpr int64_t kMaxBytes = int64_t{2} << 20;
constexpr int64_t kMaxSmallPixels = 4096;
constexpr int32_t kSplitPixels = 20000;
constexpr int64_t kMaxLargePixels = 50000;
constexpr uint32_t kLargeInputs = 32;

[[noreturn]] void Fail(const std::string& why) {
    // Reported as a sanitizer's finding, so that the fuzz log's check names it.
    __sanitizer_report_error_summary(why.c_str());
    __builtin_trap();
}

int32_t Saturated(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, kMin, kMax));
}

// Each choice takes one byte (four for a free value), so that a seed is easy to write down, and
// a choice the input has no bytes left for is its first, most ordinary alternative.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : provider(data, size) {}
    int32_t Below(int32_t n) { return provider.ConsumeIntegralInRange<int32_t>(0, n - 1); }
    int32_t Between(int32_t low, int32_t high) { return low + Below(high - low + 1); }
    int32_t Any() { return provider.ConsumeIntegral<int32_t>(); }
    int32_t Extreme() { return kExtremes[Below(std::size(kExtremes))]; }

private:
    FuzzedDataProvider provider;
};

// ---- What the host states --------------------------------------------------------------------

struct PinShape {
    int32_t width = 0, height = 0, stride = 0, channels = 0, pixelSize = 0;
    bool nullData = false;
    int32_t brokenField = -1;  // a field left out or given text that is no number
    bool fieldGarbled = false;
};

enum class OutputKind { separate, absent, inPlace };
enum class MaskKind { none, real, withoutData, nullData };

struct Parameter {
    const char16_t* key;
    bool present;
    int32_t value;
};

// Processing_Ptr, Processing_Size and Velox!KillSignal: absent, address 0, or a real int32.
enum class CounterKind { real, absent, zeroAddress };
constexpr const char16_t* kCounterKeys[] = {keys::kProcessingPtr, keys::kProcessingSize,
                                            keys::kVeloxKillSignal};
constexpr int kCounters = 3;

struct Recipe {
    bool mayBeLarge = false;
    PinShape in, out;
    OutputKind output = OutputKind::separate;
    MaskKind mask = MaskKind::none;
    Parameter parameters[4] = {{keys::kBrightness, false, 0},
                               {keys::kContrast, false, 0},
                               {keys::kGamma, false, 0},
                               {keys::kSelector, false, 0}};
    int32_t threadedEnabled = 1;  // Velox!Enabled of the threaded run
    bool singleEnabledPresent = true;
    bool executionSizePresent = false;
    int32_t executionSize = 1;
    int32_t processors = 2;
    CounterKind counters[kCounters] = {};
    int32_t counterValues[kCounters] = {};
    int32_t runLocal = -1;  // -1: no "Run_Local"
    bool portablePass = false;
    uint32_t seed = 0;
};

int32_t Extent(Choices& c) {
    const int32_t k = c.Below(16);
    if (k < 13) return c.Between(1, 40);
    if (k == 13) return c.Between(-3, 0);
    if (k == 14) return c.Extreme();
    return c.Any();
}

int32_t ChannelCount(Choices& c) {
    const int32_t k = c.Below(16);
    if (k < 12) return c.Between(1, 4);
    if (k < 15) return c.Between(-2, 6);
    return c.Extreme();
}

int32_t PixelSize(Choices& c, int32_t channels) {
    // 8 x ChannelCount as a host's own 32-bit arithmetic would compute it, wrapping included.
    const auto natural = static_cast<int32_t>(static_cast<uint32_t>(channels) * 8u);
    switch (c.Below(16)) {
        case 12:
            return 8;
        case 13:
            return static_cast<int32_t>(0u - static_cast<uint32_t>(natural));
        case 14:
            return c.Extreme();
        case 15:
            return static_cast<int32_t>(static_cast<uint32_t>(natural) + c.Between(-9, 9));
        default:
            return natural;
    }
}

// Rows of width x channels bytes and a little padding, sometimes too little, sometimes extreme;
// a quarter of them bottom-up.
int32_t Stride(Choices& c, int32_t width, int32_t channels) {
    constexpr int32_t kPadding[] = {0, 1, 2, 3, 5, -1, -2, -3};
    const int64_t row = int64_t{width} * channels;
    int32_t stride;
    const int32_t k = c.Below(16);
    if (k < 13) {
        stride = Saturated(row + kPadding[c.Below(std::size(kPadding))]);
    } else if (k < 15) {
        stride = c.Extreme();
    } else {
        stride = c.Any();
    }
    if (c.Below(4) == 3 && stride != kMin) stride = -stride;
    return stride;
}

void ReadFormat(Choices& c, PinShape& p) {
    p.channels = ChannelCount(c);
    p.pixelSize = PixelSize(c, p.channels);
    p.stride = Stride(c, p.width, p.channels);
}

void ReadDamage(Choices& c, PinShape& p) {
    p.nullData = c.Below(32) == 31;
    if (c.Below(32) == 31) {
        p.brokenField = c.Below(8);
        p.fieldGarbled = c.Below(2) == 1;
    }
}

// Mostly small images; sometimes, when the input may be large, one large enough to be split.
PinShape InputPin(Choices& c, bool mayBeLarge) {
    PinShape p;
    if (c.Below(16) == 15 && mayBeLarge) {
        p.width = c.Between(1, 256);
        const int32_t pixels = kSplitPixels + 100 * c.Below(256);
        p.height = (pixels + p.width - 1) / p.width;
        if (c.Below(2) == 1) std::swap(p.width, p.height);
    } else {
        p.width = Extent(c);
        p.height = Extent(c);
    }
    ReadFormat(c, p);
    ReadDamage(c, p);
    return p;
}

// Mostly the input's size and format with rows of its own; sometimes larger or smaller, of
// another format, unrelated, missing, or the input image itself.
PinShape OutputPin(Choices& c, const PinShape& in, OutputKind& kind) {
    PinShape p = in;
    p.nullData = false;
    p.brokenField = -1;
    kind = OutputKind::separate;
    switch (c.Below(16)) {
        case 8:
            p.width = Saturated(int64_t{in.width} + c.Between(1, 3));
            break;
        case 9:
            p.height = Saturated(int64_t{in.height} + c.Between(1, 3));
            break;
        case 10:
            p.width = Saturated(int64_t{in.width} - c.Between(1, 3));
            break;
        case 11:
            p.height = Saturated(int64_t{in.height} - c.Between(1, 3));
            break;
        case 12:
            ReadFormat(c, p);
            break;
        case 13:
            p.width = Extent(c);
            p.height = Extent(c);
            ReadFormat(c, p);
            break;
        case 14:
            kind = OutputKind::absent;
            return p;
        case 15:
            kind = OutputKind::inPlace;
            return p;
        default:
            break;
    }
    p.stride = Stride(c, p.width, p.channels);
    ReadDamage(c, p);
    return p;
}

void ReadParameters(Choices& c, Recipe& r) {
    constexpr int32_t kRanges[][2] = {{-255, 255}, {-127, 127}, {-100, 100}, {0, 511}};
    for (int i = 0; i < 4; ++i) {
        Parameter& p = r.parameters[i];
        const int32_t k = c.Below(16);
        p.present = k != 15;
        if (!p.present) continue;
        if (k < 8) {
            p.value = kRanges[i][0] + (kRanges[i][1] - kRanges[i][0]) * c.Below(9) / 8;
        } else if (k < 14) {
            p.value = c.Between(-1, 1) + kRanges[i][c.Below(2)];
        } else {
            p.value = c.Extreme();
        }
    }
}

void ReadRunControl(Choices& c, Recipe& r) {
    constexpr int32_t kEnabled[] = {1, 1, 1, 1, 1, 1, 2, -1};
    r.threadedEnabled = kEnabled[c.Below(8)];
    r.singleEnabledPresent = c.Below(4) != 3;
    const int32_t e = c.Below(8);
    r.executionSizePresent = e >= 4;
    if (r.executionSizePresent)
        r.executionSize = e == 4 ? 1 : e == 5 ? c.Between(-1, 16) : e == 6 ? c.Extreme() : c.Any();
    const int32_t p = c.Below(16);
    r.processors = p == 15 ? 1 : p + 2;
    for (int i = 0; i < kCounters; ++i) {
        const int32_t k = c.Below(8);
        r.counters[i] = k < 6    ? CounterKind::real
                        : k == 6 ? CounterKind::absent
                                 : CounterKind::zeroAddress;
        // The kill signal mostly says "go on": a stop after the first row of every tile makes
        // one thread and many differ by design.
        r.counterValues[i] = i == 2 ? (c.Below(16) == 15 ? c.Any() | 1 : 0) : c.Any();
    }
    r.runLocal = c.Below(4) - 1;
    if (r.runLocal == 2) r.runLocal = 0;
    r.portablePass = c.Below(2) == 1;
}

Recipe ReadRecipe(Choices& c, bool mayBeLarge) {
    Recipe r;
    r.mayBeLarge = mayBeLarge;
    r.in = InputPin(c, mayBeLarge);
    r.out = OutputPin(c, r.in, r.output);
    const int32_t m = c.Below(16);
    r.mask = m < 10    ? MaskKind::none
             : m < 14  ? MaskKind::real
             : m == 14 ? MaskKind::withoutData
                       : MaskKind::nullData;
    ReadParameters(c, r);
    ReadRunControl(c, r);
    r.seed = static_cast<uint32_t>(c.Any());
    return r;
}

// ---- What the host holds ---------------------------------------------------------------------

// The bytes behind a pin: |Stride| x Height, none for an image without rows.
int64_t PinBytes(const PinShape& p) {
    return p.height > 0 ? std::llabs(int64_t{p.stride}) * p.height : 0;
}

// The pin whose size the run's record takes: the output pin, or the input pin standing in.
const PinShape& RecordPin(const Recipe& r) {
    return r.output == OutputKind::absent ? r.in : r.out;
}

// One bit per pixel, (Width + 7) / 8 bytes a row, for the record's image.
int64_t MaskBytes(const Recipe& r) {
    const PinShape& p = RecordPin(r);
    if (r.mask != MaskKind::real || p.width < 1 || p.height < 1) return 0;
    return (int64_t{p.width} + 7) / 8 * p.height;
}

// Whether the run could adjust more pixels than the input may: only when both images hold a byte
// for each. Stated sizes that the buffers cannot back are refused at once, so they stay in.
bool TooLarge(const Recipe& r) {
    const PinShape& size = RecordPin(r);
    if (size.width < 1 || size.height < 1) return false;
    const int64_t pixels = int64_t{size.width} * size.height;
    const int64_t outBytes = r.output == OutputKind::separate ? PinBytes(r.out) : PinBytes(r.in);
    return pixels > (r.mayBeLarge ? kMaxLargePixels : kMaxSmallPixels) &&
           PinBytes(r.in) >= pixels && outBytes >= pixels;
}

bool TooManyBytes(const Recipe& r) {
    const int64_t in = PinBytes(r.in), out = PinBytes(r.out), mask = MaskBytes(r);
    return in > kMaxBytes || out > kMaxBytes || mask > kMaxBytes || in + out + mask > kMaxBytes;
}

// FNV-1a over the whole input.
uint32_t Fingerprint(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

// One heap block of exactly `size` bytes, a block of its own even when empty.
struct Block {
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;

    // Filled with xorshift noise from `seed`, eight bytes a step.
    Block(int64_t n, uint32_t seed) : size(static_cast<size_t>(n)), bytes(new uint8_t[size]) {
        uint64_t state = seed | uint64_t{1} << 32;
        for (size_t i = 0; i < size; i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(bytes.get() + i, &state, std::min<size_t>(8, size - i));
        }
    }
    Block(const Block& other) : size(other.size), bytes(new uint8_t[size]) {
        std::memcpy(bytes.get(), other.bytes.get(), size);
    }
    Block& operator=(const Block&) = delete;
    bool operator==(const Block& other) const {
        return size == other.size && std::memcmp(bytes.get(), other.bytes.get(), size) == 0;
    }
    uint8_t* data() const { return bytes.get(); }
};

// Where a pin's Data points into its block: row 0, the last row of a bottom-up image.
uint8_t* RowZero(const Block& block, const PinShape& p) {
    if (p.stride >= 0 || p.height < 1) return block.data();
    return block.data() + std::llabs(int64_t{p.stride}) * (p.height - 1);
}

// What one run's host owns: its images and its counters, each a block of its own.
struct Host {
    Block input, output;
    std::unique_ptr<int32_t> counters[kCounters];

    explicit Host(const Recipe& r)
        : input(PinBytes(r.in), r.seed),
          output(r.output == OutputKind::separate ? PinBytes(r.out) : 0, r.seed * 7 + 3) {
        for (int i = 0; i < kCounters; ++i)
            counters[i] = std::make_unique<int32_t>(r.counterValues[i]);
    }
    // A second host in the same state, in blocks of its own.
    Host(const Host& other) : input(other.input), output(other.output) {
        for (int i = 0; i < kCounters; ++i)
            counters[i] = std::make_unique<int32_t>(*other.counters[i]);
    }
    Host& operator=(const Host&) = delete;
    uint8_t* InputRow0(const Recipe& r) const { return RowZero(input, r.in); }
    uint8_t* OutputRow0(const Recipe& r) const {
        return r.output == OutputKind::inPlace ? InputRow0(r) : RowZero(output, r.out);
    }
    const Block& OutputBlock(const Recipe& r) const {
        return r.output == OutputKind::inPlace ? input : output;
    }
};

// ---- The tree ---------------------------------------------------------------------------------

void AddAddress(xml_node& node, const char16_t* key, const void* address) {
    node.XmlAddTag(key).XmlSetIntPtrValue(reinterpret_cast<intptr_t>(address));
}

void AddPin(xml_node& tree, const char16_t* name, const PinShape& p, const uint8_t* row0) {
    constexpr const char16_t* kFields[] = {
        keys::kWidth,       keys::kHeight,       keys::kStride,    keys::kPacked,
        keys::kInterleaved, keys::kChannelCount, keys::kPixelSize, keys::kData};
    xml_node& pin = tree.XmlAddTag(name);
    ImageFilterBase::CreateImageSetting(&pin, u"Pin", p.width, p.height, p.stride, 1, 1, p.channels,
                                        p.pixelSize, p.nullData ? nullptr : row0);
    xml_node* bits = pin.XmlFindChild(keys::kChannelsBitAllocation);
    for (int32_t channel = 0; channel < std::min(p.channels, 6); ++channel)
        ImageFilterBase::SetChannelsBitAllocation(bits, channel, 8);
    if (p.brokenField < 0) return;
    if (p.fieldGarbled) {
        pin.XmlFindChild(kFields[p.brokenField])->value = u"12x";
    } else {
        pin.XmlRemoveChildByName(kFields[p.brokenField]);
    }
}

std::unique_ptr<uint8_t[]> MarshalledTree(const Recipe& r, const Host& h, const Block* mask,
                                          bool threaded) {
    xml_node tree;
    if (r.runLocal >= 0) tree.XmlAddTag(keys::kRunLocal).XmlSetIntValue(r.runLocal);
    AddPin(tree, keys::kInputImage0, r.in, h.InputRow0(r));
    if (r.output != OutputKind::absent) AddPin(tree, keys::kOutputImage0, r.out, h.OutputRow0(r));
    if (r.mask != MaskKind::none) {
        xml_node& node = tree.XmlAddTag(keys::kMask);
        if (r.mask == MaskKind::real) AddAddress(node, keys::kData, mask->data());
        if (r.mask == MaskKind::nullData) AddAddress(node, keys::kData, nullptr);
    }
    for (const Parameter& p : r.parameters) {
        if (p.present) tree.XmlAddTag(p.key).XmlSetIntValue(p.value);
    }
    for (int i = 0; i < kCounters; ++i) {
        if (r.counters[i] == CounterKind::absent) continue;
        AddAddress(tree, kCounterKeys[i],
                   r.counters[i] == CounterKind::real ? h.counters[i].get() : nullptr);
    }
    if (threaded || r.singleEnabledPresent)
        tree.XmlAddTag(keys::kVeloxEnabled).XmlSetIntValue(threaded ? r.threadedEnabled : 0);
    if (r.executionSizePresent)
        tree.XmlAddTag(keys::kVeloxExecutionSize).XmlSetIntValue(r.executionSize);
    return std::unique_ptr<uint8_t[]>(tree.XML_Tree_Marshal());
}

Block CopyOfMarshalled(const uint8_t* tree) {
    int32_t size;
    std::memcpy(&size, tree, 4);
    Block copy(int64_t{size} + 4, 0);
    std::memcpy(copy.data(), tree, copy.size);
    return copy;
}

// ---- The checks ---------------------------------------------------------------------------------

struct Outcome {
    bool ok;
    std::string message;
};

// Whether a pin holds text that is no number, which makes reading it throw.
bool Garbled(const Recipe& r) {
    const auto garbled = [](const PinShape& p) { return p.brokenField >= 0 && p.fieldGarbled; };
    return garbled(r.in) || (r.output == OutputKind::separate && garbled(r.out));
}

// As the C boundary calls it: the message starts empty, and an exception, which only a garbled
// tree may cause, is the failure with its text as the message.
Outcome Execute(const uint8_t* tree, const Recipe& r) {
    FilterSpace::SetLastErrorMessage({});
    try {
        const bool ok = ImageFilter::ExecuteFilter(tree);
        return {ok, std::string(FilterSpace::LastErrorMessage())};
    } catch (const std::exception& e) {
        if (!Garbled(r)) Fail(std::string("ExecuteFilter threw: ") + e.what());
        return {false, e.what()};
    }
}

bool SameCounters(const Host& a, const Host& b) {
    for (int i = 0; i < kCounters; ++i) {
        if (*a.counters[i] != *b.counters[i]) return false;
    }
    return true;
}

bool Selected(const Block* mask, int64_t maskStride, int32_t x, int32_t y) {
    return mask == nullptr || (mask->data()[y * maskStride + x / 8] >> (x % 8) & 1) != 0;
}

// The filter writes the first three bytes of the pixels the mask selects and nothing else: no
// row padding, no further byte of a pixel, no pixel the mask leaves out.
void ExpectOnlyColoursWritten(const Recipe& r, const Block& before, const Block& after,
                              const Block* mask) {
    const PinShape& p = r.out;
    const size_t rowBytes = static_cast<size_t>(p.width) * p.channels;
    const size_t stride = static_cast<size_t>(std::llabs(int64_t{p.stride}));
    const int64_t maskStride = (int64_t{p.width} + 7) / 8;
    const auto unchanged = [&](size_t at, size_t count) {
        return std::memcmp(before.data() + at, after.data() + at, count) == 0;
    };
    for (int32_t y = 0; y < p.height; ++y) {
        const size_t row = static_cast<size_t>(p.stride >= 0 ? y : p.height - 1 - y) * stride;
        bool same = unchanged(row + rowBytes, stride - rowBytes);
        for (int32_t x = 0; x < p.width && same; ++x) {
            const size_t pixel = row + static_cast<size_t>(x) * p.channels;
            same = Selected(mask, maskStride, x, y)
                       ? p.channels <= 3 || unchanged(pixel + 3, p.channels - 3)
                       : unchanged(pixel, p.channels);
        }
        if (!same)
            Fail("row " + std::to_string(y) +
                 ": a byte changed that is no selected pixel's colour");
    }
}

// A run the host's abort flag ended: it fails, saying how far it got, which one thread and many
// may tell differently.
bool StoppedByHost(const Outcome& o) {
    return !o.ok && o.message.starts_with("stopped by the host after ");
}

void ExpectSameRuns(const Recipe& r, const Host& pristine, const Host& single, const Host& threaded,
                    const Outcome& a, const Outcome& b, const Block* mask) {
    const bool stopped = r.counters[2] == CounterKind::real && r.counterValues[2] != 0;
    const bool ran = a.ok || StoppedByHost(a);
    if (StoppedByHost(a) != StoppedByHost(b) ||
        (!StoppedByHost(a) && (a.ok != b.ok || a.message != b.message)))
        Fail("one thread: " + std::to_string(a.ok) + " \"" + a.message +
             "\", threads: " + std::to_string(b.ok) + " \"" + b.message + "\"");
    if (StoppedByHost(a) && !stopped) Fail("a run the host let go says \"" + a.message + "\"");
    if (a.ok && stopped) Fail("a run the host stopped reports success");
    if (a.ok != a.message.empty())
        Fail("result " + std::to_string(a.ok) + " with \"" + a.message + "\"");
    for (const Host* h : {&single, &threaded}) {
        if (!ran && !(h->input == pristine.input && h->output == pristine.output &&
                      SameCounters(*h, pristine)))
            Fail("a refused run changed its images or counters: " + a.message);
        if (ran && r.output == OutputKind::separate && !(h->input == pristine.input))
            Fail("a run changed its input image");
    }
    if (!ran) return;
    if (!SameCounters(single, threaded)) Fail("one thread and many leave other counters");
    const Block* selection = r.mask == MaskKind::real ? mask : nullptr;
    for (const Host* h : {&single, &threaded})
        ExpectOnlyColoursWritten(r, pristine.OutputBlock(r), h->OutputBlock(r), selection);
    if (!stopped && !(single.OutputBlock(r) == threaded.OutputBlock(r)))
        Fail("one thread and many wrote different output bytes");
}

// A returned tree's output image that the plug-in allocated is |Stride| x Height bytes; writing
// each of them shows it, then both buffers go back.
void ReleaseCompletedTree(intptr_t result, const Host& h, const Recipe& r) {
    const xml_node tree(reinterpret_cast<const void*>(result));
    FilterSpace::ReleaseReturnedBuffer(result);
    const xml_node* pin = tree.XmlFindChild(keys::kOutputImage0);
    int32_t stride = 0, height = 0;
    intptr_t data = 0;
    if (!pin || !pin->XmlGetChildValueByName(keys::kStride, stride) ||
        !pin->XmlGetChildValueByName(keys::kHeight, height) ||
        !pin->XmlGetChildIntPtrValueByName(keys::kData, data))
        Fail("the completed tree has no complete \"OutputImage0\"");
    auto* row0 = reinterpret_cast<uint8_t*>(data);
    if (row0 == nullptr || row0 == h.InputRow0(r) || row0 == h.OutputRow0(r)) return;
    const int64_t rowBytes = std::llabs(int64_t{stride});
    uint8_t* start = stride < 0 ? row0 - rowBytes * (height - 1) : row0;
    std::memset(start, 0, static_cast<size_t>(rowBytes * height));
    FilterSpace::ReleaseReturnedBuffer(data);
}

void ExpectCompletion(const uint8_t* tree, const Host& h, const Host& pristine, const Recipe& r) {
    const Block before = CopyOfMarshalled(tree);
    FilterSpace::SetLastErrorMessage({});
    intptr_t result = 0;
    try {
        result = ImageFilter::CreateFilterSettings(tree, true);
    } catch (const std::exception& e) {
        if (!Garbled(r)) Fail(std::string("CreateFilterSettings threw: ") + e.what());
    }
    if (!(CopyOfMarshalled(tree) == before)) Fail("CreateFilterSettings changed the host's tree");
    if (!(h.input == pristine.input && h.output == pristine.output && SameCounters(h, pristine)))
        Fail("CreateFilterSettings changed an image or a counter");
    if (result == 0) {
        if (FilterSpace::LastErrorMessage().empty() && !Garbled(r))
            Fail("CreateFilterSettings refused silently");
        return;
    }
    ReleaseCompletedTree(result, h, r);
}

}  // namespace

extern "C" const char* __ubsan_default_options() {
    // Any report is a finding, also in a build whose libraries recover from their checks.
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Choices choices(data, size);
    const Recipe r = ReadRecipe(choices, Fingerprint(data, size) % kLargeInputs == 0);
    if (TooManyBytes(r) || TooLarge(r)) return -1;

    const FilterSpace::ScopedProcessorCount processors(r.processors);
    FilterSpace::ForceSimdLevel(r.portablePass ? std::optional(FilterSpace::SimdLevel::Portable)
                                               : std::nullopt);
    const Block mask(MaskBytes(r), r.seed * 5 + 1);
    const Host pristine(r);
    Host single(pristine), threaded(pristine);
    const auto singleTree = MarshalledTree(r, single, &mask, false);
    const auto threadedTree = MarshalledTree(r, threaded, &mask, true);

    ExpectCompletion(singleTree.get(), single, pristine, r);
    const Outcome a = Execute(singleTree.get(), r);
    const Outcome b = Execute(threadedTree.get(), r);
    ExpectSameRuns(r, pristine, single, threaded, a, b, &mask);
    return 0;
}
