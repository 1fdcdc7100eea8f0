// The box-blur example as built out of tree against the installed SDK, loaded as a host loads
// it: identity, settings, runs on one thread and many, presets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <bcgfilter.h>
#include <bcgfilter/settings/number_text.h>
#include "loaded_plugin.h"
#include "reference_mean.h"

namespace FilterSpace::test {
namespace {

// The plug-in is loaded on the first call and kept until the process ends, so all tests here share
// one loaded library. The last error message belongs to that shared state, which is why each check
// of it comes straight after the call that was refused.
const LoadedPlugin& plugin() {
    static const LoadedPlugin p(BOX_BLUR_PLUGIN);
    return p;
}

// A host's tree for in -> out with the given radius ("" leaves it out).
xml_node& HostTree(xml_node& tree, Image& in, Image& out, const std::u16string& radius) {
    // The pins refer to the images' own memory, so `in` and `out` must outlive each use of the
    // tree.
    AddPin(tree, u"InputImage0", in);
    AddPin(tree, u"OutputImage0", out);
    // Leaving the tag out is not the same as giving "0": without a tag the filter takes its
    // default of 1, with "0" it runs with radius 0.
    if (!radius.empty()) tree.XmlAddTag(u"Radius").value = radius;
    return tree;
}

// Starts at -1, which no caller here expects, so a lookup that leaves the value alone cannot pass
// for a real 0.
int32_t IntValue(const xml_node& tree, std::u16string_view key) {
    int32_t value = -1;
    tree.XmlGetChildValueByName(key, value);
    return value;
}

TEST(BoxBlurPlugin, IdentityAndFormats) {
    const LoadedPlugin& p = plugin();
    // Ends the test before anything is called through a library that did not load, and prints the
    // loader's reason.
    ASSERT_NE(p.handle, nullptr) << dlerror();
    EXPECT_STREQ(p.GetFilterName(), "Box blur");
    EXPECT_EQ(p.GetAPIVersion(), BCG_API_VERSION);
    const auto formats = p.Take(p.GetSupportedFormats());
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(formats->XmlGetChildStringValueByName(u"InputImageCount"), u"1");
    EXPECT_EQ(
        IntValue(*formats->XmlFindChild(u"OutputImage0")->XmlFindChild(u"ChannelsBitAllocation"),
                 u"Channel0"),
        8);
}

TEST(BoxBlurPlugin, SilentSettingsAddTheRadiusAsTheExecutionSize) {
    Image in(40, 30, 3), out(40, 30, 3);
    // The first pair fixes the element type, and the braced ones after it convert to it. The cases
    // are the default, both ends of the range 0..50 and one value between.
    for (const auto& [given, radius] :
         {std::pair{std::u16string(), 1}, {u"0", 0}, {u"7", 7}, {u"50", 50}}) {
        xml_node tree;
        const auto settings = plugin().Create(HostTree(tree, in, out, given));
        ASSERT_NE(settings, nullptr) << plugin().GetLastErrorMessage();
        EXPECT_EQ(IntValue(*settings, u"Radius"), radius);
        EXPECT_EQ(IntValue(*settings, u"Velox!ExecutionSize"), radius);
        // The returned tree must carry the host's own output address, not that of a copy.
        intptr_t address = 0;
        settings->XmlFindChild(u"OutputImage0")->XmlGetChildIntPtrValueByName(u"Data", address);
        EXPECT_EQ(address, reinterpret_cast<intptr_t>(out.data()));
    }
}

TEST(BoxBlurPlugin, RefusalsSayWhy) {
    Image in(40, 30, 3), out(40, 30, 3), small(20, 30, 3);
    struct Case {
        const char16_t* radius;
        Image* output;
        bool silent;
        const char* message;
    };
    // 51 and -1 lie one step outside the range at either end. The third radius is valid, so that
    // call gets as far as looking for the dialog, which it does because `silent` is false.
    for (const Case& c :
         {Case{u"51", &out, true, "CreateFilterSettings: \"Radius\" 51 is outside 0..50"},
          Case{u"-1", &out, true, "CreateFilterSettings: \"Radius\" -1 is outside 0..50"},
          Case{u"3", &out, false,
               "CreateFilterSettings: the settings dialog is not installed: BCGFILTER_DIALOG "
               "names /nonexistent/bcg-dialog, which is no program"}}) {
        xml_node tree;
        // Names a program that does not exist, so no dialog can open and hold up the test. The
        // variable stays set for the rest of the process.
        setenv("BCGFILTER_DIALOG", "/nonexistent/bcg-dialog", 1);
        EXPECT_EQ(plugin().Create(HostTree(tree, in, *c.output, c.radius), c.silent), nullptr);
        EXPECT_STREQ(plugin().GetLastErrorMessage(), c.message);
    }
    // The same image on both pins makes the overlap complete. A blur written in place would read
    // neighbours it had already changed.
    xml_node inPlace;
    HostTree(inPlace, in, in, u"2");
    // The marshalled temporary lives until the end of the full expression, so its buffer outlasts
    // the call that reads it.
    EXPECT_FALSE(plugin().ExecuteFilter(Marshalled(inPlace).get()));
    EXPECT_STREQ(
        plugin().GetLastErrorMessage(),
        "ExecuteFilter: the output image overlaps the input: this filter needs its own output");
    // Only the width differs, 20 against 40, so one unequal dimension is enough for a refusal.
    xml_node smaller;
    HostTree(smaller, in, small, u"2");
    EXPECT_FALSE(plugin().ExecuteFilter(Marshalled(smaller).get()));
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "ExecuteFilter: \"OutputImage0\" is 20 × 30, the input 40 × 30: the filter keeps "
                 "the size");
}

TEST(BoxBlurPlugin, RunsGiveTheMeanOnOneThreadAndMany) {
    for (const int32_t radius : {0, 1, 3, 50}) {
        for (const int32_t channels : {1, 3, 4}) {
            Image in = RandomImage(211, 157, channels, radius * 3 + channels);
            // Worked out once for each image and compared with both runs below, so the run with
            // threads and the one without must also agree byte for byte.
            const std::vector<uint8_t> mean = PixelBytes(in, ReferenceMean(in, radius));
            for (const bool threads : {false, true}) {
                SCOPED_TRACE(testing::Message() << "radius " << radius << ", " << channels
                                                << " channels, threads " << threads);
                Image out(in.width, in.height, channels, 3);
                // The plug-in writes to these through the addresses put in the tree, so they must
                // live through ExecuteFilter. Starting at -1 shows up a counter that was never
                // written.
                int32_t progress = -1, total = -1;
                xml_node tree;
                HostTree(tree, in, out, Int32Text(radius));
                tree.XmlAddTag(u"Velox!Enabled").value = threads ? u"1" : u"0";
                AddAddress(tree, u"Processing_Ptr", &progress);
                AddAddress(tree, u"Processing_Size", &total);
                ASSERT_TRUE(plugin().ExecuteFilter(Marshalled(tree).get()))
                    << plugin().GetLastErrorMessage();
                EXPECT_EQ(PixelBytes(out, out.pixels), mean);
                // Progress counts pixels, not bytes or rows: 211 * 157 = 33127 for 1, 3 and 4
                // channels alike, and threads must reach exactly that sum.
                EXPECT_EQ(progress, 211 * 157);
                EXPECT_EQ(total, 211 * 157);
            }
        }
    }
}

TEST(BoxBlurPlugin, PresetsGoThroughXmlFiles) {
    // The process id keeps test processes running side by side from sharing one file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("box-blur-preset-" + std::to_string(::getpid()) + ".xml");
    Image in(40, 30, 3), out(40, 30, 3);
    xml_node saving;
    HostTree(saving, in, out, u"9").XmlAddTag(u"SavePreset").value =
        std::u16string(file.u16string());
    ASSERT_NE(plugin().Create(saving), nullptr) << plugin().GetLastErrorMessage();
    // The whole file is compared: it holds the radius alone, without the image pins or the
    // SavePreset path.
    std::ifstream text(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}),
              "<FilterSettings>\n\t<Radius>9</Radius>\n</FilterSettings>\n");

    xml_node loading;
    // The tree says 2 and the file 9; the 9 expected below shows that the preset wins over the
    // tree's own value.
    HostTree(loading, in, out, u"2").XmlAddTag(u"LoadPreset").value =
        std::u16string(file.u16string());
    const auto loaded = plugin().Create(loading);
    ASSERT_NE(loaded, nullptr) << plugin().GetLastErrorMessage();
    EXPECT_EQ(IntValue(*loaded, u"Radius"), 9);
    std::filesystem::remove(file);

    // A preset that cannot be read fails the call, although the tree holds a usable radius of 2.
    xml_node missing;
    HostTree(missing, in, out, u"2").XmlAddTag(u"LoadPreset").value = u"/nonexistent/p.xml";
    EXPECT_EQ(plugin().Create(missing), nullptr);
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "CreateFilterSettings: cannot read the preset file /nonexistent/p.xml");
}

Command RunBcg(const std::string& arguments) {
    return RunBcgWith(INSTALLED_BCG, BOX_BLUR_PLUGIN, arguments);
}

// Gives each test an empty folder and removes it afterwards. The checks that a refused run left no
// out.pnm rely on that, since the tests of one process use the same folder name.
class BcgWithBoxBlur : public testing::Test {
protected:
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bcg-box-blur-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(BcgWithBoxBlur, EveryOutputByteIsTheMean) {
    for (const int32_t channels : {3, 1}) {
        Image in = RandomImage(517, 389, channels, 40 + channels);
        in = [&] {
            // Rebuilt from the old `in` before the assignment replaces it. With the pixels packed,
            // ReferenceMean can be compared directly with what is read back from the file.
            Image packed(in.width, in.height, channels);
            packed.pixels = PixelBytes(in, in.pixels);
            return packed;
        }();
        WritePnm(folder / "in.pnm", in);
        for (const int32_t radius : {3, 0}) {
            // The run with radius 0 finds the out.pnm that radius 3 left, hence --overwrite.
            const Command run =
                RunBcg((folder / "in.pnm").string() + " " + (folder / "out.pnm").string() +
                       " --set Radius=" + std::to_string(radius) + " --overwrite");
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(ReadPnmPixels(folder / "out.pnm"), ReferenceMean(in, radius))
                << channels << " channels, radius " << radius;
        }
    }
}

TEST_F(BcgWithBoxBlur, ShowsThePluginAndRefusesToneOptions) {
    const Command info = RunBcg("--info");
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.output.find("Name:           Box blur\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Settings:       Radius=1\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Parameters:\n  Radius  integer 0..50, default 1: Radius - Pixels "
                               "averaged on each side of a pixel\n"),
              std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("Images:         whole, in memory (it reads around each pixel)"),
              std::string::npos)
        << info.output;
    const Command help = RunBcg("--help");
    EXPECT_NE(help.output.find("Plug-in: Box blur, version 1000000"), std::string::npos);

    WritePnm(folder / "in.pnm", RandomImage(20, 10, 3, 1));
    const Command refused =
        RunBcg((folder / "in.pnm").string() + " " + (folder / "out.pnm").string() + " --gamma 10");
    EXPECT_EQ(refused.status, 2);
    // Two fragments are matched, and the text between them is left open.
    EXPECT_NE(refused.output.find("--gamma: Box blur ("), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("has no setting Gamma; its settings are Radius=1 (set them "
                                  "with --set KEY=VALUE)"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.pnm"));
}

// bcg checks --set against the filter's description in the filter's own words, and keeps its
// settings in presets like the tone filter's.
TEST_F(BcgWithBoxBlur, RefusesValuesOutOfRangeAndKeepsPresets) {
    WritePnm(folder / "in.pnm", RandomImage(40, 30, 3, 9));
    const std::string files = (folder / "in.pnm").string() + " " + (folder / "out.pnm").string();
    const Command refused = RunBcg(files + " --set Radius=51");
    EXPECT_EQ(refused.status, 2);
    // After the "bcg: --set Radius=51: " prefix come the same words that CreateFilterSettings
    // gives for 51.
    EXPECT_NE(refused.output.find("bcg: --set Radius=51: \"Radius\" 51 is outside 0..50"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.pnm"));

    const std::string preset = (folder / "blur.xml").string();
    // One run writes both the preset and the image that the next run is compared with.
    ASSERT_EQ(RunBcg(files + " --set Radius=4 --save-preset " + preset).status, 0);
    std::ifstream text(preset);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}),
              "<FilterSettings>\n\t<Radius>4</Radius>\n</FilterSettings>\n");
    const std::vector<uint8_t> saved = ReadPnmPixels(folder / "out.pnm");
    // No radius is given here, so equal pixels mean that the 4 came from the preset and not the
    // default of 1.
    ASSERT_EQ(RunBcg(files + " --preset " + preset + " --overwrite").status, 0);
    EXPECT_EQ(ReadPnmPixels(folder / "out.pnm"), saved);
    // --set overrides the preset.
    ASSERT_EQ(RunBcg(files + " --preset " + preset + " --set Radius=1 --overwrite").status, 0);
    EXPECT_NE(ReadPnmPixels(folder / "out.pnm"), saved);
}

}  // namespace
}  // namespace FilterSpace::test
