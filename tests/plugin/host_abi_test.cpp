// The plug-in as a host sees it: identity, supported formats, runs and silent settings creation.
#include <sched.h>
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "host_plugin.h"
#include "support/machine.h"

namespace FilterSpace {
namespace {

using namespace test;  // the host-side helpers of host_plugin.h

// Drives the plug-in only through the function pointers of plugin(), as a host would, and checks
// what comes back. A run test builds a settings tree, hangs pins on it that hold the addresses of
// Image pixels, marshals it for ExecuteFilter, then compares pixels, progress counter and
// messages. A settings test passes its tree to Create and inspects the tree returned. Because one
// loaded plug-in serves the whole file and a later call replaces the last error message, each
// message is read straight after the call it belongs to.
TEST(HostAbi, EveryEntryPointResolvesAndIdentifiesTheFilter) {
    const auto& p = plugin();
    ASSERT_NE(p.Handle(), nullptr);
    // Casting the differently typed function pointers to void* lets one loop check them all. It
    // runs before the first call through them, though EXPECT_NE records a null pointer without
    // ending the test.
    for (void* f : {(void*)p.GetAPIVersion, (void*)p.GetFilterName, (void*)p.GetFilterGroupName,
                    (void*)p.GetFilterVersion, (void*)p.CanLocalize, (void*)p.GetSupportedFormats,
                    (void*)p.CreateFilterSettings, (void*)p.ExecuteFilter, (void*)p.FilterCore,
                    (void*)p.ReleaseBuffer, (void*)p.GetLastErrorMessage, (void*)p.GetLastResult,
                    (void*)p.GetFilterDescription}) {
        EXPECT_NE(f, nullptr);
    }
    EXPECT_EQ(p.GetAPIVersion(), 1020000);
    EXPECT_EQ(p.GetFilterVersion(), 1000000);
    EXPECT_TRUE(p.CanLocalize());
    EXPECT_STREQ(p.GetFilterName(), "Brightness / Contrast / Gamma");
    // The group name is UTF-8, two bytes for each accented letter. A hex escape runs on for as
    // long as hex digits follow, and here the letters after the escapes are r, space and k, so
    // none is swallowed.
    EXPECT_STREQ(p.GetFilterGroupName(), "Line\xC3\xA1ris sz\xC5\xB1r\xC5\x91k");
    EXPECT_STREQ(p.GetLastErrorMessage(), "");
    // Releasing 0 must be accepted; the check is simply that the call returns.
    p.ReleaseBuffer(0);
}

// Compares the description a host can read without running the filter against a table of keys,
// types, ranges and defaults. The order matters, because parameters are matched by index and the
// selector is then taken as parameter 3.
TEST(HostAbi, TheFilterDescribesItsFourSettingsAsATabulablePointFilter) {
    const std::optional<hostkit::FilterDescription>& d = loaded().Description();
    // Fatal, because everything below dereferences the optional.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->kind, hostkit::FilterKind::point);
    EXPECT_TRUE(d->tabulable);
    EXPECT_EQ(d->byteOrder, hostkit::ByteOrder::any);
    EXPECT_EQ(d->channelCounts, (std::vector<int32_t>{1, 2, 3, 4}));
    struct Expected {
        const char* key;
        hostkit::ParameterType type;
        int32_t minimum, maximum, fallback;
    };
    const Expected expected[] = {
        {"Brightness", hostkit::ParameterType::integer, -255, 255, 0},
        {"Contrast", hostkit::ParameterType::integer, -127, 127, 0},
        {"Gamma", hostkit::ParameterType::integer, -100, 100, 0},
        {"Selector", hostkit::ParameterType::channelSet, 0, 511, 511},
    };
    // Fatal as well: the loop indexes both lists with the same i, so a shorter parameter list
    // would be read past its end.
    ASSERT_EQ(d->parameters.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const hostkit::ParameterDescription& p = d->parameters[i];
        EXPECT_EQ(p.key, expected[i].key);
        EXPECT_EQ(p.type, expected[i].type);
        EXPECT_EQ(p.minimum, expected[i].minimum);
        EXPECT_EQ(p.maximum, expected[i].maximum);
        EXPECT_EQ(p.defaultValue, expected[i].fallback);
        EXPECT_FALSE(p.label.empty());
        EXPECT_FALSE(p.description.empty());
    }
    // Each selector bit switches one adjustment of one of the colour bytes.
    int32_t bits = 0;
    for (const hostkit::ChannelSwitch& s : d->parameters[3].switches) {
        // The position of the bit modulo 3 gives the byte it acts on. Bit value 16 has four
        // trailing zeros, and 4 % 3 = 1, so that switch must name byte 1.
        EXPECT_EQ(s.byte, std::countr_zero(static_cast<uint32_t>(s.bit)) % 3) << s.label;
        bits |= s.bit;
    }
    // The count and the OR work together. When each switch holds one bit and the full mask has
    // nine, as the default 511 does, nine switches can reach the mask only if no bit is missing or
    // doubled.
    EXPECT_EQ(d->parameters[3].switches.size(), 9u);
    EXPECT_EQ(bits, BCG_SELECTOR_ALL);
}

// Tabulable as described: a run over the 256-pixel ramp maps every byte of any image alike.
TEST(HostAbi, ARunOverTheRampTabulatesTheFilter) {
    for (const int32_t channels : {1, 3, 4}) {
        SCOPED_TRACE(channels);
        Image ramp(256, 1, channels), table(256, 1, channels);
        // Pixel v of the ramp holds v in each of its channels, so after the run the table holds
        // the result for byte value v in channel c at v * channels + c.
        for (int32_t v = 0; v < 256; ++v)
            std::memset(&ramp.pixels[static_cast<size_t>(v) * channels], v, channels);
        // The last argument pads each row, here by 3 bytes, so stride and row length differ and
        // the comparison below has to step by stride.
        Image in(97, 61, channels, 3), out(97, 61, channels, 3);
        Randomise(in.pixels, 5 + channels);
        // The first pass fills the table from the ramp and the second filters the random image.
        // Both must use identical settings, or the lookup would compare two different filters.
        for (auto [source, target] : {std::pair{&ramp, &table}, {&in, &out}}) {
            xml_node tree;
            AddPin(tree, u"InputImage0", *source);
            AddPin(tree, u"OutputImage0", *target);
            tree.XmlSetChildValueByName(u"Brightness", 40);
            tree.XmlSetChildValueByName(u"Contrast", -30);
            tree.XmlSetChildValueByName(u"Gamma", 25);
            // Each group of three bits covers bytes 0 to 2, lowest bit first. The low group 011
            // selects bytes 0 and 1, the middle 110 bytes 1 and 2, the top 101 bytes 0 and 2. Each
            // colour byte therefore gets a different pair of adjustments, and a mix-up between
            // channels would show.
            tree.XmlSetChildValueByName(u"Selector", 0b101'110'011);
            ASSERT_TRUE(plugin().ExecuteFilter(Marshalled(tree).get()));
        }
        for (int32_t y = 0; y < in.height; ++y)
            for (int32_t i = 0; i < in.width * channels; ++i) {
                const size_t at = static_cast<size_t>(y) * in.stride + i;
                // The input byte picks the table pixel and i % channels the byte within it. With 3
                // channels, i = 7 and an input byte of 200, the index is 200 * 3 + 1 = 601. Row
                // padding is left out, since i stops at width * channels.
                ASSERT_EQ(out.pixels[at], table.pixels[in.pixels[at] * channels + i % channels])
                    << "row " << y << ", byte " << i;
            }
    }
}

// Asks for the formats twice to show that each call hands out a buffer of its own with the same
// content, then checks the tree in one of them name by name and value by value.
TEST(HostAbi, SupportedFormatsDescribeOneInputAndOneOutputPin) {
    const auto& p = plugin();
    const intptr_t first = p.GetSupportedFormats();
    const intptr_t second = p.GetSupportedFormats();
    ASSERT_NE(first, 0);
    ASSERT_NE(first, second);
    int32_t size = 0;
    // The buffer starts with a 4-byte length that does not count itself, hence size + 4 in the
    // comparison. Both buffers must still be unreleased at that point.
    std::memcpy(&size, reinterpret_cast<const void*>(first), 4);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(first),
                          reinterpret_cast<const void*>(second), size + 4),
              0);
    p.ReleaseBuffer(second);

    const auto root = Take(first);
    EXPECT_EQ(root->name, u"");
    EXPECT_EQ(ChildNames(*root),
              (std::vector<std::u16string>{u"InputImageCount", u"OutputImageCount", u"InputImage0",
                                           u"OutputImage0"}));
    EXPECT_EQ(root->children[0]->value, u"1");
    EXPECT_EQ(root->children[1]->value, u"1");
    for (int pin = 0; pin < 2; ++pin) {
        const xml_node& node = *root->children[2 + pin];
        EXPECT_EQ(ChildNames(node),
                  (std::vector<std::u16string>{u"PinName", u"Width", u"Height", u"Stride",
                                               u"Packed", u"Interleaved", u"ChannelCount",
                                               u"PixelSize", u"Data", u"ChannelsBitAllocation"}));
        // The values are text, in the order of the names above. The last is empty because
        // ChannelsBitAllocation carries its content in a child node, checked separately below.
        const std::u16string values[] = {
            pin == 0 ? u"Input" : u"Output", u"0", u"0", u"0", u"1", u"1", u"0", u"0", u"0", u""};
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(node.children[i]->value, values[i]);
        const xml_node& bits = *node.children[9];
        ASSERT_EQ(ChildNames(bits), std::vector<std::u16string>{u"Channel0"});
        EXPECT_EQ(bits.children[0]->value, u"8");
        EXPECT_TRUE(bits.children[0]->children.empty());
    }
}

// Runs the same input and settings once on one thread and once with threads, and requires
// identical bytes. Channel count, size, row padding, mask and parameters vary from round to round.
TEST(HostAbi, ThreadedRunEqualsSingleThreadedRunForRandomImagesAndMasks) {
    BCG_SKIP_BELOW_PROCESSORS(2);
    // A fixed seed makes each execution draw the same parameters, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        // Six rounds give 1, 2, 3, 4, 1 and 2 channels, while the row padding of the image goes
        // through 0, 1 and 2 twice.
        const int32_t channels = 1 + round % 4;
        Image in(733 + round * 31, 421 + round * 17, channels, round % 3);
        Randomise(in.pixels, round);
        // One bit a pixel, each row rounded up to whole bytes with no further padding. A width of
        // 733 gives (733 + 7) / 8 = 92 bytes, enough for 736 bits.
        std::vector<uint8_t> mask(static_cast<size_t>((in.width + 7) / 8) * in.height);
        Randomise(mask, 100 + round);
        Image single = in, threaded = in;  // outputs start as copies: untouched bytes show
        // The remainder is cast to signed before the subtraction, so negative values come out
        // properly: 0 to 510 becomes -255 to 255. The other draws likewise cover exactly the
        // ranges in the filter's description.
        const int32_t brightness = static_cast<int32_t>(random() % 511) - 255;
        const int32_t contrast = static_cast<int32_t>(random() % 255) - 127;
        const int32_t gamma = static_cast<int32_t>(random() % 201) - 100;
        const int32_t selector = static_cast<int32_t>(random() % 512);
        for (Image* out : {&single, &threaded}) {
            xml_node tree;
            AddPin(tree, u"InputImage0", in);
            AddPin(tree, u"OutputImage0", *out);
            tree.XmlSetChildValueByName(u"Brightness", brightness);
            tree.XmlSetChildValueByName(u"Contrast", contrast);
            tree.XmlSetChildValueByName(u"Gamma", gamma);
            tree.XmlSetChildValueByName(u"Selector", selector);
            // Only odd rounds carry a mask, so runs with and without one are both compared.
            if (round % 2) AddAddress(tree.XmlAddTag(u"Mask"), u"Data", mask.data());
            RunControl control;
            control.AddTo(tree, out == &threaded);
            ASSERT_TRUE(plugin().ExecuteFilter(Marshalled(tree).get()));
            // Progress is counted in pixels of the image, and pixels the mask leaves out count
            // too.
            EXPECT_EQ(control.progress, in.width * in.height);
        }
        EXPECT_EQ(single.pixels, threaded.pixels) << "round " << round;
        // Without this, two runs that both did nothing would pass as equal.
        EXPECT_NE(single.pixels, in.pixels);
    }
}

// An output beyond 16 MiB split into thin bands, one batch of them a processor: the bands' stores
// bypass the caches there, and the bytes must be those of one call on the host's thread. Bands
// are thin (a thirtieth of the rows or less) from eight processors on.
TEST(HostAbi, ThreadedRunOfAnOutputBeyond16MiBEqualsOneCallOnOneThread) {
    BCG_SKIP_BELOW_PROCESSORS(8);
    Image in(4001, 1600, 3, 5);
    // Guards the premise of the test: (4001 * 3 + 5) * 1600 = 19,212,800 bytes, above the
    // 16,777,216 of 16 MiB. Shrinking the image would otherwise leave the test passing without
    // reaching the case it is for.
    ASSERT_GT(in.pixels.size(), size_t{16} << 20);
    Randomise(in.pixels, 16);
    Image single = in, threaded = in;
    for (Image* out : {&single, &threaded}) {
        xml_node tree;
        AddPin(tree, u"InputImage0", in);
        AddPin(tree, u"OutputImage0", *out);
        tree.XmlSetChildValueByName(u"Brightness", 25);
        tree.XmlSetChildValueByName(u"Contrast", -40);
        tree.XmlSetChildValueByName(u"Gamma", 30);
        RunControl control;
        control.AddTo(tree, out == &threaded);
        ASSERT_TRUE(plugin().ExecuteFilter(Marshalled(tree).get()));
        EXPECT_EQ(control.progress, in.width * in.height);
    }
    // Whole buffers are compared, row padding included. Both outputs began as copies of the input,
    // so a stray write into the padding by one of the runs shows up as well.
    EXPECT_TRUE(single.pixels == threaded.pixels);
    EXPECT_FALSE(single.pixels == in.pixels);
}

// "stopped by the host after R of H rows": R, or -1 when the message says otherwise.
int32_t RowsBeforeStop(const std::string& message, int32_t height) {
    const std::string end = " of " + std::to_string(height) + " rows";
    const std::string start = "ExecuteFilter: stopped by the host after ";
    // Both ends must match before the middle is cut out, which also ties the message to the
    // image's real height. For height 3000, a message ending in "after 12 of 3000 rows" yields 12.
    if (!message.starts_with(start) || !message.ends_with(end)) return -1;
    return std::stoi(message.substr(start.size(), message.size() - start.size() - end.size()));
}

// One run of buffer watched from a host thread, which sets the abort flag once the counter shows
// the run has begun (when abort_midway). The counter never decreases and ends at the total, the
// flag ends cleared, and the result says whether the run was stopped, and after how many rows.
// Returns whether the watcher stopped the run.
bool WatchedRun(const Marshalled& buffer, RunControl& control, Image& out, bool abort_midway) {
    const int32_t total = out.width * out.height;
    // The value 1 marks bytes not yet written. The checks below rely on it: a complete run must
    // leave no 1 behind, a stopped one at least one.
    out.pixels.assign(out.pixels.size(), 1);
    // The same control serves several runs, so the counter has to go back to zero, or the watcher
    // would take the last run's total for progress of this one.
    control.progress = 0;
    std::atomic<bool> done{false}, decreased{false}, aborted{false};
    std::thread watcher([&] {
        int32_t last = 0;
        while (!done) {
            // The counter is a plain int32_t whose address the plug-in holds, so the watcher reads
            // it through atomic_ref while the run goes on.
            const int32_t now = std::atomic_ref<int32_t>(control.progress).load();
            if (now < last) decreased = true;
            last = now;
            // Aborts only between the first reported progress and the halfway mark. For 4000 x
            // 3000 pixels that is 1 to 5,999,999, which leaves at least half of the image for the
            // stop to take effect in. If the watcher misses this window, the run ends as a clean
            // one.
            if (abort_midway && !aborted && now > 0 && now < total / 2) {
                std::atomic_ref<int32_t>(control.kill).store(1);
                aborted = true;
            }
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const bool ok = plugin().ExecuteFilter(buffer.get());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The watcher loops until it sees done, so this must come before join. The join in turn must
    // come before the checks, so that aborted and decreased are final when read.
    done = true;
    watcher.join();
    const std::string message = plugin().GetLastErrorMessage();
    EXPECT_EQ(ok, !aborted);
    if (aborted) {
        const int32_t rows = RowsBeforeStop(message, out.height);
        // The watcher waited for progress before setting the flag, so at least one row must have
        // been finished.
        EXPECT_GT(rows, 0) << message;
        EXPECT_LT(rows, out.height) << message;
        EXPECT_GT(std::count(out.pixels.begin(), out.pixels.end(), 1), 0)
            << "a stopped run leaves rows unwritten";
    } else {
        EXPECT_EQ(message, "");
        EXPECT_EQ(std::count(out.pixels.begin(), out.pixels.end(), 1), 0);
    }
    EXPECT_FALSE(decreased);
    // This holds for stopped runs too: the counter ends at the total although rows were left out,
    // so a host waiting for the total is not left hanging.
    EXPECT_EQ(control.progress, total);
    EXPECT_EQ(control.total, total);
    // The run itself resets the flag. WatchedRun does not, so the next attempt with the same
    // control depends on it.
    EXPECT_EQ(control.kill, 0);
    EXPECT_LT(elapsed, std::chrono::seconds(30));  // a guard against a hang, not a timing
    return aborted;
}

// A clean run, then one that the host stops once it has begun, on one thread and on many. A
// threaded run may be over before the watcher is scheduled; it is then a clean run, checked as
// such, and tried again.
TEST(HostAbi, HostThreadWatchesProgressAndAbortsARun) {
    Image in(4000, 3000, 3), out(4000, 3000, 3);
    for (bool threads : {false, true}) {
        SCOPED_TRACE(threads ? "worker threads" : "one thread");
        xml_node tree;
        AddPin(tree, u"InputImage0", in);
        AddPin(tree, u"OutputImage0", out);
        tree.XmlAddTag(u"Gamma").value = u"30";
        RunControl control;
        control.AddTo(tree, threads);
        // Marshalled once and used for every run in this pass. It carries the addresses of in, out
        // and control, which therefore have to outlive it.
        const Marshalled buffer(tree);
        EXPECT_FALSE(WatchedRun(buffer, control, out, false));
        bool stopped = false;
        // Stops at the first aborted run, after 50 tries, or as soon as any check has failed, so
        // that one fault is not reported fifty times.
        for (int attempt = 0; attempt < 50 && !stopped && !testing::Test::HasFailure(); ++attempt)
            stopped = WatchedRun(buffer, control, out, true);
        EXPECT_TRUE(stopped) << "no run was seen to begin before it ended";
    }
}

// With the flag set before the run, every band stops after its first row: each worker polls the
// flag once a row. The bands are the rows split evenly into four bands a processor, or the
// whole image on one thread. The run says it was stopped, with or without a counter of the host.
TEST(HostAbi, AnAbortedRunStopsWithinARowOfEachBandAndSaysSo) {
    cpu_set_t set;
    // Counts the processors this thread may run on, which can be fewer than the machine has. The
    // expected number of bands below is derived from it.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    const int32_t processors = CPU_COUNT(&set);
    for (bool threads : {false, true}) {
        for (bool counter : {true, false}) {
            SCOPED_TRACE(std::string(threads ? "worker threads" : "one thread") +
                         (counter ? "" : ", no progress counter"));
            Image in(4000, 3000, 1), out(4000, 3000, 1);
            xml_node tree;
            AddPin(tree, u"InputImage0", in);
            AddPin(tree, u"OutputImage0", out);
            tree.XmlAddTag(u"Brightness").value = u"10";
            // A flag of the test's own for the runs without a counter, where RunControl is not
            // added to the tree and its fields stay out of play.
            int32_t kill = 1;
            RunControl control;
            control.kill = 1;
            if (counter) {
                control.AddTo(tree, threads);
            } else {
                AddAddress(tree, u"Velox!KillSignal", &kill);
                tree.XmlAddTag(u"Velox!Enabled").value = threads ? u"1" : u"0";
            }
            EXPECT_FALSE(plugin().ExecuteFilter(Marshalled(tree).get()));
            EXPECT_EQ(plugin().GetLastResult(), BCG_RESULT_STOPPED);
            // With a single processor the threaded run is expected to behave like the one-thread
            // run, as one band.
            const int32_t bands = threads && processors > 1 ? 4 * processors : 1;
            const int32_t rows = RowsBeforeStop(plugin().GetLastErrorMessage(), in.height);
            // RowsBeforeStop gives -1 for any other message, so this also checks the wording.
            EXPECT_GE(rows, 0) << plugin().GetLastErrorMessage();
            EXPECT_LE(rows, bands);
            if (counter) {
                EXPECT_EQ(control.progress, in.width * in.height);
                EXPECT_EQ(control.kill, 0);
            } else {
                EXPECT_EQ(kill, 0);
            }
            // Marks the first row of each band, i * height / bands rounded down. With 4 processors
            // there are 16 bands, and band 1 of 3000 rows starts at 3000 / 16 = 187. With one band
            // only row 0 is marked.
            std::vector<bool> expected(out.height, false);
            for (int32_t i = 0; i < bands; ++i)
                expected[static_cast<size_t>(i) * out.height / bands] = true;
            for (int32_t y = 0; y < out.height; ++y) {
                // The first byte stands for its row. The input is not filled here, and 10 is what
                // Brightness 10 makes of a zero byte, so a row that was not processed does not
                // show 10.
                const bool written = out.pixels[static_cast<size_t>(y) * out.stride] == 10;
                ASSERT_EQ(written, expected[y]) << "row " << y;
            }
        }
    }
}

// 70000 * 70000 is 4,900,000,000, beyond the 2,147,483,647 an int32_t can hold. The real image has
// a single pixel, so the refusal has to come before any pixel is read or written.
TEST(HostAbi, PixelCountBeyondInt32IsRefusedWithAMessage) {
    Image img(1, 1, 1);
    RunControl control;
    xml_node tree;
    for (const char16_t* name : {u"InputImage0", u"OutputImage0"}) {
        xml_node& pin = AddPin(tree, name, img);
        // Overwrites the true size that AddPin wrote; the pin's data address still points at the
        // one-pixel image.
        pin.XmlSetChildValueByName(u"Width", 70000);
        pin.XmlSetChildValueByName(u"Height", 70000);
    }
    control.AddTo(tree, true);
    EXPECT_FALSE(plugin().ExecuteFilter(Marshalled(tree).get()));
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "ExecuteFilter: an image of 70000 x 70000 pixels has more pixels than a 32-bit "
                 "count can hold");
    EXPECT_EQ(control.progress, -1);  // nothing of the host's was touched
    EXPECT_EQ(control.total, -1);
}

// ---- Completing settings -----------------------------------------------------------------------

TEST(HostAbi, SilentCreateCompletesTheTreeInTheDocumentedOrder) {
    Image in(20, 10, 3);
    xml_node tree;
    AddPin(tree, u"InputImage0", in);
    const auto result = Create(tree);
    ASSERT_TRUE(result);
    EXPECT_EQ(ChildNames(*result),
              (std::vector<std::u16string>{u"InputImage0", u"Brightness", u"Contrast", u"Gamma",
                                           u"Selector", u"OutputImage0", u"Velox!ExecutionSize"}));
    const std::u16string values[] = {u"", u"0", u"0", u"0", u"511", u"", u"1"};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(result->children[i]->value, values[i]);
    const xml_node& input = *result->children[0];
    const xml_node& output = *result->children[5];
    // Fatal, because the loop below reads the children of both pins by the same index.
    ASSERT_EQ(ChildNames(output), ChildNames(input));
    for (size_t i = 0; i < input.children.size(); ++i) {
        EXPECT_EQ(output.children[i]->value, input.children[i]->value);  // Data included
    }

    // A second call on its own result replaces the output pin with a fresh copy.
    const auto again = Create(*result);
    ASSERT_TRUE(again);
    // The old output pin is removed and the new one appended, so OutputImage0 moves behind
    // Velox!ExecutionSize, which keeps its place. Code that finds these nodes by position would
    // break on a second call.
    EXPECT_EQ(ChildNames(*again),
              (std::vector<std::u16string>{u"InputImage0", u"Brightness", u"Contrast", u"Gamma",
                                           u"Selector", u"Velox!ExecutionSize", u"OutputImage0"}));
}

// With Run_Local at 0 the output gets memory apart from the input, either the host's own or a new
// buffer. With 1, or without the tag, the output pin points at the input's pixels.
TEST(HostAbi, RunLocalDecidesWhereTheOutputImageLives) {
    Image in(20, 10, 3, 4), host_out(20, 10, 3, 4);
    // A null run_local leaves the tag out and a null out leaves the output pin out. The Width of 3
    // is deliberately wrong, so that a result of 20 proves the geometry was taken from the input
    // pin.
    auto tree_with = [&](const char16_t* run_local, Image* out) {
        auto tree = std::make_unique<xml_node>();
        if (run_local) tree->XmlAddTag(u"Run_Local").value = run_local;
        AddPin(*tree, u"InputImage0", in);
        if (out) AddPin(*tree, u"OutputImage0", *out).XmlSetChildValueByName(u"Width", 3);
        return tree;
    };
    const auto in_address = reinterpret_cast<intptr_t>(in.data());

    // A new buffer of Stride x Height bytes, writable to its last byte.
    for (Image* out : {static_cast<Image*>(nullptr), &in}) {
        // Two cases need a new buffer: no output pin at all, and an output pin that names the
        // input's own pixels.
        const auto result = Create(*tree_with(u"0", out));
        ASSERT_TRUE(result);
        const intptr_t data = DataOf(*result, u"OutputImage0");
        EXPECT_NE(data, in_address);
        // The stride is 20 * 3 + 4 = 64 bytes, so the buffer must hold 640. Filling it to the end
        // exposes a smaller allocation under a memory checker.
        std::memset(reinterpret_cast<void*>(data), 0xAB, 64 * 10);
        // The buffer created for the output belongs to the caller, who gives it back through
        // ReleaseBuffer with the address found in Data.
        plugin().ReleaseBuffer(data);
    }
    {  // The host's own distinct buffer is used, with the input pin's geometry.
        const auto result = Create(*tree_with(u"0", &host_out));
        ASSERT_TRUE(result);
        EXPECT_EQ(DataOf(*result, u"OutputImage0"), reinterpret_cast<intptr_t>(host_out.data()));
        EXPECT_EQ(result->XmlFindChild(u"OutputImage0")->XmlGetChildStringValueByName(u"Width"),
                  u"20");
        EXPECT_EQ(result->children[0]->name, u"Run_Local");
        EXPECT_EQ(result->children[0]->value, u"0");
    }
    for (const char16_t* run_local : {static_cast<const char16_t*>(nullptr), u"1"}) {
        // Working in place: the host's output buffer is replaced by the input's.
        const auto result = Create(*tree_with(run_local, &host_out));
        ASSERT_TRUE(result);
        EXPECT_EQ(DataOf(*result, u"OutputImage0"), in_address);
    }
}

// Changes one input pin step by step, so each case inherits the values of the one before unless it
// sets them again.
TEST(HostAbi, OutputAllocationRefusesEmptyAndOversizedImagesAndHandlesBottomUp) {
    Image in(20, 10, 3);
    xml_node tree;
    tree.XmlAddTag(u"Run_Local").value = u"0";
    // The reference points into tree, so every later edit through pin is seen by the next Create.
    xml_node& pin = AddPin(tree, u"InputImage0", in);

    pin.XmlSetChildValueByName(u"Stride", 0);
    EXPECT_EQ(Create(tree), nullptr);
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "CreateFilterSettings: InputImage0: Stride 0 is less than Width 20 × 3 bytes");

    // The stride now exceeds the 60 bytes a row needs, so the row check passes and the size check
    // is reached: 70000 * 70000 bytes is more than 32 bits can hold.
    pin.XmlSetChildValueByName(u"Stride", 70000);
    pin.XmlSetChildValueByName(u"Height", 70000);
    EXPECT_EQ(Create(tree), nullptr);
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "CreateFilterSettings: an output image of \"Stride\" 70000 x \"Height\" 70000 "
                 "bytes does not fit in a 32-bit size");

    // Bottom-up: "Data" is the last row of |Stride| x Height bytes, and goes back whole.
    pin.XmlSetChildValueByName(u"Stride", -60);
    // Height must be set back to 10, as the previous case left it at 70000.
    pin.XmlSetChildValueByName(u"Height", 10);
    const auto result = Create(tree);
    ASSERT_TRUE(result);
    // With a negative stride, row y starts 60 * y bytes below Data. The ten rows reach down to
    // row0 - 540 and fill the 600 bytes exactly.
    auto* row0 = reinterpret_cast<uint8_t*>(DataOf(*result, u"OutputImage0"));
    for (int y = 0; y < 10; ++y)
        std::memset(row0 - 60 * y, y, 60);
    // Release takes the address from Data, which lies 540 bytes into the block, not the lowest
    // address of the block.
    plugin().ReleaseBuffer(reinterpret_cast<intptr_t>(row0));
}

// A parameter the host placed ahead of the pin must keep both its position and its value, where a
// missing one would be appended with its default. The rest checks that failures return nothing and
// name their cause.
TEST(HostAbi, HostParametersAreKeptInPlaceAndFailuresExplained) {
    Image in(20, 10, 1);
    xml_node tree;
    tree.XmlAddTag(u"Brightness").value = u"12";
    AddPin(tree, u"InputImage0", in);
    const auto result = Create(tree);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->children[0]->name, u"Brightness");
    EXPECT_EQ(result->children[0]->value, u"12");
    EXPECT_STREQ(plugin().GetLastErrorMessage(), "");

    // A null tree is reported as an ordinary failure, with 0 as the result and a message.
    EXPECT_EQ(plugin().CreateFilterSettings(nullptr, true), 0);
    EXPECT_STREQ(plugin().GetLastErrorMessage(), "CreateFilterSettings: no settings tree");
    xml_node bad;
    AddPin(bad, u"InputImage0", in).XmlSetChildValueByName(u"Width", u"4.0", false);
    // Numbers are parsed strictly: "4.0" is refused for its decimal point although its value is
    // whole, and the message quotes both the name and the text.
    EXPECT_EQ(Create(bad), nullptr);
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "CreateFilterSettings: \"Width\": \"4.0\" is not a decimal integer");
    plugin().GetAPIVersion();  // a successful call leaves no message behind
    EXPECT_STREQ(plugin().GetLastErrorMessage(), "");
}

}  // namespace
}  // namespace FilterSpace
