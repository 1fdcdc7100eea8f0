// Records a careless or hostile host can send, through dlopen: each is refused before any pixel
// is read or written, with a message naming the key and its values, and one thread or many give
// the same answer. Every image buffer holds exactly |Stride| x Height bytes, so that the
// sanitizer builds catch any access beyond them.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "host_plugin.h"
#include "support/no_new_threads.h"

namespace FilterSpace {
namespace {

using namespace test;  // the host-side helpers of host_plugin.h

// A pin as a host may describe it, with a buffer of exactly the size it states.
struct HostilePin {
    int32_t width = 200, height = 120, stride = 600, channels = 3, pixelSize = 24;
    bool nullData = false;
    std::vector<uint8_t> bytes;

    uint8_t* Allocate(uint8_t fill) {
        bytes.assign(static_cast<size_t>(std::abs(int64_t{stride})) * std::max(height, 0), fill);
        if (nullData || bytes.empty()) return nullptr;
        // A bottom-up image starts at its last row in memory.
        return bytes.data() + (stride < 0 ? (height - 1) * static_cast<size_t>(-stride) : 0);
    }
    void AddTo(xml_node& root, const char16_t* name, uint8_t* data) const {
        ImageFilterBase::CreateImageSetting(&root.XmlAddTag(name), u"Pin", width, height, stride, 1,
                                            1, channels, pixelSize, data);
    }
};

// Gives tree the two pins of a run, their buffers filled with 0x11 (input) and 0x22 (output).
void AddRun(xml_node& tree, HostilePin& in, HostilePin& out, RunControl& control, bool threads) {
    in.AddTo(tree, u"InputImage0", in.Allocate(0x11));
    out.AddTo(tree, u"OutputImage0", out.Allocate(0x22));
    control.AddTo(tree, threads);
}

struct HostileCase {
    const char* problem;  // what the message says after the entry point's name
    std::function<void(HostilePin& in, HostilePin& out)> change;
    bool refusedWhenCreating;  // the returned tree's output pin is a copy of the input pin
};

const HostileCase kCases[] = {
    {"InputImage0: Stride 30 is less than Width 200 × 3 bytes",
     [](HostilePin& in, HostilePin&) { in.stride = 30; }, true},
    {"OutputImage0: Stride 599 is less than Width 200 × 3 bytes",
     [](HostilePin&, HostilePin& out) { out.stride = 599; }, false},
    {"OutputImage0: Stride -30 is less than Width 200 × 3 bytes (in size, read bottom-up)",
     [](HostilePin&, HostilePin& out) { out.stride = -30; }, false},
    {"OutputImage0: Width 400 is larger than InputImage0: Width 200",
     [](HostilePin&, HostilePin& out) {
         out.width = 400;
         out.stride = 1200;
     },
     true},
    {"OutputImage0: Height 300 is larger than InputImage0: Height 120",
     [](HostilePin&, HostilePin& out) { out.height = 300; }, true},
    // Exactly one past the limit: one column, one row.
    {"OutputImage0: Width 201 is larger than InputImage0: Width 200",
     [](HostilePin&, HostilePin& out) {
         out.width = 201;
         out.stride = 603;
     },
     true},
    {"OutputImage0: Height 121 is larger than InputImage0: Height 120",
     [](HostilePin&, HostilePin& out) { out.height = 121; }, true},
    {"InputImage0: PixelSize 8 is not 8 × ChannelCount 3 (the filter takes 8 bits per channel)",
     [](HostilePin& in, HostilePin&) { in.pixelSize = 8; }, true},
    {"OutputImage0: PixelSize -24 is not 8 × ChannelCount 3 (the filter takes 8 bits per "
     "channel)",
     [](HostilePin&, HostilePin& out) { out.pixelSize = -24; }, false},
    {"InputImage0: PixelSize 0 is not 8 × ChannelCount 3 (the filter takes 8 bits per channel)",
     [](HostilePin& in, HostilePin& out) { in.pixelSize = out.pixelSize = 0; }, true},
    {"InputImage0: PixelSize 536870913 is not 8 × ChannelCount 3 (the filter takes 8 bits per "
     "channel)",
     [](HostilePin& in, HostilePin& out) { in.pixelSize = out.pixelSize = 536870913; }, true},
    {"InputImage0: PixelSize 2147483647 is not 8 × ChannelCount 3 (the filter takes 8 bits per "
     "channel)",
     [](HostilePin& in, HostilePin& out) { in.pixelSize = out.pixelSize = 2147483647; }, true},
    {"OutputImage0: ChannelCount 4 differs from InputImage0: ChannelCount 3",
     [](HostilePin&, HostilePin& out) {
         out.channels = 4;
         out.pixelSize = 32;
         out.stride = 800;
     },
     false},
    {"InputImage0: ChannelCount 0 is less than 1",
     [](HostilePin& in, HostilePin&) {
         in.channels = 0;
         in.pixelSize = 0;
     },
     true},
    {"InputImage0: ChannelCount -1 is less than 1",
     [](HostilePin& in, HostilePin&) {
         in.channels = -1;
         in.pixelSize = -8;
     },
     true},
    {"InputImage0: Data is 0", [](HostilePin& in, HostilePin&) { in.nullData = true; }, true},
    {"OutputImage0: Data is 0", [](HostilePin&, HostilePin& out) { out.nullData = true; }, false},
    {"Width 0 is less than 1", [](HostilePin& in, HostilePin& out) { in.width = out.width = 0; },
     true},
    {"Height -1 is less than 1",
     [](HostilePin& in, HostilePin& out) { in.height = out.height = -1; }, true},
};

TEST(HostileRecords, AreRefusedBeforeAnyPixelWithTheSameAnswerOnOneThreadOrMany) {
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.problem);
        HostilePin in, out;
        c.change(in, out);
        for (const bool threads : {false, true}) {
            SCOPED_TRACE(threads ? "worker threads" : "one thread");
            RunControl control;
            xml_node tree;
            AddRun(tree, in, out, control, threads);
            const auto output_before = out.bytes;
            EXPECT_FALSE(plugin().ExecuteFilter(Marshalled(tree).get()));
            EXPECT_EQ(plugin().GetLastErrorMessage(), "ExecuteFilter: " + std::string(c.problem));
            EXPECT_EQ(out.bytes, output_before);
            EXPECT_EQ(control.progress, -1);
            EXPECT_EQ(control.total, -1);
            EXPECT_EQ(control.kill, 0);
        }
    }
}

// The dialog previews the input, so it is refused before it is built, with or without one.
TEST(HostileRecords, AreRefusedBeforeTheDialogOrASilentTreeIsMade) {
    for (const HostileCase& c : kCases) {
        if (!c.refusedWhenCreating) continue;
        SCOPED_TRACE(c.problem);
        HostilePin in, out;
        c.change(in, out);
        xml_node tree;
        tree.XmlAddTag(u"Run_Local").value = u"0";
        in.AddTo(tree, u"InputImage0", in.Allocate(0x11));
        out.AddTo(tree, u"OutputImage0", out.Allocate(0x22));
        for (const bool silent : {true, false}) {
            if (silent && in.nullData) continue;
            EXPECT_EQ(Create(tree, silent), nullptr);
            const std::string prefix = "CreateFilterSettings: ";
            EXPECT_EQ(plugin().GetLastErrorMessage(), prefix + c.problem);
        }
    }
}

// The output pin may be as large as the input, not one column or one row larger: the run and
// the settings both refuse it, the run before any pixel.
TEST(HostileRecords, AnOutputPinOneColumnOrRowLargerThanTheInputIsRefused) {
    struct Case {
        int32_t extraColumns, extraRows;
        const char* problem;  // "" for a pin that is taken
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, 0, "OutputImage0: Width 201 is larger than InputImage0: Width 200"},
        {0, 1, "OutputImage0: Height 121 is larger than InputImage0: Height 120"},
        {1, 1, "OutputImage0: Width 201 is larger than InputImage0: Width 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        HostilePin in, out;
        out.width += c.extraColumns;
        out.height += c.extraRows;
        out.stride = out.width * out.channels;
        RunControl control;
        xml_node tree;
        AddRun(tree, in, out, control, true);
        const auto output_before = out.bytes;
        const bool taken = *c.problem == '\0';
        EXPECT_EQ(plugin().ExecuteFilter(Marshalled(tree).get()), taken);
        EXPECT_EQ(plugin().GetLastErrorMessage(),
                  taken ? std::string() : "ExecuteFilter: " + std::string(c.problem));
        if (taken) {
            EXPECT_EQ(control.progress, control.total);
        } else {
            EXPECT_EQ(out.bytes, output_before);
            EXPECT_EQ(control.progress, -1);
        }
        EXPECT_EQ(Create(tree) != nullptr, taken);
        EXPECT_EQ(plugin().GetLastErrorMessage(),
                  taken ? std::string() : "CreateFilterSettings: " + std::string(c.problem));
    }
}

// Silent settings read no pixel: a host may ask for them before it has the image, and the run
// on such a tree is refused until the host gives the image's address.
TEST(HostileRecords, SilentSettingsMayComeBeforeTheImage) {
    HostilePin in;
    in.nullData = true;
    xml_node tree;
    in.AddTo(tree, u"InputImage0", in.Allocate(0));
    const auto settings = Create(tree, true);
    ASSERT_TRUE(settings) << plugin().GetLastErrorMessage();
    EXPECT_FALSE(plugin().ExecuteFilter(Marshalled(*settings).get()));
    EXPECT_STREQ(plugin().GetLastErrorMessage(), "ExecuteFilter: InputImage0: Data is 0");
}

// The output side is the tile's: a host may adjust one rectangle into a buffer of its size.
TEST(HostileRecords, FilterCoreChecksTheRecordAgainstTheTileItWrites) {
    EXPECT_FALSE(plugin().FilterCore(nullptr, 0, 0, 0, 0));
    EXPECT_STREQ(plugin().GetLastErrorMessage(), "FilterCore: no record");

    Image in(100, 50, 3), tile(20, 10, 3);
    Randomise(in.pixels, 5);
    filtersettings f{};
    f.width = in.width;
    f.height = in.height;
    f.inStride = in.stride;
    f.outStride = tile.stride;
    f.inChannelCount = f.outChannelCount = 3;
    f.inPixelSize = f.outPixelSize = 24;
    f.inData = in.data();
    f.outData = tile.data();
    f.selector = 511;
    f.brightness = 30;
    EXPECT_TRUE(plugin().FilterCore(&f, 40, 20, 20, 10)) << plugin().GetLastErrorMessage();
    EXPECT_EQ(tile.pixels[0], std::min(255, in.pixels[20 * in.stride + 40 * 3] + 30));

    EXPECT_FALSE(plugin().FilterCore(&f, 40, 20, 21, 10));
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "FilterCore: OutputImage0: Stride 60 is less than Width 21 × 3 bytes");
    EXPECT_FALSE(plugin().FilterCore(&f, 0, 0, 0, 0));  // the whole image would not fit
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "FilterCore: OutputImage0: Stride 60 is less than Width 100 × 3 bytes");
}

// The run's workers are kept between runs; one that cannot be started leaves its bands to the
// calling thread, and the output is still complete.
TEST(HostileRecords, ARunWithoutNewThreadsIsCompletedByTheCallingThread) {
    Image in(400, 300, 3), out(400, 300, 3), expected(400, 300, 3);
    Randomise(in.pixels, 9);
    for (Image* target : {&expected, &out}) {
        RunControl control;
        xml_node tree;
        AddPin(tree, u"InputImage0", in);
        AddPin(tree, u"OutputImage0", *target);
        tree.XmlAddTag(u"Brightness").value = u"25";
        control.AddTo(tree, target == &out);
        std::optional<test::NoNewThreads> limit;
        if (target == &out) limit.emplace();
        EXPECT_TRUE(plugin().ExecuteFilter(Marshalled(tree).get()))
            << plugin().GetLastErrorMessage();
        EXPECT_EQ(control.progress, control.total);
    }
    EXPECT_EQ(out.pixels, expected.pixels);
}

}  // namespace
}  // namespace FilterSpace
