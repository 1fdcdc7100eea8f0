// The levels example as built out of tree against the installed SDK: its own parameters reach
// its core on one thread and many, through a host and through bcg, every byte against levels
// computed here pixel by pixel.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include <bcgfilter/settings/number_text.h>
#include "loaded_plugin.h"

namespace FilterSpace::test {
namespace {

// Loads the levels plug-in once, on first use, and checks its output bytes, counters, error texts
// and command-line route. The in-process tests build a settings tree from pins, parameters and
// addresses of locals, marshal it and call ExecuteFilter, so those images and counters must
// outlive the call. Expected bytes come from ReferenceLevels, fed the same kLevels that AddLevels
// or the --set arguments hand to the filter. The bcg test passes its images through files on disk
// and has to reverse the channel order.
const LoadedPlugin& plugin() {
    static const LoadedPlugin p(LEVELS_PLUGIN);
    return p;
}

// black must be below white, since their difference is a divisor. midtones is a percentage that
// gives the exponent 100 / midtones: 100 is linear, 250 gives 0.4 and brightens, 40 gives 2.5 and
// darkens.
struct Levels {
    int black, white, midtones;
};

// Byte c of every pixel through levels[min(c, 3)], written out as the filter documents it.
std::vector<uint8_t> ReferenceLevels(const Image& in, const std::vector<Levels>& levels) {
    // Row padding stays 0 here, so padded images are compared through PixelBytes.
    std::vector<uint8_t> out(in.pixels.size(), 0);
    for (int32_t y = 0; y < in.height; ++y) {
        for (int32_t x = 0; x < in.width * in.channels; ++x) {
            const size_t at = static_cast<size_t>(y) * in.stride + x;
            const Levels& l = levels[std::min(x % in.channels, 3)];
            double t = (in.pixels[at] - l.black) / double(l.white - l.black);
            // Clamping comes before pow, because a negative base with a fractional exponent gives
            // NaN. With levels {10, 200, 100}, byte 105 gives t = 95 / 190 = 0.5 and then 127.5,
            // which lround takes to 128; byte 5 is clamped to 0.
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            out[at] = static_cast<uint8_t>(std::lround(255 * std::pow(t, 100.0 / l.midtones)));
        }
    }
    return out;
}

// One entry per byte of a pixel, each a different curve: linear, brightening, a hard step where 64
// gives 0 and 65 gives 255, and midtones at 10, the lowest value accepted.
const std::vector<Levels> kLevels{{10, 200, 100}, {0, 255, 250}, {64, 65, 40}, {5, 250, 10}};

void AddLevels(xml_node& tree, const std::vector<Levels>& levels) {
    for (int32_t c = 0; c < 4; ++c) {
        // One digit is enough for indexes 0 to 3. All four sets are sent even when the image has
        // fewer channels, so levels needs at least four entries.
        const std::u16string n(1, static_cast<char16_t>(u'0' + c));
        tree.XmlAddTag(u"Black" + n).value = Int32Text(levels[c].black);
        tree.XmlAddTag(u"White" + n).value = Int32Text(levels[c].white);
        tree.XmlAddTag(u"Midtones" + n).value = Int32Text(levels[c].midtones);
    }
}

TEST(LevelsPlugin, RunsMapEveryChannelOnOneThreadAndMany) {
    for (const int32_t channels : {1, 3, 4}) {
        Image in = RandomImage(311, 157, channels, 5 + channels);
        const std::vector<uint8_t> expected = PixelBytes(in, ReferenceLevels(in, kLevels));
        for (const bool threads : {false, true}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, threads " << threads);
            Image out(in.width, in.height, channels, 3);
            // Starting at -1 shows that the run wrote both counters. They count pixels, 311 * 157
            // = 48827, not rows or bytes.
            int32_t progress = -1, total = -1;
            xml_node tree;
            AddPin(tree, u"InputImage0", in);
            AddPin(tree, u"OutputImage0", out);
            AddLevels(tree, kLevels);
            tree.XmlAddTag(u"Velox!Enabled").value = threads ? u"1" : u"0";
            AddAddress(tree, u"Processing_Ptr", &progress);
            AddAddress(tree, u"Processing_Size", &total);
            ASSERT_TRUE(plugin().ExecuteFilter(Marshalled(tree).get()))
                << plugin().GetLastErrorMessage();
            EXPECT_EQ(PixelBytes(out, out.pixels), expected);
            EXPECT_EQ(progress, 311 * 157);
            EXPECT_EQ(total, 311 * 157);
        }
    }
}

// A run the host stopped is false with how far it got; the counter ends full and the flag clear,
// on one thread and many.
TEST(LevelsPlugin, AStoppedRunSaysSoAndEndsTheContract) {
    for (const bool threads : {false, true}) {
        Image in = RandomImage(311, 157, 3, 9), out(311, 157, 3);
        // The stop flag is set before the call, so the run meets it however fast the filter is,
        // and a final 0 can only have been written during the run.
        int32_t progress = -1, total = -1, stop = 1;
        xml_node tree;
        AddPin(tree, u"InputImage0", in);
        AddPin(tree, u"OutputImage0", out);
        tree.XmlAddTag(u"Velox!Enabled").value = threads ? u"1" : u"0";
        AddAddress(tree, u"Processing_Ptr", &progress);
        AddAddress(tree, u"Processing_Size", &total);
        AddAddress(tree, u"Velox!KillSignal", &stop);
        EXPECT_FALSE(plugin().ExecuteFilter(Marshalled(tree).get()));
        const std::string message = plugin().GetLastErrorMessage();
        EXPECT_TRUE(message.starts_with("ExecuteFilter: stopped by the host after ")) << message;
        EXPECT_TRUE(message.ends_with(" of 157 rows")) << message;
        EXPECT_EQ(progress, 311 * 157);
        EXPECT_EQ(stop, 0);
    }
}

TEST(LevelsPlugin, RefusalsSayWhy) {
    Image in(40, 30, 3), out(40, 30, 3);
    // Each value sits just past its limit: black equal to white, 9 below 10, 256 above 255.
    // Midtones3 is refused although these three-channel images have no byte 3.
    for (const auto& [key, value, message] :
         {std::tuple{u"Black1", u"200", "\"Black1\" 200 is not below \"White1\" 200"},
          std::tuple{u"Midtones3", u"9", "\"Midtones3\" 9 is outside 10..1000"},
          std::tuple{u"White0", u"256", "\"White0\" 256 is outside 1..255"}}) {
        xml_node tree;
        AddPin(tree, u"InputImage0", in);
        AddPin(tree, u"OutputImage0", out);
        tree.XmlAddTag(u"White1").value = u"200";
        tree.XmlAddTag(key).value = value;
        EXPECT_FALSE(plugin().ExecuteFilter(Marshalled(tree).get()));
        EXPECT_EQ(plugin().GetLastErrorMessage(), std::string("ExecuteFilter: ") + message);
    }
    // Its parameters are not in the C record, so a host's own tiles are refused.
    filtersettings f{};
    EXPECT_FALSE(plugin().FilterCore(&f, 0, 0, 0, 0));
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "FilterCore: the filter runs only through ExecuteFilter");
}

// A settings dialog program planted beside a copy of the filter in a folder that anybody may
// write into is not started: the dialog call fails, naming the folder, and nothing runs.
TEST(LevelsPlugin, ADialogProgramInAFolderOthersMayWriteIsNotStarted) {
    char pattern[] = "/tmp/bcg-levels-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::filesystem::path planted = folder / "bcgfilter" / "bcg-dialog";
    const std::filesystem::path ran = folder / "ran";
    std::filesystem::create_directories(planted.parent_path());
    std::ofstream(planted) << "#!/bin/sh\ntouch " << ran.string() << "\n";
    std::filesystem::permissions(planted, std::filesystem::perms::owner_all);
    std::filesystem::copy_file(LEVELS_PLUGIN, folder / "liblevels.so");
    std::filesystem::permissions(folder, std::filesystem::perms::all);  // 0777, not sticky
    {
        const LoadedPlugin copy((folder / "liblevels.so").c_str());
        Image in(8, 6, 3);
        xml_node tree;
        AddPin(tree, u"InputImage0", in);
        EXPECT_EQ(copy.Create(tree, false), nullptr);
        const std::string why = copy.GetLastErrorMessage();
        EXPECT_NE(why.find("the settings dialog is not started: " + folder.string()),
                  std::string::npos)
            << why;
        EXPECT_NE(why.find("may be written by others"), std::string::npos) << why;
    }
    EXPECT_FALSE(std::filesystem::exists(ran));
    std::filesystem::remove_all(folder);
}

// The host's abort flag ends a described filter's dialog as it ends the tone filter's: the
// program (here a stand-in that shows its window and waits) is ended, the call fails saying so,
// and the flag is cleared.
TEST(LevelsPlugin, TheHostsAbortFlagEndsTheDialog) {
    char pattern[] = "/tmp/bcg-levels-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    const std::filesystem::path program = folder / "bcgfilter" / "bcg-dialog";
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program) << "#!/usr/bin/python3\n"
                              "import socket, struct, time\n"
                              "wire = socket.socket(fileno=3)\n"
                              "wire.recv(65536)\n"
                              "wire.send(struct.pack('<3I9i', 0x44474342, 1, 3, *[0] * 9))\n"
                              "time.sleep(60)\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::filesystem::copy_file(LEVELS_PLUGIN, folder / "liblevels.so");
    {
        const LoadedPlugin copy((folder / "liblevels.so").c_str());
        Image in(8, 6, 3);
        alignas(std::atomic_ref<int32_t>::required_alignment) int32_t stop = 0;
        xml_node tree;
        AddPin(tree, u"InputImage0", in);
        AddAddress(tree, u"Velox!KillSignal", &stop);
        std::jthread host([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::atomic_ref<int32_t>(stop).store(1);
        });
        EXPECT_EQ(copy.Create(tree, false), nullptr);
        EXPECT_STREQ(copy.GetLastErrorMessage(),
                     "CreateFilterSettings: the dialog was stopped by the host");
        host.join();
        EXPECT_EQ(stop, 0);
    }
    std::filesystem::remove_all(folder);
}

TEST(LevelsWithBcg, EveryOutputByteIsTheLevels) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bcg-levels-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Image in = RandomImage(517, 389, 3, 77);
    // The file has no row padding, so the reference is computed on an unpadded copy and its bytes
    // line up with those read back.
    Image packed(in.width, in.height, 3);
    packed.pixels = PixelBytes(in, in.pixels);
    WritePnm(folder / "in.pnm", packed);
    std::string sets;
    for (int32_t c = 0; c < 3; ++c) {
        const std::string n = std::to_string(c);
        sets += " --set Black" + n + "=" + std::to_string(kLevels[c].black) + " --set White" + n +
                "=" + std::to_string(kLevels[c].white) + " --set Midtones" + n + "=" +
                std::to_string(kLevels[c].midtones);
    }
    const Command run =
        RunBcgWith(INSTALLED_BCG, LEVELS_PLUGIN,
                   (folder / "in.pnm").string() + " " + (folder / "out.pnm").string() + sets);
    ASSERT_EQ(run.status, 0) << run.output;
    // The file holds red, green, blue; the plug-in gets them as bytes 2, 1, 0 of a pixel.
    EXPECT_EQ(ReadPnmPixels(folder / "out.pnm"),
              ReferenceLevels(packed, {kLevels[2], kLevels[1], kLevels[0]}));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace FilterSpace::test
