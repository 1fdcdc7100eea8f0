// GIMP 2.10 driving the bridge in batch mode: one headless gimp-console session, on a private
// profile, opens each test image, calls plug-in-bcg-adjust through Script-Fu and saves PNGs;
// bcg adjusts the same files. The pixels must agree byte for byte.
#include <gtest/gtest.h>

#include <vips/vips.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/spawn.h"

namespace {

namespace fs = std::filesystem;

// One set-up does all the work: it fills the work folder with input pictures, turns the case
// tables into a single Script-Fu batch, runs GIMP on it once and then runs bcg with the same
// settings. The tests start no program; they compare the pictures and search the log that set-up
// left behind. File names built from a case's name join the two sides, as photo-gimp.png and
// photo-bcg.png, so names must differ across kCases and kDescribed. The folder is wiped at the
// start of a run and must hold nothing worth keeping.
const fs::path kWork = WORK_DIR;

// The field order is the order in which Arguments writes the values for the procedure and in which
// the tables' braces fill them, so a reordering has to reach all three.
struct Params {
    int brightness, contrast, gamma, selector;
};

// Script-Fu that changes the selection of the image held in `image` before the call.
constexpr const char* kWholeImage = "#t";
// Left 100, top 50, width 200 and height 150 cover x from 100 to 299 and y from 50 to 199. Two
// tests repeat these bounds as numbers and must change with them.
constexpr const char* kRectangle =
    "(gimp-image-select-rectangle image CHANNEL-OP-REPLACE 100 50 200 150)";
// The ellipse fills the box that starts at 150,100 and is 300 wide and 200 high, so its centre is
// 150 + 300 / 2, 100 + 200 / 2, or 300,200. The feathered test reads that very pixel as fully
// adjusted.
constexpr const char* kFeathered =
    "(begin (gimp-image-select-ellipse image CHANNEL-OP-REPLACE 150 100 300 200)"
    " (gimp-selection-feather image 60))";

struct Case {
    const char* name;
    const char* input;  // a file of kWork
    Params params;
    // BatchScript recognises the feathered case by comparing this pointer with kFeathered, so an
    // entry must use the constant itself and not a copy of its text.
    const char* selection;
};

// Selectors that switch single channels on catch red and blue taken the wrong way round. With
// selector 511 every colour channel gets one table, which the bridge applies through GIMP's curves
// procedure; the other selectors take the pixels to the plug-in and back.
const Case kCases[] = {
    {"photo", "coffee.png", {40, 30, -20, 511}, kWholeImage},
    {"photo_channels", "coffee.png", {-60, 90, 70, 256 | 16 | 1}, kWholeImage},
    {"astronaut", "astronaut.png", {255, -127, 100, 511}, kWholeImage},
    {"rgba", "coffee-alpha.png", {25, -40, 50, 64 | 32 | 4}, kWholeImage},
    {"grey", "coffee-grey.png", {-30, 60, -45, 511}, kWholeImage},
    {"grey_alpha", "coffee-grey-alpha.png", {70, 20, 30, 511}, kWholeImage},
    {"rectangle", "coffee.png", {80, 50, 0, 511}, kRectangle},
    {"feathered", "coffee.png", {-120, 100, 0, 511}, kFeathered},
};

// Scripts that must be refused, and the reason GIMP must print.
struct Refusal {
    // Printed in the log as "case " and the name. A test finds the first such text, so no name may
    // begin with the name of a later entry.
    const char* name;
    // Has to be a complete expression; "#t" stands where the image needs no preparation.
    const char* prepare;  // Script-Fu run on `image` first
    Params params;
    const char* message;
};

const Refusal kRefusals[] = {
    {"indexed",
     "(gimp-image-convert-indexed image CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 64 FALSE "
     "FALSE \"\")",
     {10, 0, 0, 511},
     "Indexed images cannot be adjusted: their pixels are palette entries."},
    {"precision",
     "(gimp-image-convert-precision image PRECISION-U16-GAMMA)",
     {10, 0, 0, 511},
     "Only 8-bit images can be adjusted; this one is 16-bit gamma integer."},
    {"range", "#t", {300, 0, 0, 511}, "brightness 300 is out of range (-255 to 255)"},
};

// Described filters found on BCGFILTER_PLUGIN_PATH, each a procedure of its own; bcg runs the
// same plug-in with the same settings.
struct DescribedCase {
    const char* name;
    const char* procedure;
    // These values go by position and cover all parameters, while bcg's settings go by name and
    // cover some of them. In the levels case the second group, 10 240 100, pairs with Black1=10
    // and White1=240. What bcg is not given must come out as the value written here, or the byte
    // comparison fails.
    const char* arguments;              // after run mode, image and drawable
    const char* plugin;                 // a file of EXAMPLES_DIR
    std::vector<std::string> settings;  // bcg's
    const char* selection;
};

const DescribedCase kDescribed[] = {
    {"levels",
     "plug-in-bcg-levels",
     "0 255 100 10 240 100 40 200 130 0 255 100",
     "liblevels.so",
     {"--set", "Black1=10", "--set", "White1=240", "--set", "Black2=40", "--set", "White2=200",
      "--set", "Midtones2=130"},
     kWholeImage},
    {"boxblur", "plug-in-bcg-boxblur", "5", "libboxblur.so", {"--set", "Radius=5"}, kRectangle},
};

// Holds 8-bit samples, row after row without padding, with the bands of a pixel side by side.
struct Pixels {
    int width = 0, height = 0, bands = 0;
    std::vector<uint8_t> bytes;

    // With a width of 300 and 3 bands, band 1 of pixel 2,1 is byte (1 * 300 + 2) * 3 + 1 = 907.
    // The cast comes before the multiplication so that the whole index is computed as size_t.
    // Nothing checks the range: callers keep x, y and band inside the picture.
    uint8_t At(int x, int y, int band) const {
        return bytes[(static_cast<size_t>(y) * width + x) * bands + band];
    }
};

// A file that cannot be read marks the test as failed but does not stop it: the caller gets an
// empty picture of size 0 by 0. Tests therefore compare sizes before they call At or walk two
// pictures together.
Pixels Load(const fs::path& path) {
    Pixels p;
    VipsImage* image =
        vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (!image) {
        ADD_FAILURE() << "cannot read " << path << ": " << vips_error_buffer();
        vips_error_clear();
        return p;
    }
    size_t size = 0;
    auto* data = static_cast<uint8_t*>(vips_image_write_to_memory(image, &size));
    // The vector copies the samples here, before g_free releases the buffer that libvips
    // allocated.
    p = {image->Xsize, image->Ysize, image->Bands, {data, data + size}};
    g_free(data);
    g_object_unref(image);
    return p;
}

void Save(const Pixels& p, const fs::path& path) {
    VipsImage* image = vips_image_new_from_memory_copy(p.bytes.data(), p.bytes.size(), p.width,
                                                       p.height, p.bands, VIPS_FORMAT_UCHAR);
    // Pixels from bare memory carry no colour meaning, so it is set from the band count: one or
    // two bands are grey, with or without alpha, and more are sRGB.
    image->Type = p.bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    // ASSERT_EQ returns from the function it stands in, which is why Save returns void. The caller
    // carries on after a failure.
    ASSERT_EQ(vips_image_write_to_file(image, path.c_str(), nullptr), 0) << vips_error_buffer();
    g_object_unref(image);
}

// The photograph with its bands rebuilt: grey as the mean of red, green and blue; alpha a
// diagonal ramp through every value, fully transparent pixels included.
Pixels Derived(const Pixels& rgb, bool grey, bool alpha) {
    Pixels p{rgb.width, rgb.height, (grey ? 1 : 3) + (alpha ? 1 : 0), {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The integer division rounds down: 200, 100 and 50 add up to 350 and give 116.
            if (grey)
                p.bytes.push_back(static_cast<uint8_t>(
                    (rgb.At(x, y, 0) + rgb.At(x, y, 1) + rgb.At(x, y, 2)) / 3));
            else
                for (int b = 0; b < 3; ++b)
                    p.bytes.push_back(rgb.At(x, y, b));
            // The remainder wraps the ramp: pixel 10,130 gets (10 + 260) % 256 = 14. Pixel 0,0
            // gets 0.
            if (alpha) p.bytes.push_back(static_cast<uint8_t>((x + 2 * y) % 256));
        }
    return p;
}

// A file that cannot be opened gives an empty string and no error, so a search in a log that was
// never written simply finds nothing.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program with its output in log and returns its exit status; a program still running
// after the time limit is killed and fails the test.
int RunProgram(std::vector<std::string> args, const fs::path& log,
               std::vector<std::string> env = {},
               std::chrono::seconds limit = std::chrono::seconds(180)) {
    const FilterSpace::test::SpawnArrays spawn(args, env);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // With an empty standard input, a program that asks for input meets end of file instead of
    // waiting at the terminal.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added. Standard output must already point at the log
    // when it is duplicated, or error messages would go to the test's own output.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must be the path of the program.
    const int spawned =
        posix_spawn(&pid, spawn.argv[0], &files, nullptr, spawn.argv.data(), spawn.envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << args[0];
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int raw = 0;
    // With WNOHANG, waitpid answers 0 while the child is still running. The loop asks about every
    // 50 ms, which leaves room to check the deadline in between.
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // A killed child stays a zombie until it is waited for. This wait may block, but
            // SIGKILL cannot be ignored, so it is short.
            waitpid(pid, &raw, 0);
            ADD_FAILURE() << args[0] << " did not finish within " << limit.count() << " s";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A death by signal is reported as a shell would: signal 11 gives 139, which cannot be
    // mistaken for success.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// For the photo case this gives "40 30 -20 511", the values that follow run mode, image and
// drawable in the call.
std::string Arguments(const Params& p) {
    return std::to_string(p.brightness) + " " + std::to_string(p.contrast) + " " +
           std::to_string(p.gamma) + " " + std::to_string(p.selector);
}

// Makes a Script-Fu string literal without escaping anything, so the path may hold neither a
// double quote nor a backslash.
std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// Each case saves <name>-gimp.png; each refusal prints its name before the call so that GIMP's
// message can be found after it.
std::string BatchScript() {
    // Procedures called from Script-Fu return a list even for a single value, hence the car around
    // each call in these helpers.
    std::string s =
        "(define (bcg-load file) (car (gimp-file-load RUN-NONINTERACTIVE file file)))\n"
        "(define (bcg-layer image) (car (gimp-image-get-active-drawable image)))\n";
    for (const Case& c : kCases) {
        const fs::path out = kWork / (std::string(c.name) + "-gimp.png");
        // The selection's values, kept beside the result, as a grey picture.
        const fs::path selection = kWork / (std::string(c.name) + "-selection.png");
        // The selection is saved before the adjustment, so the picture holds the very values the
        // blend will use. Saving it adds a channel to the image, which becomes the active
        // drawable. The channel is removed and the first layer made active again, or bcg-layer
        // would hand the wrong drawable to the plug-in.
        const std::string keepSelection =
            "\n  (let ((kept (car (gimp-selection-save image))))"
            " (file-png-save2 RUN-NONINTERACTIVE image kept " +
            Quoted(selection) + " " + Quoted(selection) +
            " 0 1 0 0 0 0 0 0 0) (gimp-image-remove-channel image kept)"
            " (gimp-image-set-active-layer image (aref (cadr (gimp-image-get-layers image)) 0)))";
        // Each case loads its picture afresh and deletes it at the end, so no selection or
        // adjustment carries over to the next. The final 1 of file-png-save2 keeps the colours of
        // fully transparent pixels, which the byte comparison of the alpha cases needs.
        s += "(let* ((image (bcg-load " + Quoted(kWork / c.input) + ")))\n  " + c.selection +
             (c.selection == kFeathered ? keepSelection : "") +
             "\n  (plug-in-bcg-adjust RUN-NONINTERACTIVE image (bcg-layer image) " +
             Arguments(c.params) + ")\n  (file-png-save2 RUN-NONINTERACTIVE image (bcg-layer " +
             "image) " + Quoted(out) + " " + Quoted(out) + " 0 1 0 0 0 0 0 0 1)\n" +
             "  (gimp-image-delete image))\n";
    }
    for (const DescribedCase& c : kDescribed) {
        const fs::path out = kWork / (std::string(c.name) + "-gimp.png");
        s += "(let* ((image (bcg-load " + Quoted(kWork / "coffee.png") + ")))\n  " + c.selection +
             "\n  (" + c.procedure + " RUN-NONINTERACTIVE image (bcg-layer image) " + c.arguments +
             ")\n  (file-png-save2 RUN-NONINTERACTIVE image (bcg-layer image) " + Quoted(out) +
             " " + Quoted(out) + " 0 1 0 0 0 0 0 0 1)\n  (gimp-image-delete image))\n";
    }
    // Black0 gets 300, above its limit of 254. The catch keeps the expected error from ending the
    // whole batch, and "case end" marks where the search for its message must stop.
    s += "(let* ((image (bcg-load " + Quoted(kWork / "coffee.png") + ")))\n" +
         "  (gimp-message \"case described range\")\n  (catch #f (plug-in-bcg-levels " +
         "RUN-NONINTERACTIVE image (bcg-layer image) 300 255 100 0 255 100 0 255 100 0 255 100))" +
         "\n  (gimp-message \"case end\")\n  (gimp-image-delete image))\n";
    // The preparation runs before the name is printed, so anything it writes to the log falls
    // outside the part searched for the refusal.
    for (const Refusal& r : kRefusals)
        s += "(let* ((image (bcg-load " + Quoted(kWork / "coffee.png") + ")))\n  " + r.prepare +
             "\n  (gimp-message \"case " + r.name + "\")\n  (catch #f (plug-in-bcg-adjust " +
             "RUN-NONINTERACTIVE image (bcg-layer image) " + Arguments(r.params) + "))\n" +
             "  (gimp-image-delete image))\n";
    return s;
}

class GimpBatch : public ::testing::Test {
protected:
    // Runs once for all tests of the suite, since a GIMP session is slow. A failed ASSERT returns
    // from here at once and leaves gimpStatus_ at -1.
    static void SetUpTestSuite() {
        ASSERT_EQ(VIPS_INIT("gimp_bridge_test"), 0);
        // Without this, a picture from an earlier run could pass for the result of a program that
        // wrote none.
        fs::remove_all(kWork);
        fs::create_directories(kWork);
        const Pixels coffee = Load(fs::path(SAMPLE_DIR) / "coffee.png");
        fs::copy_file(fs::path(SAMPLE_DIR) / "coffee.png", kWork / "coffee.png");
        fs::copy_file(fs::path(SAMPLE_DIR) / "astronaut.png", kWork / "astronaut.png");
        Save(Derived(coffee, false, true), kWork / "coffee-alpha.png");
        Save(Derived(coffee, true, false), kWork / "coffee-grey.png");
        Save(Derived(coffee, true, true), kWork / "coffee-grey-alpha.png");

        // The bridge goes where make install-gimp puts it, in a plug-in folder of its own.
        const fs::path plugins = kWork / "plug-ins";
        ASSERT_EQ(RunProgram({CMAKE_EXE, "--install", BUILD_DIR, "--component", "gimp", "--prefix",
                              plugins.string()},
                             kWork / "install.log"),
                  0)
            << Slurp(kWork / "install.log");
        // GIMP makes a fresh profile in the private folder and reads no gimprc of the machine's
        // user; its plug-in path adds the bridge's folder to its own plug-ins.
        std::ofstream(kWork / "gimprc")
            << "(plug-in-path \"${gimp_dir}/plug-ins:"
            << "${gimp_plug_in_dir}/plug-ins:" << plugins.string() << "\")\n";
        // The stream is a temporary, destroyed at the end of the statement, so the script is
        // flushed and closed before GIMP reads it. The same holds for the gimprc above.
        std::ofstream(kWork / "batch.scm") << BatchScript();
        // The batch commands run in the order given, so the quit has to come last; without it the
        // session would stay open until RunProgram's time limit kills it.
        gimpStatus_ =
            RunProgram({GIMP_CONSOLE, "-i", "-n", "-f", "--gimprc=" + (kWork / "gimprc").string(),
                        "-b", "(load " + Quoted(kWork / "batch.scm") + ")", "-b", "(gimp-quit 0)"},
                       kWork / "gimp.log",
                       {"GIMP2_DIRECTORY=" + (kWork / "profile").string(), "HOME=" + kWork.string(),
                        "XDG_CONFIG_HOME=" + kWork.string(),
                        std::string("BCGFILTER_PLUGIN_PATH=") + EXAMPLES_DIR});
        gimpLog_ = Slurp(kWork / "gimp.log");
        RunBcgOnDescribed();
        // bcg gets no selection and adjusts the whole picture, also for the rectangle and
        // feathered cases; their tests combine its result with the original. A run that fails
        // leaves no picture, which shows when Result tries to load it.
        for (const Case& c : kCases)
            RunProgram(
                {BCG_EXE, "--quiet", (kWork / c.input).string(),
                 (kWork / (std::string(c.name) + "-bcg.png")).string(), "--brightness",
                 std::to_string(c.params.brightness), "--contrast",
                 std::to_string(c.params.contrast), "--gamma", std::to_string(c.params.gamma),
                 "--selector", std::to_string(c.params.selector)},
                kWork / (std::string(c.name) + "-bcg.log"));
    }

    static void RunBcgOnDescribed() {
        for (const DescribedCase& c : kDescribed) {
            std::vector<std::string> args{BCG_EXE,
                                          "--quiet",
                                          (kWork / "coffee.png").string(),
                                          (kWork / (std::string(c.name) + "-bcg.png")).string(),
                                          "--plugin",
                                          (fs::path(EXAMPLES_DIR) / c.plugin).string()};
            args.insert(args.end(), c.settings.begin(), c.settings.end());
            RunProgram(args, kWork / (std::string(c.name) + "-bcg.log"));
        }
    }

    // The second part of the name is "gimp", "bcg" or, for the feathered case, "selection".
    static Pixels Result(const char* name, const char* who) {
        return Load(kWork / (std::string(name) + "-" + who + ".png"));
    }

    // The name must be in kCases: the iterator is dereferenced without a check for the end.
    static const Case& Find(std::string_view name) {
        return *std::find_if(std::begin(kCases), std::end(kCases),
                             [&](const Case& c) { return c.name == name; });
    }

    // Static because the static set-up fills it before the first test runs. -1 is no exit status
    // of a finished program, so a session that never ran cannot look successful.
    static inline int gimpStatus_ = -1;
    static inline std::string gimpLog_;
};

TEST_F(GimpBatch, SessionEndsCleanly) {
    EXPECT_EQ(gimpStatus_, 0) << gimpLog_;
    // The zero status can come from gimp-quit alone, so the log must also report a batch command
    // that succeeded.
    EXPECT_NE(gimpLog_.find("batch command executed successfully"), std::string::npos) << gimpLog_;
}

TEST_F(GimpBatch, WholeImagesEqualBcgByteForByte) {
    for (const char* name :
         {"photo", "photo_channels", "astronaut", "rgba", "grey", "grey_alpha"}) {
        SCOPED_TRACE(name);
        const Pixels gimp = Result(name, "gimp");
        const Pixels bcg = Result(name, "bcg");
        const Pixels original = Load(kWork / Find(name).input);
        // The plug-in must keep the layer's format: a grey picture with alpha comes back with 2
        // bands, not 4.
        ASSERT_EQ(gimp.bands, original.bands);
        ASSERT_EQ(gimp.width, bcg.width);
        ASSERT_EQ(gimp.height, bcg.height);
        ASSERT_EQ(gimp.bands, bcg.bands);
        // Guards against an empty success, in which both programs leave the picture as it was and
        // so agree.
        EXPECT_NE(gimp.bytes, original.bytes);
        // std::mismatch with three iterators reads as many bytes from bcg's picture as GIMP's has;
        // the size checks above make that range valid.
        const auto diff = std::mismatch(gimp.bytes.begin(), gimp.bytes.end(), bcg.bytes.begin());
        // The message is evaluated only on failure, so diff.first is not dereferenced when it is
        // the end.
        EXPECT_TRUE(diff.first == gimp.bytes.end())
            << "first difference at byte " << (diff.first - gimp.bytes.begin()) << ": GIMP "
            << int(*diff.first) << ", bcg " << int(*diff.second);
    }
}

TEST_F(GimpBatch, RectangleAdjustsInsideOnly) {
    const Pixels gimp = Result("rectangle", "gimp");
    const Pixels bcg = Result("rectangle", "bcg");
    const Pixels original = Load(kWork / "coffee.png");
    ASSERT_EQ(gimp.bytes.size(), original.bytes.size());
    int wrong = 0;
    for (int y = 0; y < gimp.height; ++y)
        for (int x = 0; x < gimp.width; ++x) {
            // The upper bounds are exclusive: 100 + 200 = 300 and 50 + 150 = 200.
            const bool inside = x >= 100 && x < 300 && y >= 50 && y < 200;
            const Pixels& expected = inside ? bcg : original;
            // The && order matters: wrong rises for each differing byte, but only the first five
            // are printed, so a broken result does not flood the log.
            for (int b = 0; b < 3; ++b)
                if (gimp.At(x, y, b) != expected.At(x, y, b) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " band " << b << ": "
                                  << int(gimp.At(x, y, b)) << ", expected "
                                  << int(expected.At(x, y, b))
                                  << (inside ? " (bcg)" : " (original)");
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GimpBatch, FeatheredSelectionBlendsBetweenOriginalAndAdjusted) {
    const Pixels gimp = Result("feathered", "gimp");
    const Pixels full = Result("feathered", "bcg");
    const Pixels original = Load(kWork / "coffee.png");
    ASSERT_EQ(gimp.bytes.size(), original.bytes.size());
    // Each byte is the original and the adjustment blended by the selection's value m, as
    // bcg blends a grey mask: original + (adjusted - original) * m / 255, to the nearest.
    const Pixels selection = Result("feathered", "selection");
    ASSERT_EQ(selection.width, gimp.width);
    int wrong = 0;
    for (int y = 0; y < gimp.height; ++y)
        for (int x = 0; x < gimp.width; ++x)
            for (int b = 0; b < 3; ++b) {
                const int v = original.At(x, y, b), a = full.At(x, y, b), m = selection.At(x, y, 0);
                // For v 100, a 200 and m 128 this is 100 + 12800 / 255.0 = 150.2, so 150. For v
                // 200 and a 100 it is 149.8, again 150. Dividing by 255.0 keeps the fraction that
                // lround needs; an integer division would cut it off.
                const int want = static_cast<int>(std::lround(v + (a - v) * m / 255.0));
                if (gimp.At(x, y, b) != want && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " band " << b << ": "
                                  << int(gimp.At(x, y, b)) << ", expected " << want << " (m " << m
                                  << ")";
            }
    EXPECT_EQ(wrong, 0);
    size_t outside = 0, between = 0, adjusted = 0;
    for (size_t i = 0; i < gimp.bytes.size(); ++i) {
        const uint8_t lo = std::min(original.bytes[i], full.bytes[i]);
        const uint8_t hi = std::max(original.bytes[i], full.bytes[i]);
        ASSERT_TRUE(gimp.bytes[i] >= lo && gimp.bytes[i] <= hi)
            << "byte " << i << ": " << int(gimp.bytes[i]) << " is not between the original "
            << int(original.bytes[i]) << " and the adjustment " << int(full.bytes[i]);
        // Where the adjustment leaves a byte unchanged, the result cannot tell which side it came
        // from, so the byte is not counted.
        if (lo == hi) continue;
        if (gimp.bytes[i] == original.bytes[i])
            ++outside;
        else if (gimp.bytes[i] == full.bytes[i])
            ++adjusted;
        else
            ++between;
    }
    // The corners stay, the middle of the ellipse takes the adjustment, the feather blends.
    EXPECT_GT(outside, 0u);
    EXPECT_GT(adjusted, 0u);
    // More than one byte in twenty must be a true blend. In a picture of 600 by 400 with 3 bands
    // that is more than 36000 of 720000, so a hard-edged selection does not pass.
    EXPECT_GT(between, gimp.bytes.size() / 20);
    EXPECT_EQ(gimp.At(0, 0, 0), original.At(0, 0, 0));
    EXPECT_EQ(gimp.At(300, 200, 0), full.At(300, 200, 0));
}

// A point filter over the whole image, and a neighbourhood filter inside a rectangle, whose
// edge pixels see their true neighbours beyond it: bcg's pixels inside, the original outside.
TEST_F(GimpBatch, DescribedFiltersAreProceduresOfTheirOwn) {
    const Pixels original = Load(kWork / "coffee.png");
    const Pixels levels = Result("levels", "gimp");
    EXPECT_NE(levels.bytes, original.bytes);
    // Compares the vectors whole, so a difference in length fails as well.
    EXPECT_EQ(levels.bytes, Result("levels", "bcg").bytes);
    const Pixels blur = Result("boxblur", "gimp");
    const Pixels bcg = Result("boxblur", "bcg");
    ASSERT_EQ(blur.bytes.size(), original.bytes.size());
    int wrong = 0;
    for (int y = 0; y < blur.height; ++y)
        for (int x = 0; x < blur.width; ++x) {
            const bool inside = x >= 100 && x < 300 && y >= 50 && y < 200;
            const Pixels& expected = inside ? bcg : original;
            for (int b = 0; b < 3; ++b)
                if (blur.At(x, y, b) != expected.At(x, y, b) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " band " << b;
        }
    EXPECT_EQ(wrong, 0);
    const size_t at = gimpLog_.find("case described range");
    ASSERT_NE(at, std::string::npos) << gimpLog_;
    const size_t message = gimpLog_.find("\"Black0\" 300 is outside 0..254", at);
    // A message that was not found is npos, the largest value, and fails this comparison too. One
    // that is printed after "case end" belongs to something else and does not count.
    EXPECT_LT(message, gimpLog_.find("case end", at)) << gimpLog_.substr(at);
}

TEST_F(GimpBatch, RefusalsReachGimpsMessages) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        const size_t at = gimpLog_.find(std::string("case ") + r.name);
        ASSERT_NE(at, std::string::npos) << gimpLog_;
        const size_t message = gimpLog_.find(r.message, at);
        EXPECT_NE(message, std::string::npos) << gimpLog_.substr(at);
        // Starting at + 1 skips the case's own marker. After the last refusal there is no further
        // marker, so the search gives npos and any message found is in range.
        EXPECT_LT(message, gimpLog_.find("case ", at + 1)) << gimpLog_.substr(at);
    }
}

}  // namespace
