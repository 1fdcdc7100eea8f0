// A filter made of a parameter table and a function of a row: its settings completed and refused
// in one wording, presets, the mask and the run contract kept by the base, and an execution size
// of 0 still shared among the workers.
#include <bcgfilter/sdk/described_filter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <unistd.h>

#include "support/machine.h"
#include "support/test_trees.h"

namespace FilterSpace::test {
namespace {

// The bits sum to 5 and leave a gap at 2, which lets the tests tell a value outside the range (8)
// from one inside it with an unknown bit (2).
constexpr ChannelSwitch kSwitches[] = {{1, 0, "First"}, {4, 2, "Third"}};

// Adds "Gain" to the bytes its channel set switches on, saturating.
struct Gain : PointFilter<Gain> {
    static constexpr const char* kName = "Gain";
    static constexpr const char* kGroup = "Tests";
    // The order here is the index order in SettingValues: v[0] is "Gain", v[1] is "Bytes".
    // Reordering the table would break Pixel without a compile error.
    static constexpr Parameter kParameters[] = {
        IntegerParameter(u"Gain", 0, 10, 2, "Gain", "Added to each byte"),
        ChannelSetParameter(u"Bytes", kSwitches, 5, "Bytes", "Which bytes gain")};

    // Each output byte is written, also for channels that are switched off, which get the input
    // plus 0. The sum is taken as int and capped before the cast, so 250 + 10 gives 255 and does
    // not wrap to 4.
    static void Pixel(const SettingValues& v, const uint8_t* in, uint8_t* out, int32_t channels) {
        for (int32_t c = 0; c < channels; ++c) {
            const bool on = (c == 0 && (v[1] & 1)) || (c == 2 && (v[1] & 4));
            out[c] = static_cast<uint8_t>(std::min(255, in[c] + (on ? v[0] : 0)));
        }
    }
};

// Atomic because tiles may be counted on several workers at once. It is shared by the whole
// program, so a test sets it to 0 before its run.
std::atomic<int> core_calls{0};

// Copies, counting the tiles its core is called for.
struct Copy : PointFilter<Copy> {
    static constexpr const char* kName = "Copy";
    static constexpr const char* kGroup = "Tests";
    static constexpr Parameter kParameters[] = {
        BooleanParameter(u"Unused", false, "Unused", "Nothing")};
    static void Row(const SettingValues&, const uint8_t* in, uint8_t* out, int32_t pixels,
                    int32_t channels) {
        std::copy(in, in + pixels * channels, out);
    }
    // Has the parameters of a core so that it can stand in for one in RunFilter. It counts first
    // and then hands the tile to the inherited Core, which does the work.
    static bool CountedCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                            Updater* updater) {
        ++core_calls;
        return Core(f, sx, sy, sw, sh, updater);
    }
};

int32_t IntValue(const xml_node& tree, std::u16string_view key) {
    // -1 lies outside the ranges of both parameters, so it cannot pass for a valid setting.
    int32_t value = -1;
    tree.XmlGetChildValueByName(key, value);
    return value;
}

// Returns the tree CreateFilterSettings makes. The call gives back the address of an array that
// the caller owns, so the tree is parsed from it before delete[] frees it. The result then goes
// through one more round of marshalling and parsing.
std::unique_ptr<xml_node> Completed(const xml_node& tree) {
    const intptr_t buffer = Gain::CreateFilterSettings(Marshalled(tree).get(), true);
    const auto completed = std::make_unique<xml_node>(reinterpret_cast<const void*>(buffer));
    delete[] reinterpret_cast<uint8_t*>(buffer);
    return std::make_unique<xml_node>(Marshalled(*completed).get());
}

TEST(DescribedFilter, SettingsAreCompletedWithTheirDefaultsAndTheExecutionSize) {
    Image in(8, 4, 3), out(8, 4, 3);
    xml_node tree;
    AddPin(tree, u"InputImage0", in);
    AddPin(tree, u"OutputImage0", out);
    // "Gain" is the one setting sent. "Bytes" must come back with its table default, 5, and the
    // execution size must be added.
    tree.XmlAddTag(u"Gain").value = u"7";
    const auto completed = Completed(tree);
    EXPECT_EQ(IntValue(*completed, u"Gain"), 7);
    EXPECT_EQ(IntValue(*completed, u"Bytes"), 5);
    EXPECT_EQ(IntValue(*completed, u"Velox!ExecutionSize"), 1);
}

TEST(DescribedFilter, ValuesOutsideTheTableAreRefusedInOneWording) {
    Image in(8, 4, 3), out(8, 4, 3);
    // The key "gain" must be matched regardless of case and reported under the table's spelling.
    // The value 8 breaks both rules for "Bytes", and the expected text shows that the range is
    // checked before the bits.
    for (const auto& [key, value, why] :
         {std::tuple{u"Gain", u"11", "\"Gain\" 11 is outside 0..10"},
          std::tuple{u"gain", u"-1", "\"Gain\" -1 is outside 0..10"},
          std::tuple{u"Bytes", u"2",
                     "\"Bytes\" 2 holds bits none of its switches has (they sum to 5)"},
          std::tuple{u"Bytes", u"8", "\"Bytes\" 8 is outside 0..5"}}) {
        SCOPED_TRACE(why);
        xml_node tree;
        AddPin(tree, u"InputImage0", in);
        AddPin(tree, u"OutputImage0", out);
        tree.XmlAddTag(key).value = value;
        // The inner catch checks the text and throws again, because EXPECT_THROW needs the
        // exception to leave the block in order to check its type.
        EXPECT_THROW(
            {
                try {
                    Gain::ExecuteFilter(Marshalled(tree).get());
                } catch (const SettingsError& e) {
                    EXPECT_STREQ(e.what(), why);
                    throw;
                }
            },
            SettingsError);
        EXPECT_THROW(Gain::CreateFilterSettings(Marshalled(tree).get(), true), SettingsError);
    }
}

TEST(DescribedFilter, PresetsKeepTheSettingsForTheNextTree) {
    // The process id keeps test processes that run at the same time from sharing one preset file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("described-preset-" + std::to_string(::getpid()) + ".xml");
    Image in(8, 4, 3), out(8, 4, 3);
    xml_node saving;
    AddPin(saving, u"InputImage0", in);
    saving.XmlAddTag(u"Gain").value = u"9";
    saving.XmlAddTag(u"Bytes").value = u"4";
    saving.XmlAddTag(u"SavePreset").value = file.u16string();
    // The returned tree is dropped; the call is made for the preset file it writes.
    Completed(saving);

    xml_node loading;
    AddPin(loading, u"InputImage0", in);
    // This value competes with the preset: the loaded 9 must win over the 1 in the tree.
    loading.XmlAddTag(u"Gain").value = u"1";
    loading.XmlAddTag(u"LoadPreset").value = file.u16string();
    const auto loaded = Completed(loading);
    EXPECT_EQ(IntValue(*loaded, u"Gain"), 9);
    EXPECT_EQ(IntValue(*loaded, u"Bytes"), 4);
    std::filesystem::remove(file);
}

TEST(DescribedFilter, TheBaseKeepsMaskedPixelsAndTheRunContract) {
    Image in(20, 3, 3), out(20, 3, 3);
    for (size_t i = 0; i < in.pixels.size(); ++i)
        in.pixels[i] = static_cast<uint8_t>(i);
    std::fill(out.pixels.begin(), out.pixels.end(), 99);
    // 20 pixels need 3 mask bytes per row, for 3 rows. Bits 0, 2, 4 and 6 are set, so even columns
    // are selected, and as the pattern repeats in each byte, x % 2 is enough to predict the
    // result.
    std::vector<uint8_t> mask(3 * 3, 0b0101'0101);
    xml_node tree;
    AddPin(tree, u"InputImage0", in);
    AddPin(tree, u"OutputImage0", out);
    AddAddress(tree.XmlAddTag(u"Mask"), u"Data", mask.data());
    tree.XmlAddTag(u"Gain").value = u"10";
    int32_t progress = -1, total = -1;
    AddAddress(tree, u"Processing_Ptr", &progress);
    AddAddress(tree, u"Processing_Size", &total);
    ASSERT_TRUE(Gain::ExecuteFilter(Marshalled(tree).get()));
    // 20 x 3 = 60: masked-out pixels count as progress too.
    EXPECT_EQ(progress, 60);
    EXPECT_EQ(total, 60);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                const size_t at = static_cast<size_t>(y) * in.stride + x * 3 + c;
                // Odd columns keep the marker 99. In even ones the default "Bytes" value 5
                // switches on channels 0 and 2, so channel 1 is copied without the gain.
                const int expected = x % 2 ? 99 : std::min(255, in.pixels[at] + (c == 1 ? 0 : 10));
                ASSERT_EQ(out.pixels[at], expected) << x << "," << y << "," << c;
            }
}

TEST(DescribedFilter, ACoreCalledOutsideARunRefuses) {
    // There is no run context here and the record is all zero, so the core must return false
    // before it uses either.
    filtersettings f{};
    EXPECT_FALSE(Gain::Core(&f, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(LastErrorMessage(), "the filter's core runs only within ExecuteFilter");
}

// A host that sends no "Velox!ExecutionSize" gives 0; the block executor still splits the
// image into tiles for the workers instead of one call on one thread.
TEST(DescribedFilter, AnExecutionSizeOfZeroStillSplitsTheImage) {
    // With a single processor there would be no second worker to split the image for.
    BCG_SKIP_BELOW_PROCESSORS(2);
    Image in(2000, 400, 3), out(2000, 400, 3);
    for (size_t i = 0; i < in.pixels.size(); ++i)
        in.pixels[i] = static_cast<uint8_t>(i * 7);
    xml_node tree;
    AddPin(tree, u"InputImage0", in);
    AddPin(tree, u"OutputImage0", out);
    filtersettings f = ReadRunRecord(tree);
    // Set after the record is read, so that these values hold whatever the tree led to.
    f.multiCoreEnabled = 1;
    f.executionSize = 0;
    // Passed to the run by address, so it has to live until RunFilter returns.
    const SettingValues values(Copy::kParameters, {0});
    core_calls = 0;
    ASSERT_TRUE(RunFilter(f, {.core = Copy::CountedCore, .context = &values}));
    EXPECT_GT(core_calls.load(), 1);
    // More than one tile was counted, and together the tiles must still cover the image exactly.
    EXPECT_EQ(out.pixels, in.pixels);
}

}  // namespace
}  // namespace FilterSpace::test
