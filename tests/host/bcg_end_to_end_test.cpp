// Runs the built bcg as a user would, on images made here with libvips, and checks its files,
// metadata, messages and exit statuses against an independent computation of the filter's
// tables.
#include <gtest/gtest.h>

#include <vips/vips.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "support/child_processes.h"
#include "support/reference_tone.h"
#include "support/spawn.h"

namespace {

namespace fs = std::filesystem;
using Table = std::array<uint8_t, 256>;

struct Outcome {
    // Every run that is waited for replaces the -1. An exit status fits in 0 to 255, so -1 cannot
    // be mistaken for one.
    int status = -1;  // exit status, or 128 + signal when killed
    std::string out;
    std::string err;
};

// A file that is missing or cannot be opened gives the same empty string as an empty file. Tests
// that compare with "" therefore do not prove that the file exists. Binary mode keeps every byte,
// so the result also serves to compare images byte for byte.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A running bcg; its standard output and error go to files of the test's folder.
class Process {
public:
    // Spawns exe at once, and the object then stands for that one child. Files rather than pipes
    // take the output, so the child can print any amount while nobody reads. Two processes started
    // in the same dir share those two files and the later one truncates them. So read an outcome
    // before starting the next run there, or give the other process a folder of its own, as Tag
    // does.
    Process(const fs::path& dir, std::vector<std::string> args, std::vector<std::string> env = {},
            const std::string& exe = BCG_EXE)
        : dir_(dir) {
        // The program's own path becomes argv[0], so callers pass just the arguments a user would
        // type after the command name.
        args.insert(args.begin(), exe);
        // spawn must stay alive until posix_spawn has returned, because the argv and envp pointers
        // passed below point into it.
        const FilterSpace::test::SpawnArrays spawn(args, env);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (dir / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, (dir / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawn does not search PATH, so exe has to be a path that can be opened as it
        // stands. The check is EXPECT because the ASSERT macros contain a return statement that a
        // constructor cannot hold.
        EXPECT_EQ(
            posix_spawn(&pid_, exe.c_str(), &files, nullptr, spawn.argv.data(), spawn.envp.data()),
            0);
        posix_spawn_file_actions_destroy(&files);
    }

    // Signals are sent to this number, so use it just while the child has not been collected.
    // After Wait, or after Running has answered false, the system may give the number to another
    // process.
    pid_t Pid() const { return pid_; }

    // Blocks for as long as the child runs. The two captures are read after waitpid returns, when
    // the child has written all it will write. Call it once per process, since waitpid collects a
    // child a single time.
    Outcome Wait() {
        int raw = 0;
        waitpid(pid_, &raw, 0);
        Outcome o;
        // A normal exit and a death by signal are folded into one number as a shell does it: exit
        // status 2 gives 2, while a child killed by SIGKILL (9) gives 128 + 9 = 137. An exit with
        // status 130 and a death by SIGINT (2) look the same here.
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        o.out = Slurp(dir_ / "stdout");
        o.err = Slurp(dir_ / "stderr");
        return o;
    }

    // With WNOHANG, waitpid gives 0 while the child is alive. When the child has ended, this very
    // call collects it and drops its status, so after a false answer neither Wait nor WaitAtMost
    // can fetch it. The tests therefore assert that Running is true before they send a signal and
    // wait.
    bool Running() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

    // The outcome within `limit`; a run that takes longer is killed and fails the test.
    Outcome WaitAtMost(std::chrono::milliseconds limit) {
        // The steady clock is used because a change of the system time during the run cannot move
        // this deadline.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int raw = 0;
        // The call that first returns something other than 0 has also collected the child and
        // filled raw, so no second wait follows on this path.
        while (waitpid(pid_, &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "bcg still ran after " << limit.count() << " ms";
                // After the kill a blocking waitpid is needed to collect the child, so that no
                // zombie stays behind and raw holds its end. The outcome then has status 128 + 9 =
                // 137, and a caller's check of the status fails along with the time limit.
                kill(pid_, SIGKILL);
                waitpid(pid_, &raw, 0);
                break;
            }
            // The pause keeps the polling from using a whole core, at the price of seeing the end
            // of the run up to about 2 ms late.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Outcome o;
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        o.out = Slurp(dir_ / "stdout");
        o.err = Slurp(dir_ / "stderr");
        return o;
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
};

// The filter's three tables for one byte position, composed brightness, contrast, gamma.
Table Expected(int b, int c, int g) {
    Table t{};
    // i is an int because a uint8_t would wrap from 255 to 0 and never reach 256. Each of the 256
    // entries passes through the three reference functions from the inside out, so contrast sees
    // the result of brightness, and gamma the result of both.
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(FilterSpace::test::GammaEntry(
            g, FilterSpace::test::ContrastEntry(c, FilterSpace::test::BrightnessEntry(b, i))));
    return t;
}

// Tables of the red, green and blue channels under a selector (grey takes the blue one).
struct Tables {
    // TablesFor fills these by position, so their order here must stay red, green, blue.
    Table red, green, blue;
};

// The selector is nine bits in three groups: 1, 2, 4 switch gamma for blue, green, red; 8, 16, 32
// do the same for contrast; and 64, 128, 256 for brightness. 511 switches everything on. For
// example, 292 = 256 + 32 + 4 adjusts red by all three parameters and leaves green and blue with
// the tables of three zeros.
Tables TablesFor(int b, int c, int g, int selector) {
    const auto table = [&](int shift) {  // blue 0, green 1, red 2
        const auto on = [&](int bit) { return (selector & (bit << shift)) != 0; };
        // A cleared bit turns its parameter into 0 for this channel. With selector 319 = 256 + 63
        // the brightness bits of blue (64) and green (128) are off, so those two channels get
        // brightness 0 while their contrast and gamma stay.
        return Expected(on(64) ? b : 0, on(8) ? c : 0, on(1) ? g : 0);
    };
    return {table(2), table(1), table(0)};
}

// An image's samples as libvips reads them: rows of width * bands bytes (or 16-bit words).
struct Pixels {
    int width = 0, height = 0, bands = 0;
    VipsBandFormat format = VIPS_FORMAT_UCHAR;
    // For 16-bit images two bytes in machine order make one sample, so this holds twice as many
    // bytes as there are samples.
    std::vector<uint8_t> bytes;

    int At(int x, int y, int band) const {
        // Samples lie pixel by pixel with their bands side by side. In an image 61 wide with 3
        // bands, band 1 of pixel (2, 1) is sample (1 * 61 + 2) * 3 + 1 = 190. The index counts
        // samples, not bytes, which is why the 16-bit branch changes the pointer type before
        // indexing. The cast to size_t comes first so that the product is not computed in int. No
        // range is checked here.
        const size_t i = (static_cast<size_t>(y) * width + x) * bands + band;
        if (format == VIPS_FORMAT_USHORT) return reinterpret_cast<const uint16_t*>(bytes.data())[i];
        return bytes[i];
    }
};

struct ImageUnref {
    // unique_ptr does not call its deleter on a null pointer, so an Image made from a failed load
    // needs no special care.
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, ImageUnref>;

// A w x h pattern of 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA) bands of 8 bits, or of
// 16 bits when wide.
Image Pattern(int bands, int w = 61, int h = 37, bool wide = false) {
    // Samples are built as 16-bit words for both depths. In the 8-bit case each value is at most
    // 255, so the narrowing copy made below loses nothing; in the wide case that copy is made but
    // not used.
    std::vector<uint16_t> samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int b = 0; b < bands; ++b) {
                // Each band has its own slopes and offset, so swapped or shifted channels show up
                // as wrong values. Band 0 is 13x + y, band 1 is 10x + 6y + 40, band 2 is 7x + 11y
                // + 80, and band 3 is 4x + 16y + 120. The mask wraps the sum into 0 to 255: band 0
                // at (20, 5) is 265, which becomes 9.
                const int v = (x * (13 - 3 * b) + y * (1 + 5 * b) + 40 * b) & 255;
                // In a wide image the 8-bit value is the high byte, and the low byte depends on x.
                // At (20, 5) band 0 gives 9 * 256 + 228 = 2532. Its high byte is 9, while rounding
                // 2532 / 256 would give 10, so the pattern tells taking the high byte from
                // rounding. The largest possible sample is 255 * 256 + 255 = 65535.
                samples.push_back(static_cast<uint16_t>(wide ? v * 256 + ((x * 37) & 255) : v));
            }
    std::vector<uint8_t> narrow(samples.begin(), samples.end());
    const void* data = wide ? static_cast<const void*>(samples.data()) : narrow.data();
    const size_t size = samples.size() * (wide ? 2 : 1);
    // The copying constructor is needed because samples and narrow end with this function, while
    // the returned image lives on.
    Image image(vips_image_new_from_memory_copy(data, size, w, h, bands,
                                                wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR));
    const bool grey = bands <= 2;
    // Raw memory does not say what its samples mean. The interpretation tells libvips whether they
    // are grey or colour, and with 2 or 4 bands the last one is then alpha.
    image->Type = wide ? (grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16)
                       : (grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
    return image;
}

// Decodes the whole file through libvips. A file that cannot be opened fails the test and gives an
// empty Pixels with 0 bands, which the band check in ExpectAdjusted stops at before any sample is
// indexed.
Pixels Read(const fs::path& path) {
    Pixels p;
    Image image(vips_image_new_from_file(path.c_str(), nullptr));
    if (!image) {
        ADD_FAILURE() << path << ": " << vips_error_buffer();
        // libvips appends to one error buffer, so without this the text of this failure would show
        // up again in the message of a later one.
        vips_error_clear();
        return p;
    }
    p = {image->Xsize, image->Ysize, image->Bands, image->BandFmt, {}};
    size_t size = 0;
    // The buffer is allocated for the caller and has to go back through g_free. Its bytes are
    // copied into the vector first.
    void* data = vips_image_write_to_memory(image.get(), &size);
    p.bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    g_free(data);
    return p;
}

// Compares every pixel of out with in through the tables, where selected says so; the alpha
// band must be equal. turn maps an output position to the input's (for turned pictures).
void ExpectAdjusted(const Pixels& in, const Pixels& out, const Tables& t,
                    const std::function<bool(int, int)>& selected = {},
                    const std::function<std::pair<int, int>(int, int)>& turn = {}) {
    // These are ASSERT checks because the loops below index both images by the same numbers. On a
    // mismatch the function returns, but the calling test goes on.
    ASSERT_EQ(in.bands, out.bands);
    // The area is compared, not width and height, since a turned picture swaps them: 64 x 40 and
    // 40 x 64 both have 2560 pixels.
    ASSERT_EQ(in.width * in.height, out.width * out.height);
    const bool grey = in.bands <= 2;
    // Indexed by band number. A grey image has one colour band, and it takes the blue table. Alpha
    // never uses this array, because the colour test below runs first, so band 3 of an RGBA image
    // does not read past its end.
    const Table* tables[] = {grey ? &t.blue : &t.red, &t.green, &t.blue};
    // Five reported differences are enough to see a pattern. The loops stop there, so a wholly
    // wrong image does not flood the log.
    int mismatches = 0;
    for (int y = 0; y < out.height && mismatches < 5; ++y) {
        for (int x = 0; x < out.width && mismatches < 5; ++x) {
            // An empty turn means that both pictures have the same layout. Otherwise (x, y) walks
            // over the output and (ix, iy) is the matching place in the input.
            const auto [ix, iy] = turn ? turn(x, y) : std::pair{x, y};
            // The selection is asked about the input position, so a mask is described in the
            // coordinates of the picture before any turn.
            const bool on = !selected || selected(ix, iy);
            for (int b = 0; b < out.bands; ++b) {
                const int v = in.At(ix, iy, b);
                const bool colour = b < (grey ? 1 : 3);
                const int want = on && colour ? (*tables[b])[v] : v;
                // The loop conditions are tested once per pixel, but one pixel can add up to four
                // mismatches. The second limit here keeps the messages at five.
                if (out.At(x, y, b) != want && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " band " << b << " is "
                                  << out.At(x, y, b) << ", expected " << want;
            }
        }
    }
}

// Gives a header field in the text form of libvips. A file that cannot be opened and a field that
// is missing both give "(none)", so a test for "(none)" should go with a check that the run
// succeeded.
std::string Field(const fs::path& path, const char* name) {
    Image image(vips_image_new_from_file(path.c_str(), nullptr));
    char* text = nullptr;
    // The null test comes first, so the lookup is never made on an image that failed to open. It
    // returns nonzero for a field the image does not have, and that is an expected answer here,
    // not a test failure.
    if (!image || vips_image_get_as_string(image.get(), name, &text)) {
        vips_error_clear();
        return "(none)";
    }
    std::string value = text;
    g_free(text);
    return value;
}

// Like Field, but for binary metadata, byte for byte. Field would give a text form of such a
// value, which is no use for comparing XMP or ICC blocks exactly.
std::string Blob(const fs::path& path, const char* name) {
    Image image(vips_image_new_from_file(path.c_str(), nullptr));
    const void* data = nullptr;
    size_t size = 0;
    if (!image || vips_image_get_blob(image.get(), name, &data, &size)) {
        vips_error_clear();
        return "(none)";
    }
    // The pointer from vips_image_get_blob belongs to the image. The string copies the bytes
    // before image is released at the end of this function, and it takes an explicit size because
    // a blob may contain zero bytes.
    return std::string(static_cast<const char*>(data), size);
}

// Counts the direct entries of dir, with subfolders and dot files as one each. In a test's folder
// the count includes "stdout" and "stderr" once a run has started there.
size_t FileCount(const fs::path& dir) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

class BcgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs once for the whole suite, before any test makes an image.
        ASSERT_EQ(VIPS_INIT("bcg_end_to_end_test"), 0);
        // libvips keeps results of recent operations under their arguments, the file name among
        // them. With the cache on, reading a path again after bcg rewrote it could give the old
        // pixels, and checks such as those of in-place runs would compare the wrong picture.
        vips_cache_set_max(0);  // files are rewritten under the same names
    }

    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal. Each test thus has a folder of its own, and the tests can use
        // the same file names.
        char name[] = "/tmp/bcg-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    // Removes everything below the folder. A file system mounted there by a test has to be
    // unmounted first, because a mount point cannot be removed.
    void TearDown() override { fs::remove_all(dir_); }

    // Writes image as dir/name; options go to the saver ("name[Q=90]" style).
    fs::path Save(VipsImage* image, const std::string& name, const std::string& options = "") {
        // The returned path leaves the options out, so it names the file as it is on disk. The
        // name may contain a subfolder, which must exist already.
        const fs::path path = dir_ / name;
        EXPECT_EQ(vips_image_write_to_file(image, (path.string() + options).c_str(), nullptr), 0)
            << vips_error_buffer();
        return path;
    }
    fs::path Save(const Image& image, const std::string& name, const std::string& options = "") {
        return Save(image.get(), name, options);
    }
    fs::path WriteFile(const std::string& name, const std::string& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller hands the path to bcg. The text goes in unchanged, zero bytes included.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    Outcome Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        // The plug-in option is appended after the test's own arguments. Tests that need another
        // plug-in, or none, start a Process themselves.
        args.push_back("--plugin=" BCG_PLUGIN);
        return Process(dir_, std::move(args), std::move(env)).Wait();
    }
    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

TEST_F(BcgTest, OutputEqualsTheTablesInEveryLosslessFormat) {
    const struct {
        int bands;
        const char* input;
        const char* output;
        std::vector<std::string> options;
        // The expected values are given apart from the command line, so the parsing of the options
        // is tested too. The row with "b=rg,g=b" has brightness on red and green (256 + 128),
        // gamma on blue (1) and contrast, which is not mentioned, on all three (56). Selector 64
        // is the brightness bit of blue, which is the one a grey image listens to.
        std::array<int, 4> params;  // brightness, contrast, gamma, selector
    } cases[] = {
        {3,
         "rgb.png",
         "out.png",
         {"--brightness", "20", "--contrast", "50", "--gamma", "25"},
         {20, 50, 25, 511}},
        {3, "rgb.tif", "out.tif", {"--contrast", "-127", "--single-thread"}, {0, -127, 0, 511}},
        {3,
         "rgb.ppm",
         "out.ppm",
         {"--brightness", "-50", "--gamma", "-100", "--channels", "b=rg,g=b"},
         {-50, 0, -100, 256 + 128 + 1 + 56}},
        {3,
         "rgb.webp[lossless=true]",
         "out.png",
         {"--gamma", "40", "--threads", "3"},
         {0, 0, 40, 511}},
        {3, "rgb.bmp", "out.bmp", {"--brightness", "7"}, {7, 0, 0, 511}},
        {1, "grey.png", "out.png", {"--gamma", "100", "--contrast", "127"}, {0, 127, 100, 511}},
        {1, "grey.pgm", "out.pgm", {"--brightness", "255", "--selector", "64"}, {255, 0, 0, 64}},
        {2,
         "grey-alpha.png",
         "out.png",
         {"--brightness", "-30", "--gamma", "20"},
         {-30, 0, 20, 511}},
        {4,
         "alpha.png",
         "out.tif",
         {"--brightness", "30", "--contrast", "-1", "--gamma", "-50", "--selector", "292"},
         {30, -1, -50, 292}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Splits the saver options from the file name: "rgb.webp[lossless=true]" becomes
        // "rgb.webp" and "[lossless=true]". Without a bracket, find gives npos, the name is the
        // whole string and the options are empty.
        const std::string name = std::string(c.input).substr(0, std::string(c.input).find('['));
        const std::string options = std::string(c.input).substr(name.size());
        const fs::path in = Save(Pattern(c.bands), name, options);
        std::vector<std::string> args{in.string(), P(c.output)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome o = Run(args);
        ASSERT_EQ(o.status, 0) << o.err;
        // Success has to be silent: without a warning to give, a single run prints nothing on
        // standard error.
        EXPECT_EQ(o.err, "");
        // The input is read back from its file and not taken from the pattern, so the comparison
        // starts from the samples that bcg was given.
        ExpectAdjusted(Read(in), Read(dir_ / c.output),
                       TablesFor(c.params[0], c.params[1], c.params[2], c.params[3]));
        // Several rows write out.png, and bcg refuses to replace an existing file that is not its
        // input.
        fs::remove(dir_ / c.output);
    }
}

TEST_F(BcgTest, PaletteImagesKeepTheirLookInFullColour) {
    const fs::path in = Save(Pattern(3), "palette.png", "[palette=true,colours=16]");
    // Makes sure the saver really wrote a palette. With a full-colour input the checks below would
    // pass without testing anything.
    ASSERT_NE(Field(in, "palette-bit-depth"), "(none)");
    const Outcome o = Run({in.string(), P("out.png"), "--contrast", "30"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Field(dir_ / "out.png", "palette-bit-depth"), "(none)");
    // Read expands the palette to RGB, so the tables apply to the colours the picture shows and
    // not to palette indexes. The input's 16 colours map exactly to adjusted ones, which the
    // output holds without a palette.
    ExpectAdjusted(Read(in), Read(dir_ / "out.png"), TablesFor(0, 30, 0, 511));
}

TEST_F(BcgTest, MetadataTravelsAndTurnedPicturesComeOutUpright) {
    Image photo = Pattern(3, 64, 40);
    vips_image_set_string(photo.get(), "exif-ifd0-Make", "TestCam");
    vips_image_set_string(photo.get(), "exif-ifd0-Model", "Model 7");
    vips_image_set_int(photo.get(), "orientation", 6);
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rating>4</rating></x:xmpmeta>";
    // The copying setter is used because xmp is a local string and the image must own its
    // metadata.
    vips_image_set_blob_copy(photo.get(), "xmp-data", xmp.data(), xmp.size());
    VipsBlob* profile = nullptr;
    ASSERT_EQ(vips_profile_load("srgb", &profile, nullptr), 0);
    size_t profileSize = 0;
    const void* profileData = vips_blob_get(profile, &profileSize);
    // The blob owns the memory behind profileData. It is copied into icc here, and only then may
    // the blob be released; icc also serves as the expected value further down.
    const std::string icc(static_cast<const char*>(profileData), profileSize);
    vips_image_set_blob_copy(photo.get(), "icc-profile-data", icc.data(), icc.size());
    vips_area_unref(VIPS_AREA(profile));
    const fs::path jpeg = Save(photo, "camera.jpg", "[Q=95]");
    // The PNG takes the camera's EXIF block as the JPEG holds it.
    Image fromCamera(vips_image_new_from_file(jpeg.c_str(), nullptr));
    const fs::path png = Save(fromCamera, "camera.png");
    for (const auto& [in, out] : {std::pair{jpeg, "out.jpg"}, std::pair{png, "out.png"}}) {
        SCOPED_TRACE(out);
        const Outcome o = Run({in.string(), P(out), "--brightness", "20"});
        ASSERT_EQ(o.status, 0) << o.err;
        const fs::path result = dir_ / out;
        // Once the pixels are turned, the tag has to say 1. If it stayed at 6, a viewer would turn
        // the picture a second time.
        EXPECT_EQ(Field(result, "orientation"), "1");
        // The input is 64 x 40, so a quarter turn makes the output 40 wide and 64 high.
        EXPECT_EQ(Field(result, "width"), "40");
        EXPECT_EQ(Field(result, "height"), "64");
        // libvips prints an EXIF field as its value followed by a note on its type and size, so
        // just the first seven characters, the length of "TestCam", are compared. "Model 7" has
        // seven characters as well.
        EXPECT_EQ(Field(result, "exif-ifd0-Make").substr(0, 7), "TestCam");
        EXPECT_EQ(Field(result, "exif-ifd0-Model").substr(0, 7), "Model 7");
        EXPECT_EQ(Blob(result, "xmp-data"), xmp);
        EXPECT_EQ(Blob(result, "icc-profile-data"), icc);
    }
    // Orientation 6: the picture is turned a quarter clockwise; output (x, y) is input
    // (y, 39 - x).
    ExpectAdjusted(Read(png), Read(dir_ / "out.png"), TablesFor(20, 0, 0, 511), {},
                   [](int x, int y) {
                       // The output's top left corner (0, 0) comes from the input's bottom left
                       // (0, 39), and its top right (39, 0) from the input's top left (0, 0),
                       // which is a clockwise quarter turn. The constant 39 is the input's height
                       // minus one.
                       return std::pair{y, 39 - x};
                   });
    // A JPEG written at quality 92 keeps full colour resolution: no chroma subsampling.
    EXPECT_EQ(Field(dir_ / "out.jpg", "jpeg-chroma-subsample"), "4:4:4");
}

TEST_F(BcgTest, DeepSamplesAndFramesAreRefusedUnlessAllowed) {
    const fs::path png16 = Save(Pattern(3, 61, 37, true), "deep.png");
    const fs::path tif16 = Save(Pattern(1, 61, 37, true), "deep.tif");
    Image frames = Pattern(3, 20, 30);
    // libvips takes an image as a stack of frames when its page height divides the full height.
    // Here 30 rows with a page height of 15 make two frames of 20 x 15.
    vips_image_set_int(frames.get(), "page-height", 15);
    const fs::path gif = Save(frames, "two.gif");
    const struct {
        fs::path input;
        std::string message;
        // The option that lets this input through. Each row runs without it first and then with
        // it, so the refusal and its remedy are checked on the same file.
        const char* allow;
    } cases[] = {
        {png16,
         ": 16-bit samples; bcg adjusts 8-bit samples (--allow-8bit converts the image "
         "to 8 bits first)",
         "--allow-8bit"},
        {tif16,
         ": 16-bit samples; bcg adjusts 8-bit samples (--allow-8bit converts the image "
         "to 8 bits first)",
         "--allow-8bit"},
        {gif,
         ": has 2 frames; bcg adjusts one picture (--first-frame adjusts the first and "
         "leaves out the others)",
         "--first-frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Outcome o = Run({c.input.string(), P("out.png"), "--gamma", "10"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "bcg: " + c.input.string() + c.message + "\n");
        // A refusal must come before the output appears under its name, not after a partial write.
        EXPECT_FALSE(fs::exists(dir_ / "out.png"));
        o = Run({c.input.string(), P("out.png"), "--gamma", "10", c.allow});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(fs::exists(dir_ / "out.png"));
        // The next row starts by checking that a refused run leaves no out.png, so the one just
        // written has to go.
        fs::remove(dir_ / "out.png");
    }
    // 16-bit samples become their high byte, with one warning line, then are adjusted.
    const Outcome o = Run({png16.string(), P("out.png"), "--gamma", "10", "--allow-8bit"});
    EXPECT_EQ(o.err,
              "bcg: " + png16.string() + ": 16-bit samples converted to 8 bits (--allow-8bit)\n");
    // Computes the expected 8-bit input from the 16-bit file. The loop works in place: At(0, 0, i)
    // treats the buffer as one flat run of samples and reads bytes 2i and 2i + 1, while the result
    // goes to byte i. As i is never beyond 2i, no sample is overwritten before it is read.
    Pixels high = Read(png16);
    for (size_t i = 0; i < high.bytes.size() / 2; ++i)
        high.bytes[i] = static_cast<uint8_t>(high.At(0, 0, static_cast<int>(i)) >> 8);
    // The first half now holds one byte per sample and the rest is left over. The format may
    // change just now, after the loop, since At chooses the sample width by it.
    high.bytes.resize(high.bytes.size() / 2);
    high.format = VIPS_FORMAT_UCHAR;
    ExpectAdjusted(high, Read(dir_ / "out.png"), TablesFor(0, 0, 10, 511));
}

// A plug-in may leave out FilterCore, but not build its pins wrongly: --info binds it and then
// refuses its formats.
TEST_F(BcgTest, FormatsWithAMalformedPinAreRefused) {
    // Started through Process because Run would add the usual plug-in after this one.
    const Outcome o = Process(dir_, {"--info", "--plugin", BCG_MALFORMED_PIN_PLUGIN}).Wait();
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "bcg: " + std::string(BCG_MALFORMED_PIN_PLUGIN) +
                         ": GetSupportedFormats: \"InputImage0\" has \"Channel0\" outside its "
                         "\"ChannelsBitAllocation\"\n");
}

// A grey mask blends: in + (adjusted - in) * m / 255 rounded, every byte of a pixel by its
// value, on strips adjusted on several threads, at the edges of the range (0, 1, 254, 255) too.
TEST_F(BcgTest, AGreyMaskBlendsTheAdjustmentByItsValue) {
    const int values[] = {0, 1, 254, 255, 128, 77};
    // Walks through the six values along each row and shifts by two per row: (0, 0) has 0, (1, 0)
    // has 1 and (0, 1) has 254. Every row thus contains every value, whichever rows a thread gets.
    const auto m = [&](int x, int y) { return values[(x + 2 * y) % 6]; };
    std::vector<uint8_t> grey;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            grey.push_back(static_cast<uint8_t>(m(x, y)));
    Image mask(
        vips_image_new_from_memory_copy(grey.data(), grey.size(), 61, 37, 1, VIPS_FORMAT_UCHAR));
    const fs::path maskFile = Save(mask, "grey.png");
    for (const int bands : {1, 3, 4}) {
        const fs::path in = Save(Pattern(bands), "in.png");
        // The fully adjusted picture comes from a run without a mask. The blend is then checked
        // against what bcg itself produces for the whole image, apart from whether the tables are
        // right.
        ASSERT_EQ(
            Run({in.string(), P("full.png"), "--brightness", "60", "--gamma", "-30", "--overwrite"})
                .status,
            0);
        const Outcome o = Run({in.string(), P("soft.png"), "--brightness", "60", "--gamma", "-30",
                               "--mask", maskFile.string(), "--threads", "3", "--overwrite"});
        ASSERT_EQ(o.status, 0) << o.err;
        const Pixels before = Read(in), full = Read(dir_ / "full.png"),
                     soft = Read(dir_ / "soft.png");
        int mismatches = 0;
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 61; ++x)
                for (int b = 0; b < bands; ++b) {
                    const int v = before.At(x, y, b), a = full.At(x, y, b);
                    // For v = 100 and a = 160, mask 128 gives 100 + 60 * 128 / 255 = 130.1, so
                    // 130; mask 1 gives 100.2, so 100; mask 254 gives 159.8, so 160. Since 255 is
                    // odd, the quotient never lies exactly halfway between two integers, so there
                    // is no tie to round. Alpha is equal in before and full, and so blends to
                    // itself.
                    const int want = static_cast<int>(std::lround(v + (a - v) * m(x, y) / 255.0));
                    if (soft.At(x, y, b) != want && ++mismatches <= 5)
                        ADD_FAILURE() << bands << " bands, pixel " << x << "," << y << " band " << b
                                      << " is " << soft.At(x, y, b) << ", expected " << want;
                }
    }
    // --mask-threshold keeps the mask hard: the pixels of that value or more get it all.
    const fs::path in = Save(Pattern(3), "in.png");
    // Of the six mask values, 128, 254 and 255 reach the threshold and 0, 1 and 77 do not. The row
    // with exactly 128 shows that the limit itself counts as selected.
    const Outcome o = Run({in.string(), P("hard.png"), "--brightness", "40", "--mask",
                           maskFile.string(), "--mask-threshold", "128"});
    ASSERT_EQ(o.status, 0) << o.err;
    ExpectAdjusted(Read(in), Read(dir_ / "hard.png"), TablesFor(40, 0, 0, 511),
                   [&](int x, int y) { return m(x, y) >= 128; });
}

// With --mask-threshold 1, every pixel that is not black is adjusted, as without a soft mask.
TEST_F(BcgTest, MaskSelectsTheNonBlackPixelsAndMustFitTheImage) {
    const fs::path in = Save(Pattern(3), "in.png");
    // A checker of fields three pixels wide and one row high. The first field of row 0 is
    // selected, that of row 1 is not, so a mask shifted by a row or by three columns would give
    // wrong pixels.
    const auto selected = [](int x, int y) { return (x / 3 + y) % 2 == 0; };
    // A selected pixel is (0, 0, 9) and the others are black. It is almost black and set in blue
    // alone, so a mask test that looked at red or green would miss it.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            for (int b = 0; b < 3; ++b)
                bytes.push_back(selected(x, y) && b == 2 ? 9 : 0);
    Image mask(
        vips_image_new_from_memory_copy(bytes.data(), bytes.size(), 61, 37, 3, VIPS_FORMAT_UCHAR));
    const fs::path maskFile = Save(mask, "mask.png");
    // Runs the same case with one thread and with four, as the mask has to line up with the image
    // when the work is divided too. Both rounds write out.png, hence --overwrite.
    for (const char* threads : {"1", "4"}) {
        const Outcome o =
            Run({in.string(), P("out.png"), "--brightness", "40", "--mask", maskFile.string(),
                 "--mask-threshold", "1", "--threads", threads, "--overwrite"});
        ASSERT_EQ(o.status, 0) << o.err;
        ExpectAdjusted(Read(in), Read(dir_ / "out.png"), TablesFor(40, 0, 0, 511), selected);
    }
    VipsImage* cut = nullptr;
    // Cuts one column off, the smallest misfit in width. The mask must be refused, not stretched
    // or padded.
    ASSERT_EQ(vips_crop(mask.get(), &cut, 0, 0, 60, 37, nullptr), 0);
    const fs::path small = Save(cut, "small.png");
    g_object_unref(cut);
    const Outcome o = Run({in.string(), P("bad.png"), "--mask", small.string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "bcg: " + small.string() + ": the mask is 60x37 pixels, the image 61x37\n");
    EXPECT_FALSE(fs::exists(dir_ / "bad.png"));
}

TEST_F(BcgTest, PresetsHoldParametersAndChannelsOnlyAndOptionsWinOverThem) {
    const fs::path in = Save(Pattern(3), "in.png");
    Outcome o = Run({in.string(), P("a.png"), "--brightness", "-20", "--gamma", "30", "--channels",
                     "b=r", "--save-preset", P("first.xml")});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string first = Slurp(dir_ / "first.xml");
    // The whole text is compared, so a preset holds these four settings and nothing about the
    // image or the output. "b=r" leaves brightness on red alone (256) and the other two on for
    // every channel (63), which makes 319. Contrast was not given and is written as 0.
    EXPECT_EQ(first,
              "<FilterSettings>\n\t<Brightness>-20</Brightness>\n\t<Contrast>0</Contrast>\n"
              "\t<Gamma>30</Gamma>\n\t<Selector>319</Selector>\n</FilterSettings>\n");

    // The second image differs from the first in size and in its number of bands. The preset must
    // come out of that run byte for byte as it went in.
    const fs::path other = Save(Pattern(1, 20, 90), "other.png");
    o = Run(
        {other.string(), P("b.png"), "--preset", P("first.xml"), "--save-preset", P("second.xml")});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Slurp(dir_ / "second.xml"), first);

    o = Run({in.string(), P("c.png"), "--preset", P("first.xml"), "--contrast", "10"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Contrast 10 comes from the command line and replaces the 0 of the preset, while brightness,
    // gamma and the selector, 511 - 128 - 64 = 319, still come from it.
    ExpectAdjusted(Read(in), Read(dir_ / "c.png"), TablesFor(-20, 10, 30, 511 - 128 - 64));
}

TEST_F(BcgTest, BadInputGetsOneLineNamingTheFileAndNothingIsWritten) {
    // Saves a complete file as "whole-" plus the name, then writes the first part of its bytes
    // under the name itself. The header stays valid, so the damage shows up somewhere in the pixel
    // data or at its end.
    const auto truncated = [&](const Image& image, const std::string& name, double keep) {
        const std::string bytes = Slurp(Save(image, "whole-" + name));
        return WriteFile(name, bytes.substr(0, static_cast<size_t>(bytes.size() * keep)));
    };
    Image noise = Pattern(3, 300, 200);
    truncated(noise, "half.jpg", 0.5);
    truncated(noise, "half.png", 0.5);
    truncated(noise, "half.tif", 0.5);
    truncated(noise, "half.webp", 0.5);
    WriteFile("text.png", "this is not an image\n");
    // A header that promises 2,500,000,000 pixels, followed by 100 bytes. The size has to be
    // refused from the header, before memory for such a picture is asked for.
    WriteFile("huge.pgm", "P5\n50000 50000\n255\n" + std::string(100, 'x'));
    WriteFile("preset.xml", "Brightness = 20\n");
    WriteFile("fake.so", "not a library");
    const std::string in = Save(Pattern(3), "in.png").string();
    // No run has started yet, so the captures are not in the folder. They appear with the first
    // case and are then truncated by each later one, so the count stays the same through the loop.
    const size_t files = FileCount(dir_) + 2;  // and the two output captures
    const std::string unreadable =
        ": not a readable image (damaged, or of a format bcg does not read: see bcg --info)";
    const struct {
        std::vector<std::string> args;
        // Just the start of the printed line, after "bcg: ". Some rows stop where the text depends
        // on the system or on the build, such as the loader's own message or the list of known
        // formats.
        std::string message;
        // In these rows 2 stands for a command line that cannot be carried out as given, and 1 for
        // a file or plug-in that failed.
        int status;
    } cases[] = {
        {{P("missing.png"), P("out.png")},
         P("missing.png") + ": cannot open: No such file or directory",
         1},
        {{P("text.png"), P("out.png")}, P("text.png") + unreadable, 1},
        {{P("half.jpg"), P("out.png")},
         P("half.jpg") + ": damaged image: Premature end of input file",
         1},
        {{P("half.png"), P("out.png")}, P("half.png") + ": damaged image: libpng read error", 1},
        {{P("half.tif"), P("out.png")}, P("half.tif") + unreadable, 1},
        {{P("half.webp"), P("out.png")},
         P("half.webp") + ": not a readable image: unable to parse image",
         1},
        {{P("huge.pgm"), P("out.png")},
         P("huge.pgm") + ": 50000 x 50000 pixels is too large for the plug-in (at most "
                         "2147483647 pixels)",
         1},
        {{in, P("out.png"), "--preset", P("preset.xml")},
         P("preset.xml") + ": not an XML settings file",
         1},
        {{in, P("out.png"), "--preset", P("none.xml")},
         P("none.xml") + ": cannot read the preset: No such file or directory",
         1},
        {{in, P("out.png"), "--contrast", "200"},
         "--contrast: 200 is out of range (-127 to 127)",
         2},
        {{in, P("out.png"), "--quality", "80"},
         "--quality: no output is JPEG, WebP, HEIF, AVIF or JPEG XL (PNG takes --compression)",
         2},
        {{in, P("out.jpg"), "--compression", "3"},
         "--compression: no output is PNG (lossy formats take --quality)",
         2},
        {{in, P("out.png"), "--plugin", P("nowhere.so")},
         P("nowhere.so") + ": cannot load the plug-in: ",
         1},
        {{in, P("out.png"), "--plugin", P("fake.so")},
         P("fake.so") + ": cannot load the plug-in",
         1},
        {{in, P("out.png"), "--plugin", BCG_WRONG_PLUGIN},
         std::string(BCG_WRONG_PLUGIN) + ": the plug-in speaks interface version 1010000, bcg "
                                         "needs 1020000",
         1},
        {{in, P("out.png"), "--plugin", BCG_DAMAGED_PLUGIN},
         std::string(BCG_DAMAGED_PLUGIN) +
             ": CreateFilterSettings returned a damaged settings tree (malformed marshalled "
             "tree: a string runs past the end of the buffer)",
         1},
        {{in, P("out.xyz")}, P("out.xyz") + ": cannot write images of type \"xyz\" (known: ", 2},
        {{in, P("nodir/out.png")},
         P("nodir/out.png") + ": cannot write into " + P("nodir") + ": No such file or directory",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome o = Process(dir_, c.args).Wait();  // last --plugin wins over none
        EXPECT_EQ(o.status, c.status);
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        // The next check, exactly one newline, keeps bcg from adding further lines after the
        // expected one.
        EXPECT_EQ(o.err.rfind("bcg: " + c.message, 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_FALSE(entry.path().filename().string().starts_with("out")) << entry.path();
        // An unchanged count catches what the name check above cannot, such as a temporary file
        // whose name begins with a dot.
        EXPECT_EQ(FileCount(dir_), files) << "no temporary file left";
    }
}

TEST_F(BcgTest, ReplacesItsInputOnlyAfterSuccess) {
    const fs::path in = Save(Pattern(3), "in.png");
    // Read before any run, because the second run overwrites the file that the result has to be
    // compared with.
    const Pixels before = Read(in);
    const std::string original = Slurp(in);
    // Input and output are the same path and the mask does not exist. The run fails, and the input
    // must keep its exact bytes.
    Outcome o = Run({in.string(), in.string(), "--brightness", "20", "--mask", P("none.png")});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(Slurp(in), original);
    o = Run({in.string(), in.string(), "--brightness", "20"});
    ASSERT_EQ(o.status, 0) << o.err;
    ExpectAdjusted(before, Read(in), TablesFor(20, 0, 0, 511));
    EXPECT_EQ(FileCount(dir_), 3u) << "only in.png and the two output captures";
}

TEST_F(BcgTest, BatchGoesOnPastABadFileAndNamesOutputsByFormatAndSuffix) {
    const fs::path a = Save(Pattern(3), "a.png");
    const fs::path b = WriteFile("b.png", "garbage");
    const fs::path c = Save(Pattern(1), "c.pgm");
    // The output folder does not exist yet, so bcg has to create it. The options may follow the
    // list of files.
    Outcome o = Run({"-o", P("out"), a.string(), b.string(), c.string(), "--gamma", "20"});
    EXPECT_EQ(o.status, 1);
    // The whole report is compared. The bad file takes number 2 but gets its error in place of a
    // progress line, so the numbering goes from [1/3] to [3/3]. One failure makes the exit status
    // 1 although two images were written.
    EXPECT_EQ(o.err, "[1/3] " + a.string() + " -> " + P("out/a.png") + "\nbcg: " + b.string() +
                         ": not a readable image (damaged, or of a format bcg does not read: see "
                         "bcg --info)\n[3/3] " +
                         c.string() + " -> " + P("out/c.pgm") +
                         "\nbcg: 2 of 3 images adjusted, 1 failed\n");
    ExpectAdjusted(Read(a), Read(dir_ / "out/a.png"), TablesFor(0, 0, 20, 511));
    ExpectAdjusted(Read(c), Read(dir_ / "out/c.pgm"), TablesFor(0, 0, 20, 511));
    EXPECT_FALSE(fs::exists(dir_ / "out/b.png"));

    // The output name is the input's stem, then the suffix, then the extension of the chosen
    // format: c.pgm becomes c-bright.tif. With -q a batch that succeeds prints nothing at all.
    o = Run({"-o", P("tif"), a.string(), c.string(), "--format", "tif", "--suffix", "-bright", "-q",
             "--brightness", "9"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    ExpectAdjusted(Read(a), Read(dir_ / "tif/a-bright.tif"), TablesFor(9, 0, 0, 511));
    ExpectAdjusted(Read(c), Read(dir_ / "tif/c-bright.tif"), TablesFor(9, 0, 0, 511));
}

TEST_F(BcgTest, BatchRefusesCollisionsBeforeWritingAnything) {
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    const std::string ax = Save(Pattern(3), "a/x.png").string();
    const std::string bx = Save(Pattern(3), "b/x.png").string();
    const std::string ay = Save(Pattern(3), "a/y.png").string();
    const std::string original = Slurp(ax);
    // In the first two rows at least one of the inputs could be written without trouble, yet
    // nothing may be: the names of the whole batch are checked first. The third row shows the
    // limit of --in-place: b/x.png would land on a/x.png, which is the input of another picture,
    // and that stays refused.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-o", P("out"), ay, ax, bx},
         ax + " and " + bx + " would both be written to " + P("out/x.png")},
        {{"-o", P("a"), ay, ax},
         P("a/y.png") + " would replace its input " + ay + " (give --in-place to allow it)"},
        {{"-o", P("a"), bx, ax, "--in-place"}, P("a/x.png") + " would replace the input " + ax},
        {{"-o", P("out"), ax, ay, "--format", "xyz"},
         "--format xyz: bcg writes no such format (known: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind("bcg: " + c.message, 0), 0u) << o.err;
        // Not even the output folder may be created by a batch that is refused.
        EXPECT_FALSE(fs::exists(dir_ / "out"));
        EXPECT_EQ(Slurp(ax), original);
    }
    const Outcome o = Run({"-o", P("a"), ax, ay, "--in-place", "--brightness", "5", "-q"});
    ASSERT_EQ(o.status, 0) << o.err;
    // The file a/x.png has been overwritten by now. b/x.png was saved from the same pattern and no
    // run has changed it, so it still has the pixels that a/x.png had.
    ExpectAdjusted(Read(dir_ / "b/x.png"), Read(ax), TablesFor(5, 0, 0, 511));
}

TEST_F(BcgTest, ParallelJobsWriteWhatOneJobWritesAndReportInInputOrder) {
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
        const int bands = i % 4 + 1;
        // The number of bands runs through 1, 2, 3, 4, so the condition holds for i = 0 (grey) and
        // i = 6 (RGB). These two are JPEG and the other ten are PNG.
        const bool jpeg = bands % 2 == 1 && i % 3 == 0;  // JPEG holds no alpha
        const std::string name = "in" + std::to_string(i) + (jpeg ? ".jpg" : ".png");
        // Widths run from 300 to 487 pixels, so the files differ in the amount of work and
        // parallel jobs need not finish in the order they began.
        files.push_back(Save(Pattern(bands, 300 + 17 * i, 200), name).string());
    }
    // The unreadable file sits in the middle, sixth of 13. Its error therefore has to be printed
    // between the lines of its neighbours with six jobs as well.
    files.insert(files.begin() + 5, WriteFile("bad.png", "x").string());
    std::string reports[2];
    const char* jobs[] = {"1", "6"};
    for (int j = 0; j < 2; ++j) {
        std::vector<std::string> args{
            "-o", P(std::string("out") + jobs[j]), "--jobs", jobs[j], "--contrast", "40", "--gamma",
            "-20"};
        args.insert(args.end(), files.begin(), files.end());
        const Outcome o = Run(args);
        EXPECT_EQ(o.status, 1);
        reports[j] = o.err;
        const std::string folder = P(std::string("out") + jobs[j]);
        // The two runs write into out1 and out6, so their reports would differ by the folder name.
        // Each occurrence is replaced by the same word, and the loop ends because "OUT" does not
        // contain the folder's path.
        for (size_t at; (at = reports[j].find(folder)) != std::string::npos;)
            reports[j].replace(at, folder.size(), "OUT");
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_NE(reports[0].find("bcg: 12 of 13 images adjusted, 1 failed\n"), std::string::npos)
        << reports[0];
    // Compares the files byte for byte, not just their pixels, so the number of jobs may not show
    // in the encoding or the metadata either.
    for (const auto& entry : fs::directory_iterator(dir_ / "out1"))
        EXPECT_EQ(Slurp(entry.path()), Slurp(dir_ / "out6" / entry.path().filename()))
            << entry.path();
    // The loop above walks over out1 alone and would pass if the folder were empty, so the count
    // makes sure that all 12 good inputs were compared.
    EXPECT_EQ(FileCount(dir_ / "out1"), 12u);
}

TEST_F(BcgTest, CompareShowsBeforeLeftAndAfterRight) {
    const fs::path in = Save(Pattern(3), "in.png");
    const Outcome o =
        Run({in.string(), P("out.png"), "--contrast", "60", "--compare", P("cmp.png")});
    ASSERT_EQ(o.status, 0) << o.err;
    const Pixels cmp = Read(dir_ / "cmp.png");
    // Two pictures of 61 columns with a gap of 8 make 130. The left one takes columns 0 to 60, the
    // gap 61 to 68, and the right one starts at 69.
    ASSERT_EQ(cmp.width, 61 * 2 + 8);
    ASSERT_EQ(cmp.height, 37);
    const Pixels original = Read(in);
    // Cuts one picture out of the comparison, starting at the given column, so that ExpectAdjusted
    // can check it like any other output.
    const auto half = [&](int left) {
        Pixels p{61, 37, 3, VIPS_FORMAT_UCHAR, {}};
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 61; ++x)
                for (int b = 0; b < 3; ++b)
                    p.bytes.push_back(static_cast<uint8_t>(cmp.At(left + x, y, b)));
        return p;
    };
    // All parameters and the selector are 0, so the left half must equal the input as it was.
    ExpectAdjusted(original, half(0), TablesFor(0, 0, 0, 0));
    ExpectAdjusted(original, half(69), TablesFor(0, 60, 0, 511));
    // Column 64 lies inside the gap, which spans 61 to 68.
    EXPECT_EQ(cmp.At(64, 10, 0), 255) << "the gap is white";
}

TEST_F(BcgTest, InfoVersionAndUsageOutsideABuildTree) {
    Outcome o = Run({"--info"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Name:           Brightness / Contrast / Gamma\n"), std::string::npos);
    // The group name has letters outside ASCII, so this also checks that the plug-in's text
    // reaches the output undamaged in the encoding used by this source.
    EXPECT_NE(o.out.find("Group:          Lineáris szűrők\n"), std::string::npos);
    EXPECT_NE(o.out.find("API version:    1020000\n"), std::string::npos);
    EXPECT_NE(o.out.find("\t<InputImage0>\n\t\t<PinName>Input</PinName>\n"), std::string::npos);
    EXPECT_NE(o.out.find("\t\t\t<Channel0>8</Channel0>\n"), std::string::npos);
    for (const char* line :
         {"  JPEG      read  write   .jpg .jpeg\n", "  PNG       read  write   .png\n",
          "  TIFF      read  write   .tif .tiff\n", "  WebP      read  write   .webp\n",
          "  GIF       read  write   .gif\n"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line << o.out;

    o = Run({"--version"});
    ASSERT_EQ(o.status, 0) << o.err;
    // Only the major number of libvips is fixed, since the rest depends on the library installed
    // where the test runs.
    EXPECT_EQ(o.out.rfind("bcg 2.0.0\nlibvips 8.", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("interface version 1020000\n"), std::string::npos) << o.out;

    // Asked to adjust no file, bcg prints its usage and writes nothing, in a build tree too (and
    // with options: they adjust nothing without files); an installed bcg has no sample to adjust.
    const std::string usage = "bcg: no INPUT files given\nUsage:\n";
    // Started through Process, so no plug-in option is added. The second row holds a brightness
    // that would be out of range, and the third a preset that would be written, but the missing
    // input has to be reported before either matters.
    for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                                 {"--brightness", "200", "-q"},
                                                 {"--save-preset", P("w.xml"), "--gamma", "33"}}) {
        o = Process(dir_, args).Wait();
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind(usage, 0), 0u) << o.err;
        EXPECT_EQ(o.out, "");
    }
    fs::create_directories(dir_ / "bin");
    // The copy sits in a fresh folder with nothing of the build around it, as an installed program
    // would.
    fs::copy_file(BCG_EXE, dir_ / "bin/bcg");
    Process bare(dir_, {"--demo"}, {}, (dir_ / "bin/bcg").string());
    o = bare.Wait();
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.rfind("Usage:\n", 0), 0u) << o.err;
    // This also shows that the usage run with --save-preset above wrote no w.xml.
    EXPECT_EQ(FileCount(dir_), 3u) << "bin and the two output captures";
}

// Runs bcg on a large image, sends SIGINT once ready() says the phase has begun, and checks
// that it stops within a second, writes nothing and leaves no temporary file.
void ExpectPromptStop(const fs::path& dir, const std::vector<std::string>& args,
                      const std::function<bool(pid_t)>& ready, const std::string& output) {
    // output is the path as the message will print it. args must lead to one file in dir whose
    // name does not begin with "big" or "std", or the last loop would not notice it.
    Process run(dir, args);
    // Polls about once a millisecond for at least 30 seconds, and leaves early when the phase has
    // begun or the run is over. If neither happens, the signal is sent anyway.
    for (int i = 0; i < 30000 && run.Running() && !ready(run.Pid()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A signal to a run that has ended would test nothing. A failure here means that the image was
    // too small or the machine too fast for the phase to be caught.
    ASSERT_TRUE(run.Running()) << "the run ended before the phase began";
    // Taken before the signal is sent, so the measured time covers all that bcg does to stop.
    const auto sent = std::chrono::steady_clock::now();
    kill(run.Pid(), SIGINT);
    const Outcome o = run.Wait();
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_LT(took, std::chrono::seconds(1));
    // 130 is 128 + 2, the number of SIGINT.
    EXPECT_EQ(o.status, 130) << o.err;
    EXPECT_EQ(o.err, "bcg: stopped by a signal; " + output + " not written\n");
    // Two kinds of names may be there: the inputs, which start with "big", and the captures
    // "stdout" and "stderr". A finished output or a temporary file of any name fails the check.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().filename().string().starts_with("big") ||
                    entry.path().filename().string().starts_with("std"))
            << entry.path();
}

TEST_F(BcgTest, InterruptDuringDecodeOrEncodeStopsAtOnceAndWritesNothing) {
    VipsImage* noise = nullptr;
    // Noise hardly compresses, so 25 million pixels of it keep both the decoder and the encoder
    // busy long enough to be interrupted. The cast below limits the values to 0 to 255.
    ASSERT_EQ(vips_gaussnoise(&noise, 5000, 5000, "sigma", 60.0, "mean", 128.0, nullptr), 0);
    VipsImage* bytes = nullptr;
    ASSERT_EQ(vips_cast_uchar(noise, &bytes, nullptr), 0);
    // bytes holds a reference of its own to the image it is computed from, so noise can be
    // released here although its pixels have not been computed yet.
    g_object_unref(noise);
    // A picture that must be turned upright is decoded whole before anything is written.
    vips_image_set_int(bytes, "orientation", 6);
    const fs::path jpeg = Save(bytes, "big.jpg", "[Q=98]");
    const fs::path pgm = Save(bytes, "big.pgm");
    g_object_unref(bytes);
    // Decoding has begun once bcg has read a quarter of the file.
    const auto decoding = [size = fs::file_size(jpeg)](pid_t pid) {
        // On Linux the first line of this file is "rchar:" and the number of bytes the process has
        // read so far. If the file cannot be read, or begins with something else, the answer is
        // false and the caller polls on.
        std::ifstream io("/proc/" + std::to_string(pid) + "/io");
        std::string key;
        uintmax_t bytes = 0;
        return io >> key >> bytes && key == "rchar:" && bytes > size / 4;
    };
    ExpectPromptStop(dir_, {jpeg.string(), P("out.pgm"), "--single-thread", "--plugin=" BCG_PLUGIN},
                     decoding, P("out.pgm"));
    // The slowest PNG compression of noise: encoding dominates the run.
    const auto writing = [&](pid_t) {
        // The output is written under a temporary name that starts with a dot. Once that file has
        // some bytes, encoding has begun.
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().starts_with(".out") &&
                fs::file_size(entry.path()) > 0)
                return true;
        return false;
    };
    ExpectPromptStop(dir_,
                     {pgm.string(), P("out.png"), "--compression", "9", "--plugin=" BCG_PLUGIN},
                     writing, P("out.png"));
}

// A run killed as it writes leaves its temporary file; the next run into the folder removes it,
// as its process has ended, and writes its own output.
TEST_F(BcgTest, AKilledRunsTemporaryFileIsRemovedByTheNextRun) {
    VipsImage* noise = nullptr;
    ASSERT_EQ(vips_gaussnoise(&noise, 3000, 3000, "sigma", 60.0, "mean", 128.0, nullptr), 0);
    VipsImage* bytes = nullptr;
    ASSERT_EQ(vips_cast_uchar(noise, &bytes, nullptr), 0);
    g_object_unref(noise);
    const fs::path pgm = Save(bytes, "big.pgm");
    g_object_unref(bytes);
    // Matches names that start with a dot, the output's name and ".bcg-". The part after that is
    // left open, as it differs from run to run.
    const auto temporaries = [&] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename().string().starts_with(".out.png.bcg-"))
                found.push_back(entry.path());
        return found;
    };
    Process run(dir_, {pgm.string(), P("out.png"), "--compression", "9", "--plugin=" BCG_PLUGIN});
    // Waits until the temporary file has content, for at least 30 seconds if need be, so the kill
    // falls in the middle of writing.
    for (int i = 0; i < 30000 && run.Running(); ++i) {
        const std::vector<fs::path> found = temporaries();
        if (!found.empty() && fs::file_size(found[0]) > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(run.Running()) << "the run ended before it wrote";
    // SIGKILL cannot be caught, so bcg has no chance to clean up. That is how the leftover file
    // comes about.
    kill(run.Pid(), SIGKILL);
    EXPECT_EQ(run.Wait().status, 128 + SIGKILL);
    // Sets up the second half: exactly one leftover, which the next run has to remove.
    ASSERT_EQ(temporaries().size(), 1u);
    // The final name may appear only for a finished file, so a killed run leaves nothing under it.
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
    const fs::path small = Save(Pattern(3), "small.png");
    // The second run writes a different output name. The clean-up therefore covers what earlier
    // runs left in the folder, not just the temporary file of the same output.
    const Outcome o = Run({small.string(), P("small-out.png")});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(fs::exists(dir_ / "small-out.png"));
}

// bcg reports the plug-in's refusal as it stands.
TEST_F(BcgTest, DialogNeedsADisplayAndOpensOffscreenOnlyWhenAskedTo) {
    if (!BCG_DIALOG_BUILT) GTEST_SKIP() << "built with -DBCG_DIALOG=OFF: there is no dialog";
    const fs::path in = Save(Pattern(3), "in.png");
    const std::string refused =
        "bcg: " BCG_PLUGIN ": CreateFilterSettings: no display to show the settings dialog on: ";
    // The three variables are set to empty strings, and bcg's message has to count that as not
    // set. This also makes the result independent of the desktop the tests run on.
    const Outcome none = Run({in.string(), P("out.png"), "--dialog", "--plugin=" BCG_PLUGIN},
                             {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, refused + "none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set\n");
    // An offscreen dialog would wait for a user who cannot see it, so the platform alone is not
    // enough and the second variable has to ask for it.
    const Outcome unseen = Run({in.string(), P("out.png"), "--dialog", "--plugin=" BCG_PLUGIN},
                               {"QT_QPA_PLATFORM=offscreen", "BCG_DIALOG_OFFSCREEN="});
    EXPECT_EQ(unseen.status, 1);
    EXPECT_EQ(unseen.err, refused +
                              "the Qt platform \"offscreen\" shows no window "
                              "(BCG_DIALOG_OFFSCREEN=1 allows it)\n");
    // Offscreen as asked, the modal dialog opens and waits for the user; a termination request
    // while it is open ends bcg before anything is written.
    Process dialog(dir_, {in.string(), P("out.png"), "--dialog", "--plugin=" BCG_PLUGIN},
                   {"QT_QPA_PLATFORM=offscreen", "BCG_DIALOG_OFFSCREEN=1"});
    // The dialog runs in a program that bcg starts as its child. Waiting for that child makes sure
    // the signal arrives while the dialog is there, not during start-up.
    ASSERT_GT(FilterSpace::test::AwaitChild(dialog.Pid(), std::chrono::seconds(30)), 0)
        << "bcg started no dialog program";
    EXPECT_TRUE(dialog.Running());
    kill(dialog.Pid(), SIGTERM);
    // 128 + 15 = 143.
    EXPECT_EQ(dialog.Wait().status, 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

// Files and situations made to break bcg: each row refused or handled as it says, within its
// time limit (a hang guard; a run still going after it fails the row).
TEST_F(BcgTest, HostileFilesAndSituationsAreRefusedOrHandledInTime) {
    using std::chrono::milliseconds;
    const fs::path sample = fs::path(BCG_SAMPLES) / "coffee.png";
    // XMP that a backtracking expression took 130,000 frames deep, and XMP too large to edit,
    // on pictures that must be turned (so their XMP orientation is set to 1).
    const auto turned = [&](const std::string& name, const std::string& xmp) {
        Image photo = Pattern(3, 40, 30);
        vips_image_set_int(photo.get(), "orientation", 6);
        vips_image_set_blob_copy(photo.get(), "xmp-data", xmp.data(), xmp.size());
        return Save(photo, name);
    };
    const std::string open = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:Description ";
    // The name is followed by 30,000 spaces and no "=", so there is no orientation value to
    // change. The blob has to come out exactly as it went in.
    const std::string spaces = open + "tiff:Orientation" + std::string(30000, ' ') + "/>";
    // Holds the orientation twice, as an attribute with value 6 and as an element with value 8,
    // with plenty of white space around both.
    const std::string padded = open + std::string(45000, ' ') + "tiff:Orientation = '6'/>" +
                               "<tiff:Orientation>\n 8 </tiff:Orientation></x:xmpmeta>";
    // The expected result, built by changing just the two digits. Each find points at the
    // character before the digit, hence the + 1. Length and spacing stay the same, so any other
    // edit by bcg would show.
    std::string upright = padded;
    upright[upright.find("'6'") + 1] = '1';
    upright[upright.find(" 8 ") + 1] = '1';
    turned("spaces.jpg", spaces);
    turned("padded.tif", padded);
    // 17 << 20 is 17,825,792 spaces, above the limit of 16 MiB = 16,777,216. The expected message
    // adds 22 for the text that follows the spaces, which is the length of
    // "tiff:Orientation='6'/>".
    turned("huge.tif", open + std::string(17 << 20, ' ') + "tiff:Orientation='6'/>");
    // Inputs that are not regular files.
    ASSERT_EQ(mkfifo(P("fifo.png").c_str(), 0600), 0);
    // Binding a Unix socket creates its file in the folder. Nothing here accepts a connection; the
    // file just has to exist while the rows run.
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has room for 108 bytes on Linux, and the path is about 30 characters long, so it
    // fits. A much longer folder name in SetUp would not.
    std::strcpy(address.sun_path, P("socket.png").c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string plugin = "--plugin=" BCG_PLUGIN;
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string err;
        // A FIFO without a writer blocks whoever opens it for reading, and /dev/zero never ends. A
        // program that opened these as images would hang, so the time limit is part of the
        // expected result.
        milliseconds limit;
    };
    // Each row gives the whole standard error, not a prefix. In the row with too much XMP the
    // picture is still written and the status is 0: the block is left out and named. In the batch,
    // the FIFO fails alone and the picture beside it is adjusted.
    const Row rows[] = {
        {{P("spaces.jpg"), P("spaces-out.jpg"), plugin}, 0, "", milliseconds(10000)},
        {{P("padded.tif"), P("padded-out.tif"), plugin}, 0, "", milliseconds(10000)},
        {{P("huge.tif"), P("huge-out.tif"), plugin},
         0,
         "bcg: " + P("huge-out.tif") + ": XMP not written: its " +
             std::to_string(open.size() + (17 << 20) + 22) +
             " bytes are more than bcg edits (16 MiB) to set its orientation\n",
         milliseconds(20000)},
        {{P("fifo.png"), P("out.png"), plugin},
         1,
         "bcg: " + P("fifo.png") + ": is a FIFO, not an image file\n",
         milliseconds(5000)},
        {{P("socket.png"), P("out.png"), plugin},
         1,
         "bcg: " + P("socket.png") + ": is a socket, not an image file\n",
         milliseconds(5000)},
        {{"/dev/zero", P("out.png"), plugin},
         1,
         "bcg: /dev/zero: is a character device, not an image file\n",
         milliseconds(5000)},
        {{sample.string(), P("out.png"), "--mask", P("fifo.png"), plugin},
         1,
         "bcg: " + P("fifo.png") + ": is a FIFO, not an image file\n",
         milliseconds(5000)},
        {{sample.string(), P("out.png"), "--preset", P("fifo.png"), plugin},
         1,
         "bcg: " + P("fifo.png") + ": is a FIFO, not a preset file\n",
         milliseconds(5000)},
        {{sample.string(), P("out.png"), "--plugin=" + P("fifo.png")},
         1,
         "bcg: " + P("fifo.png") + ": cannot load the plug-in: not a regular file\n",
         milliseconds(5000)},
        {{"-o", P("batch"), "-q", P("fifo.png"), P("spaces.jpg"), plugin},
         1,
         "bcg: " + P("fifo.png") +
             ": is a FIFO, not an image file\n"
             "bcg: 1 of 2 images adjusted, 1 failed\n",
         milliseconds(10000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.front());
        const Outcome o = Process(dir_, row.args).WaitAtMost(row.limit);
        EXPECT_EQ(o.status, row.status);
        EXPECT_EQ(o.err, row.err);
    }
    close(listening);
    // The EXIF orientation is set to 1 even where the XMP had nothing to change.
    EXPECT_EQ(Field(dir_ / "spaces-out.jpg", "orientation"), "1");
    EXPECT_EQ(Blob(dir_ / "spaces-out.jpg", "xmp-data"), spaces);
    EXPECT_EQ(Blob(dir_ / "padded-out.tif", "xmp-data"), upright);
    // Leaving the block out keeps a stale orientation from describing a picture that has been
    // turned already.
    EXPECT_EQ(Blob(dir_ / "huge-out.tif", "xmp-data"), "(none)");
    EXPECT_TRUE(fs::exists(dir_ / "batch/spaces.jpg"));
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

// A plug-in whose run never returns and never looks at the abort flag: Ctrl-C and SIGTERM still
// end bcg, with no temporary file left.
TEST_F(BcgTest, ASignalEndsBcgWhateverItWaitsOn) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer runs a signal handler only once the thread that took the "
                    "signal enters a call it intercepts, which a thread waiting in GLib never does";
#endif
    using std::chrono::milliseconds;
    const fs::path sample = fs::path(BCG_SAMPLES) / "coffee.png";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path began = dir_ / "run-began";
        // The second round must wait for its own run to begin. A mark left by the first would let
        // the signal go out too early.
        fs::remove(began);
        // The environment tells the plug-in which file to create when its run starts. That is the
        // sole sign from outside that bcg now waits on it.
        Process stuck(dir_, {sample.string(), P("stuck.png"), "--plugin=" BCG_HANGING_PLUGIN},
                      {"HANGING_PLUGIN_MARK=" + began.string()});
        for (int i = 0; i < 30000 && stuck.Running() && !fs::exists(began); ++i)
            std::this_thread::sleep_for(milliseconds(1));
        ASSERT_TRUE(fs::exists(began)) << "the plug-in's run did not begin";
        ASSERT_TRUE(stuck.Running());
        kill(stuck.Pid(), signal);
        const Outcome o = stuck.WaitAtMost(milliseconds(3000));
        // Expected for both signals. A process killed by SIGTERM itself would give 143, so with
        // SIGTERM the 130 shows that bcg caught the signal and ended by its own exit.
        EXPECT_EQ(o.status, 130);
        EXPECT_EQ(o.err, "bcg: stopped by a signal\n");
    }
    // Both rounds are over, so a single pass finds what either of them left under a name with a
    // leading dot.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// The sRGB profile of libvips, as the bytes of an ICC block.
std::string SrgbProfile() {
    // Gives an empty string when libvips cannot load the profile.
    VipsBlob* profile = nullptr;
    if (vips_profile_load("srgb", &profile, nullptr) != 0) return {};
    size_t size = 0;
    const void* data = vips_blob_get(profile, &size);
    std::string icc(static_cast<const char*>(data), size);
    vips_area_unref(VIPS_AREA(profile));
    return icc;
}

// libvips can be built without some formats. The type lookup gives 0 for an operation this build
// does not have, and the HEIF cases are left out then.
bool HasOperation(const char* nickname) {
    return vips_type_find("VipsOperation", nickname) != 0;
}

// A full path, because Process does not search PATH.
constexpr const char* kExifTool = "/usr/bin/exiftool";

// One tag's value as exiftool prints it alone ("-s3"), numbers as numbers; "" when missing.
std::string Tag(const fs::path& file, const std::string& tag) {
    // The captures of exiftool go into a subfolder beside the file. In the file's own folder they
    // would replace the "stdout" and "stderr" of the bcg run under test, and change the names
    // found there.
    const fs::path dir = file.parent_path() / "exiftool";
    fs::create_directories(dir);
    Outcome o = Process(dir, {"-s3", "-n", "-" + tag, file.string()}, {}, kExifTool).Wait();
    // exiftool ends its value with a newline. Without one the result is empty, so a missing tag
    // and a tag with an empty value look the same.
    while (!o.out.empty() && o.out.back() == '\n')
        o.out.pop_back();
    return o.out;
}

// Every regular file and symbolic link under dir, by its path relative to dir: its bytes, or
// "-> target" for a link.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        // Links have to be asked about first, because is_regular_file follows them and a link to a
        // picture would be recorded as a file. Folders are not recorded, so one that appears empty
        // leaves no trace in the result.
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = Slurp(entry.path());
    }
    return files;
}

// The files a user has and what bcg does with them: no file replaced unless asked (the input in
// place, or --overwrite), no damaged image written unless asked, links and permissions kept.
// Each row runs in a fresh copy of the same folder; every file there before keeps its bytes
// unless the row names it, and only the files the row names appear.
TEST_F(BcgTest, FilesThereAreKeptAndDamagedImagesRefusedUnlessAsked) {
    Image sample(vips_image_new_from_file(BCG_SAMPLES "/coffee.png", nullptr));
    ASSERT_TRUE(sample) << vips_error_buffer();
    const fs::path base = dir_ / "base";
    fs::create_directories(base / "two");
    // The bytes are kept for two uses: to build commented.jpg further down, and to show at the end
    // that an in-place run changed the file.
    const std::string photo = Slurp(Save(sample, "base/photo.jpg", "[Q=90]"));
    Save(sample, "base/two/a.jpg", "[Q=90]");
    Save(Pattern(3, 600, 400), "base/two/b.jpg");
    Save(sample, "base/in.png");
    Save(Pattern(4), "base/alpha.png");
    WriteFile("base/warm.xml", "<FilterSettings><Gamma>25</Gamma></FilterSettings>\n");
    // The target is relative, so in each copy of the folder the link names that copy's own
    // photo.jpg.
    fs::create_symlink("photo.jpg", base / "link.jpg");
    fs::permissions(base / "photo.jpg", fs::perms(0640));
    // A separate file with two names. Rewriting it in place through one name raises the question
    // of what the other shows, which one of the rows answers.
    fs::copy_file(base / "photo.jpg", base / "shared.jpg");
    fs::create_hard_link(base / "shared.jpg", base / "shared-too.jpg");
    // Damaged copies of photo.jpg, made by the same script for every host's tests.
    const auto damage = [&](const std::string& name, std::vector<std::string> how) {
        // The script gets the source, the destination and then the kind of damage with its
        // numbers. An ASSERT in a lambda leaves just the lambda, so the rows still run if a copy
        // could not be made.
        how.insert(how.begin(),
                   {BCG_DAMAGE_JPEG, (base / "photo.jpg").string(), (base / name).string()});
        ASSERT_EQ(Process(dir_, how, {}, "/usr/bin/python3").Wait().status, 0) << name;
    };
    damage("replaced.jpg", {"replace", "30", "2"});
    damage("flipped.jpg", {"flip", "40"});
    damage("late.jpg", {"flip", "6", "160"});  // noticed only after the last row is decoded
    damage("unnoticed.jpg", {"flip", "20"});   // damage the decoder does not notice
    damage("cut.jpg", {"cut", "0.5"});
    // A PNG with a text chunk that fails its check (CRC 0), put after the header chunk (8 bytes
    // of signature, 25 of IHDR): libpng warns, drops the chunk and reads on.
    std::string png = Slurp(Save(Pattern(3), "base/titled.png"));
    // The chunk is 25 bytes: 4 for the length, 4 for the type, 13 of data ("Title", a zero,
    // "harbour") and 4 for the check. It goes in at offset 8 + 25 = 33. The explicit count is
    // needed because the literal contains zero bytes and would otherwise end at the first.
    png.insert(33, std::string("\0\0\0\x0dtEXtTitle\0harbour\0\0\0\0", 25));
    WriteFile("base/bad-text.png", png);
    VipsImage* titled = nullptr;
    // Works on a copy of the image, so the text fields set below do not get into sample, which is
    // used for the other files.
    ASSERT_EQ(vips_copy(sample.get(), &titled, nullptr), 0);
    vips_image_set_string(titled, "png-comment-0-Author", "A. Photographer");
    Save(titled, "base/titled.png");
    // Set after titled.png has been saved, so the description is in the TIFF but not in the PNG.
    vips_image_set_string(titled, "image-description", "harbour at dusk");
    Save(titled, "base/described.tif");
    g_object_unref(titled);
    // A comment segment (0xFFFE, its length counting itself) right after the start marker.
    WriteFile("base/commented.jpg",
              photo.substr(0, 2) + std::string("\xFF\xFE\0\x0Eharbour view", 16) + photo.substr(2));
    // The folder "full" already holds an a.jpg, so a batch of a.jpg and b.jpg meets one existing
    // output and one free name.
    fs::create_directories(base / "full");
    Save(Pattern(3), "base/full/a.jpg");
    // A folder with the name of an image, at the very place where a batch would write b.jpg.
    fs::create_directories(base / "odd/b.jpg");

    const std::string exists =
        " exists; bcg replaces only the file it reads (`bcg x.jpg x.jpg`) or with --overwrite";
    const std::string corrupt = ": damaged image: Corrupt JPEG data: premature end of data segment";
    // Names are relative to the copied folder, where the command runs. The rows do not depend on
    // each other, so they can be added or moved freely. A refused row has an empty changed list,
    // which makes the loop demand that nothing in the folder is different afterwards.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;               // the start of the first line printed, or ""
        // Written as Snapshot writes names, relative and with "/" for subfolders. For a link, the
        // file that it names belongs here, since the link itself must not change.
        std::vector<std::string> changed;  // files that may change or appear
    } rows[] = {
        {{"two/a.jpg", "two/b.jpg", "--gamma", "10"}, 2, "two/b.jpg" + exists, {}},
        {{"two/a.jpg", "two/b.jpg", "--gamma", "10", "--overwrite"}, 0, "", {"two/b.jpg"}},
        {{"photo.jpg", "out.jpg", "--compare", "photo.jpg"},
         2,
         "--compare photo.jpg would replace the input photo.jpg",
         {}},
        {{"photo.jpg", "out.jpg", "--compare", "./out.jpg"},
         2,
         "--compare ./out.jpg and the output out.jpg are one file",
         {}},
        {{"in.png", "out.png", "--save-preset", "in.png"},
         2,
         "--save-preset in.png would replace the input in.png",
         {}},
        {{"in.png", "out.png", "--preset", "warm.xml", "--save-preset", "warm.xml"},
         2,
         "--save-preset warm.xml would replace the preset warm.xml",
         {}},
        {{"in.png", "out.png", "--mask", "out.png"},
         2,
         "the output out.png would replace the mask out.png",
         {}},
        {{"in.png", "two/../warm.xml"}, 2, "two/../warm.xml" + exists, {}},
        {{"in.png", "warm.xml", "--overwrite"}, 2, "warm.xml: cannot write images of type", {}},
        {{"photo.jpg", "shared.jpg"}, 2, "shared.jpg" + exists, {}},
        // A folder of the output's name is said as such, with the fix.
        {{"photo.jpg", "two", "--overwrite"},
         2,
         "two: is a folder; to write photo.jpg's result into it, give it with -o: bcg -o two "
         "photo.jpg",
         {}},
        {{"photo.jpg", "odd/b.jpg", "--overwrite"},
         2,
         "odd/b.jpg: is a folder; to write photo.jpg's result into it, give it with -o: bcg -o "
         "odd/b.jpg photo.jpg",
         {}},
        // In place through a symbolic link: the file it names is rewritten, the link stays.
        {{"link.jpg", "link.jpg", "--brightness", "10"}, 0, "", {"photo.jpg"}},
        {{"shared.jpg", "shared.jpg", "--brightness", "10"},
         0,
         "shared.jpg: written as a new file; its 1 other name(s) (hard links) keep the old "
         "content",
         {"shared.jpg"}},
        {{"replaced.jpg", "out.png"}, 1, "replaced.jpg" + corrupt, {}},
        {{"flipped.jpg", "out.png"}, 1, "flipped.jpg" + corrupt, {}},
        {{"late.jpg", "out.png"}, 1, "late.jpg" + corrupt, {}},
        {{"late.jpg", "late.jpg", "--gamma", "10"}, 1, "late.jpg" + corrupt, {}},
        {{"cut.jpg", "out.png"}, 1, "cut.jpg: damaged image: Premature end of input file", {}},
        {{"bad-text.png", "out.png"}, 1, "bad-text.png: damaged image: tEXt: CRC error", {}},
        {{"in.png", "out.png", "--mask", "late.jpg"}, 1, "late.jpg" + corrupt, {}},
        {{"late.jpg", "out.png", "--allow-damaged"},
         0,
         "late.jpg: written as decoded (--allow-damaged): Corrupt JPEG data: ",
         {"out.png"}},
        {{"in.png", "out.png", "--mask", "replaced.jpg", "--allow-damaged"},
         0,
         "replaced.jpg: used as decoded (--allow-damaged): Corrupt JPEG data: ",
         {"out.png"}},
        {{"cut.jpg", "out.png", "--allow-damaged"},
         1,
         "cut.jpg: damaged image: Premature end of input file",
         {}},
        {{"unnoticed.jpg", "out.png"}, 0, "", {"out.png"}},
        {{"titled.png", "out.jpg"},
         0,
         "out.jpg: PNG text (Author) not written: JPEG output holds none",
         {"out.jpg"}},
        {{"titled.png", "out.png", "--strip"}, 0, "", {"out.png"}},
        {{"described.tif", "out.png"},
         0,
         "out.png: the TIFF image description not written: PNG output holds none",
         {"out.png"}},
        {{"commented.jpg", "out.jpg"},
         0,
         "commented.jpg: the JPEG comment is not written: bcg does not carry JPEG comments",
         {"out.jpg"}},
        {{"commented.jpg", "out.jpg", "--strip"}, 0, "", {"out.jpg"}},
        {{"alpha.png", "out.jpg"},
         1,
         "out.jpg: JPEG keeps no alpha channel; give --background R,G,B to lay the picture on a "
         "colour, or write PNG, TIFF or WebP",
         {}},
        {{"-o", "full", "two/a.jpg", "two/b.jpg"}, 2, "full/a.jpg" + exists, {}},
        {{"-o", "full", "two/a.jpg", "two/b.jpg", "--skip-existing"}, 0, "", {"full/b.jpg"}},
        {{"-o", "full", "two/a.jpg", "two/b.jpg", "--overwrite"},
         0,
         "",
         {"full/a.jpg", "full/b.jpg"}},
        {{"-o", "odd", "two/a.jpg", "two/b.jpg", "--skip-existing"},
         2,
         "odd/b.jpg: is not a regular file; bcg writes only regular files",
         {}},
        {{"-o", "full", "replaced.jpg", "two/b.jpg"}, 1, "replaced.jpg" + corrupt, {"full/b.jpg"}},
        // Several files at once: each decoder's warnings, however late, are its own file's.
        {{"-o", "out", "late.jpg", "two/a.jpg", "replaced.jpg", "two/b.jpg", "photo.jpg", "--jobs",
          "5"},
         1,
         "late.jpg: damaged image: ",
         {"out/a.jpg", "out/b.jpg", "out/photo.jpg"}},
    };
    // Taken once from the original folder, which no row touches, and compared with each copy
    // afterwards.
    const std::map<std::string, std::string> before = Snapshot(base);
    // A copy of base; copying makes two files of a file's two names, so the second is made again.
    const auto fresh = [&] {
        fs::remove_all(dir_ / "run");
        fs::copy(base, dir_ / "run", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // Set explicitly, so that the later check of the mode does not depend on what the copy
        // carried over.
        fs::permissions(dir_ / "run/photo.jpg", fs::perms(0640));
        fs::remove(dir_ / "run/shared-too.jpg");
        fs::create_hard_link(dir_ / "run/shared.jpg", dir_ / "run/shared-too.jpg");
    };
    for (const auto& row : rows) {
        // The shell changes into the folder so that relative names, in arguments and messages
        // alike, are as a user would see them. exec puts bcg in the shell's place, so the status
        // is bcg's own. The arguments are joined with plain spaces and no quotes, so a row may not
        // use spaces or characters special to the shell. -q keeps progress lines away from the
        // messages.
        std::string command = "cd " + (dir_ / "run").string() + " && exec " BCG_EXE " -q";
        for (const std::string& arg : row.args)
            command += " " + arg;
        SCOPED_TRACE(command);
        fresh();
        // The captures go to dir_, outside the folder that is compared, so they do not count as
        // new files.
        const Outcome o =
            Process(dir_, {"-c", command + " --plugin=" BCG_PLUGIN}, {}, "/bin/sh").Wait();
        EXPECT_EQ(o.status, row.status) << o.err;
        // A row without a message demands silence, not merely any output.
        if (row.message.empty()) {
            EXPECT_EQ(o.err, "");
        } else {
            EXPECT_EQ(o.err.rfind("bcg: " + row.message, 0), 0u) << o.err;
        }
        const std::map<std::string, std::string> after = Snapshot(dir_ / "run");
        for (const auto& [name, bytes] : after) {
            // A file that is not named must have existed before with the same bytes. This catches
            // altered files, unexpected outputs and leftover temporary files alike.
            const bool named = std::ranges::find(row.changed, name) != row.changed.end();
            if (!named) {
                EXPECT_TRUE(before.contains(name) && before.at(name) == bytes) << name;
            }
        }
        // The loop above sees just what is still there, so deleted files need this second pass.
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(after.contains(name)) << name << " is gone";
    }
    // In place through a link: the link is still a link, the file it names kept its mode.
    fresh();
    const Outcome o =
        Process(dir_, {(dir_ / "run/link.jpg").string(), (dir_ / "run/link.jpg").string(),
                       "--gamma", "10", "--plugin=" BCG_PLUGIN})
            .Wait();
    ASSERT_EQ(o.status, 0) << o.err;
    // Writing a new file and renaming it over the link's own name would have turned the link into
    // a regular file.
    EXPECT_TRUE(fs::is_symlink(dir_ / "run/link.jpg"));
    EXPECT_EQ(fs::status(dir_ / "run/photo.jpg").permissions(), fs::perms(0640));
    // The content differs from the original, so the run did write through the link and did not
    // merely leave everything alone.
    EXPECT_NE(Slurp(dir_ / "run/photo.jpg"), photo);
    EXPECT_EQ(Field(dir_ / "run/photo.jpg", "width"), "600");
    // What --strip strips: PNG text and the TIFF description too; without it they are carried.
    for (const bool strip : {false, true}) {
        for (const auto& [from, to, field, text] :
             {std::tuple{"titled.png", "text.png", "png-comment-0-Author", "A. Photographer"},
              std::tuple{"described.tif", "text.tif", "image-description", "harbour at dusk"}}) {
            // Both rounds of the outer loop write the same names, hence --overwrite.
            std::vector<std::string> args{(dir_ / "run" / from).string(),
                                          P(std::string("run/") + to), "--overwrite",
                                          "--plugin=" BCG_PLUGIN};
            if (strip) args.push_back("--strip");
            ASSERT_EQ(Process(dir_, args).Wait().status, 0);
            EXPECT_EQ(Field(dir_ / "run" / to, field), strip ? "(none)" : text) << to;
        }
    }
    // A batch of damaged files at once: every warning line names one file, none comes twice.
    std::vector<std::string> batch{"-q", "-o", P("damaged"), "--allow-damaged", "--jobs", "4"};
    // Six copies of one damaged file give the same decoder warning, so the file name is what tells
    // the lines apart. A warning credited to the wrong file would show up as a repeated line.
    for (int i = 0; i < 6; ++i) {
        const std::string copy = P("garbled" + std::to_string(i) + ".jpg");
        fs::copy_file(base / "replaced.jpg", copy);
        batch.push_back(copy);
    }
    const Outcome many = Run(batch);
    EXPECT_EQ(many.status, 0) << many.err;
    std::istringstream lines(many.err);
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("bcg: " + P("garbled")) &&
                    line.find(".jpg: written as decoded (--allow-damaged): Corrupt JPEG data: ") !=
                        std::string::npos)
            << line;
        // seen holds the lines so far, so a count other than 0 means that this one came before.
        EXPECT_EQ(std::ranges::count(seen, line), 0) << line;
        seen.push_back(line);
    }
}

// Alpha laid on the background colour where the format keeps none: PPM, exactly.
TEST_F(BcgTest, BackgroundTakesTheAlphaWhereTheFormatKeepsNone) {
    const fs::path in = Save(Pattern(4), "alpha.png");
    const Outcome o = Run({in.string(), P("out.ppm"), "--background", "200,100,0"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const Pixels before = Read(in), after = Read(dir_ / "out.ppm");
    ASSERT_EQ(after.bands, 3);
    // Red, green, blue, in the order of --background and of the bands. Three different values show
    // whether the channels are mixed up.
    const int background[] = {200, 100, 0};
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
            for (int b = 0; b < 3; ++b) {
                // Alpha 255 keeps the sample and alpha 0 gives the background. With a sample of
                // 100 on background 200 and alpha 51, a is 0.2 and the result is 100 * 0.2 + 200 *
                // 0.8 = 180. The tolerance of 1 leaves room for rounding.
                const double a = before.At(x, y, 3) / 255.0;
                const double want = before.At(x, y, b) * a + background[b] * (1 - a);
                ASSERT_NEAR(after.At(x, y, b), want, 1.0) << x << "," << y << " band " << b;
            }
}

// A camera picture turned a quarter (orientation 6) with EXIF (camera, GPS, a thumbnail), XMP
// (rating, orientation), IPTC (keywords) and an ICC profile, into each format: what the format
// holds is carried, what it does not is named, and nothing describes the picture as it was.
TEST_F(BcgTest, MetadataIsCarriedAsFarAsTheFormatHoldsItAndTheRestIsNamed) {
    if (access(kExifTool, X_OK) != 0) GTEST_SKIP() << "exiftool (libimage-exiftool-perl) missing";
    Image photo = Pattern(3, 64, 40);
    vips_image_set_string(photo.get(), "exif-ifd0-Make", "TestCam");
    vips_image_set_int(photo.get(), "orientation", 6);
    const std::string icc = SrgbProfile();
    vips_image_set_blob_copy(photo.get(), "icc-profile-data", icc.data(), icc.size());
    const fs::path camera = Save(photo, "camera.jpg", "[Q=95]");
    const fs::path thumb = Save(Pattern(3, 16, 10), "thumb.jpg");
    // libvips saved the base picture, and exiftool adds the blocks beside it. The "#" in the
    // orientation option passes the number 6 as it is, not as a printed name.
    const Outcome tagged =
        Process(dir_,
                {"-q", "-overwrite_original", "-XMP-tiff:Orientation#=6", "-XMP:Rating=4",
                 "-IPTC:Keywords=harbour", "-GPSLatitude=10", "-GPSLatitudeRef=N",
                 "-ThumbnailImage<=" + thumb.string(), camera.string()},
                {}, kExifTool)
            .Wait();
    ASSERT_EQ(tagged.status, 0) << tagged.err;
    // Checks that the tags really got into the camera file. Without this, the cases that expect a
    // missing thumbnail would pass for a picture that never had one.
    ASSERT_EQ(Tag(camera, "XMP-tiff:Orientation"), "6");
    ASSERT_NE(Tag(camera, "ThumbnailLength"), "");

    struct Case {
        std::string output;
        std::vector<std::string> options;
        std::string warning;  // "" for none
        // Pairs of a tag and its expected value, where "" means that the tag must be missing.
        std::vector<std::pair<std::string, std::string>> tags;
    };
    std::vector<Case> cases = {
        {"out.jpg",
         {},
         "",
         {{"Make", "TestCam"},
          {"GPSLatitude", "10"},
          {"Keywords", "harbour"},
          {"Rating", "4"},
          {"IFD0:Orientation", "1"},
          {"XMP-tiff:Orientation", "1"},
          {"ThumbnailLength", ""}}},
        {"out.png",
         {},
         "IPTC not written: PNG output keeps EXIF, XMP and ICC only",
         {{"Make", "TestCam"},
          {"Keywords", ""},
          {"Rating", "4"},
          {"XMP-tiff:Orientation", "1"},
          {"ThumbnailLength", ""}}},
        {"out.tif",
         {},
         "EXIF and IPTC not written: TIFF output keeps XMP and ICC only",
         {{"Make", ""}, {"Keywords", ""}, {"Rating", "4"}, {"XMP-tiff:Orientation", "1"}}},
        {"stripped.jpg",
         {"--strip"},
         "",
         {{"Make", ""},
          {"GPSLatitude", ""},
          {"Keywords", ""},
          {"Rating", ""},
          {"XMP-tiff:Orientation", ""},
          {"ThumbnailLength", ""}}},
    };
    if (HasOperation("heifsave"))
        cases.push_back({"out.heic",
                         {"--quality", "95"},
                         "IPTC not written: HEIF output keeps EXIF, XMP and ICC only",
                         {{"Make", "TestCam"}, {"Keywords", ""}, {"Rating", "4"}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args{camera.string(), P(c.output), "--brightness", "10"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome o = Run(args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, c.warning.empty() ? "" : "bcg: " + P(c.output) + ": " + c.warning + "\n");
        const fs::path out = dir_ / c.output;
        // Either the tag says 1 or the format gives none. A value such as 6 would describe the
        // picture as it was before the turn.
        const std::string orientation = Field(out, "orientation");
        EXPECT_TRUE(orientation == "1" || orientation == "(none)") << orientation;
        EXPECT_EQ(Field(out, "width"), "40");
        // The profile is expected in each case, the stripped one included, because without it the
        // colours would no longer be defined.
        EXPECT_EQ(Blob(out, "icc-profile-data"), icc);
        for (const auto& [tag, value] : c.tags)
            EXPECT_EQ(Tag(out, tag), value) << tag;
    }
    if (HasOperation("heifsave")) {
        // HEIF gives its XMP back for the next file.
        const Outcome o = Run({P("out.heic"), P("back.jpg")});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(Tag(dir_ / "back.jpg", "Rating"), "4");
    }
    // libvips reads no EXIF from TIFF files: a TIFF that holds some says so. Its IPTC records,
    // which TIFF holds bare, reach a JPEG.
    const Outcome tiffTagged = Process(dir_,
                                       {"-q", "-overwrite_original", "-Make=TestCam",
                                        "-GPSLatitude=10", "-IPTC:Keywords=pier", P("out.tif")},
                                       {}, kExifTool)
                                   .Wait();
    // exiftool has changed out.tif in place, so from here on the file holds EXIF and IPTC that bcg
    // did not put there.
    ASSERT_EQ(tiffTagged.status, 0) << tiffTagged.err;
    const Outcome o = Run({P("out.tif"), P("from-tiff.jpg")});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err,
              "bcg: " + P("out.tif") +
                  ": EXIF not read: bcg reads XMP, IPTC and ICC from TIFF files, not EXIF\n");
    // The rating was written to camera.jpg, went into out.tif as XMP, and now reaches the JPEG:
    // two runs of bcg in a row have carried it.
    EXPECT_EQ(Tag(dir_ / "from-tiff.jpg", "Rating"), "4");
    EXPECT_EQ(Tag(dir_ / "from-tiff.jpg", "Keywords"), "pier");
}

// Probe plug-ins write 10, 20, 30 (and 40) into byte positions 0, 1, 2 (and 3): the file must
// show them as blue, green, red (and alpha), in strips and whole, and a grey image's one byte.
TEST_F(BcgTest, OtherPluginsGetBlueFirstBytesInStripsAndWhole) {
    const fs::path rgb = Save(Pattern(3), "rgb.png"), rgba = Save(Pattern(4), "rgba.png");
    const fs::path grey = Save(Pattern(1), "grey.png");
    // One probe takes the picture in strips and the other whole, and both must see the same order
    // of bytes.
    for (const char* probe : {BCG_PROBE_STRIPS_PLUGIN, BCG_PROBE_WHOLE_PLUGIN}) {
        SCOPED_TRACE(probe);
        // The expected values are in the band order of libvips, red first. The probe writes 10 at
        // byte 0, which is blue, so an RGB file reads 30, 20, 10. The pixels of the input do not
        // matter, as the probe overwrites them.
        for (const auto& [in, want] : {std::pair{rgb, std::vector<int>{30, 20, 10}},
                                       std::pair{rgba, std::vector<int>{30, 20, 10, 40}},
                                       std::pair{grey, std::vector<int>{10}}}) {
            SCOPED_TRACE(in);
            const Outcome o =
                Process(dir_, {in.string(), P("out.png"), "--plugin", probe, "--overwrite"}).Wait();
            ASSERT_EQ(o.status, 0) << o.err;
            const Pixels out = Read(dir_ / "out.png");
            // Guards the index into want in the loops below.
            ASSERT_EQ(out.bands, static_cast<int>(want.size()));
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x)
                    for (int b = 0; b < out.bands; ++b)
                        ASSERT_EQ(out.At(x, y, b), want[b]) << x << "," << y << " band " << b;
        }
    }
}

// --set takes every key the plug-in's settings have, the tone filter's own among them, and
// refuses a key they do not have, naming those they have; a tone option is a key's shorthand.
TEST_F(BcgTest, SetTakesTheKeysThePluginHasAndRefusesOthers) {
    const fs::path in = Save(Pattern(3), "in.png");
    Outcome o = Run({in.string(), P("out.png"), "--set", "Gamma=40", "--set", "Selector=448"});
    ASSERT_EQ(o.status, 0) << o.err;
    // 448 is 64 + 128 + 256, the three brightness bits. Gamma 40 therefore reaches no channel and
    // brightness is 0, so the picture must come out as with all parameters at 0.
    ExpectAdjusted(Read(in), Read(dir_ / "out.png"), TablesFor(0, 0, 40, 448));
    const std::string whole = BCG_PROBE_WHOLE_PLUGIN, strips = BCG_PROBE_STRIPS_PLUGIN;
    // The first three rows end with status 2 and one line that names the key. In the third, a tone
    // option meets a plug-in without a Gamma setting and is refused just like --set would be. The
    // last two are accepted in silence.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--set", "Raduis=8", "--plugin", BCG_PLUGIN},
         2,
         "bcg: --set Raduis: Brightness / Contrast / Gamma (" BCG_PLUGIN
         ") has no setting Raduis; its settings are Brightness=0, Contrast=0, Gamma=0, "
         "Selector=511\n"},
        {{"--set", "Gamma=140", "--plugin", BCG_PLUGIN},
         2,
         "bcg: --set Gamma=140: \"Gamma\" 140 is outside -100..100\n"},
        {{"--gamma", "40", "--plugin", whole},
         2,
         "bcg: --gamma: Byte order probe (" + whole +
             ") has no setting Gamma; its settings are Level=0 (set them with --set "
             "KEY=VALUE)\n"},
        {{"--set", "Level=3", "--plugin", whole}, 0, ""},
        {{"--set", "Gamma=40", "--plugin", strips}, 0, ""},
    };
    for (const auto& c : cases) {
        // Uses the fourth argument too, so every row needs at least four.
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[3]);
        std::vector<std::string> args{in.string(), P("probe.png"), "--overwrite"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        o = Process(dir_, args).Wait();
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.message);
    }
}

TEST_F(BcgTest, GreyImagesSayWhenTheChannelLettersNameNoGreyByte) {
    const fs::path in = Save(Pattern(1), "grey.png");
    // Brightness is limited to red, which a grey image does not have, while the letters for gamma
    // include b. One parameter is therefore without effect and gets a message, and the other
    // works, which is why the expected tables have brightness 0 and gamma 20.
    Outcome o = Run({in.string(), P("out.png"), "--channels", "b=r,g=gb", "--brightness", "10",
                     "--gamma", "20"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "bcg: " + in.string() +
                         ": a grey image, whose one channel takes the letter b: brightness is set "
                         "for r or g only and leaves it unchanged\n");
    ExpectAdjusted(Read(in), Read(dir_ / "out.png"), TablesFor(0, 0, 20, 511));
    // As soon as b is among the letters, the grey channel is covered. The red one beside it is no
    // reason for a message.
    o = Run({in.string(), P("out.png"), "--channels", "b=rb", "--brightness", "10", "--overwrite"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    ExpectAdjusted(Read(in), Read(dir_ / "out.png"), TablesFor(10, 0, 0, 511));
}

TEST_F(BcgTest, SkipExistingPassesOverFinishedOutputs) {
    const fs::path a = Save(Pattern(3), "a.png"), b = Save(Pattern(1), "b.png");
    fs::create_directory(dir_ / "out");
    // The content is not an image at all. That an output of this name exists is enough to pass it
    // over, and its bytes must stay.
    WriteFile("out/a.png", "finished before");
    const Outcome o =
        Run({"-o", P("out"), a.string(), b.string(), "--gamma", "20", "--skip-existing"});
    ASSERT_EQ(o.status, 0) << o.err;
    // The progress counts just the files still to be done, [1/1], while the closing line counts
    // both.
    EXPECT_EQ(o.err, "[1/1] " + b.string() + " -> " + P("out/b.png") +
                         "\nbcg: 1 of 2 images adjusted, 0 failed, 1 passed over "
                         "(--skip-existing)\n");
    EXPECT_EQ(Slurp(dir_ / "out/a.png"), "finished before");
    ExpectAdjusted(Read(b), Read(dir_ / "out/b.png"), TablesFor(0, 0, 20, 511));
}

// Every example of --help runs as written, in order (the preset of one serves the next), on
// files of the names it uses.
TEST_F(BcgTest, EveryHelpExampleWorksAsWritten) {
    Outcome o = Run({"--help"});
    ASSERT_EQ(o.status, 0);
    const size_t at = o.out.find("Examples:\n");
    ASSERT_NE(at, std::string::npos);
    // Skips the heading itself: "Examples:" and its newline are 10 characters.
    std::istringstream lines(o.out.substr(at + 10));
    std::vector<std::string> examples;
    // Reads on while lines begin with two spaces and "bcg ", and stops at the first that does not.
    // Dropping those 6 characters leaves the arguments, to which the path of the built program is
    // added later.
    for (std::string line; std::getline(lines, line) && line.starts_with("  bcg ");)
        examples.push_back(line.substr(6));
    // If the layout of the help changed, the loop above could find nothing, and the test would
    // pass without running a single example.
    ASSERT_GE(examples.size(), 5u);
    for (const char* folder : {"holiday", "raw"})
        fs::create_directory(dir_ / folder);
    Save(Pattern(3, 80, 60), "photo.jpg");
    Save(Pattern(3, 80, 60), "scan.png");
    Save(Pattern(3, 80, 60), "holiday/beach.jpg");
    Save(Pattern(3, 50, 70), "holiday/harbour.jpg");
    // A 16-bit file, so the example that reads the raw folder has to cope with deep samples.
    Save(Pattern(3, 80, 60, true), "raw/scan1.tif");
    Save(Pattern(3, 80, 60), "portrait.png");
    Save(Pattern(1, 80, 60), "face.png");
    Save(Pattern(4, 80, 60), "logo.png");
    for (const std::string& example : examples) {
        SCOPED_TRACE(example);
        // A shell runs each example, so quotes and wildcards in it work as they would for a user.
        // The plug-in option goes at the very end, after the example's own arguments.
        o = Process(dir_,
                    {"-c", "cd " + dir_.string() + " && exec " BCG_EXE " " + example +
                               " --plugin=" BCG_PLUGIN},
                    {}, "/bin/sh")
                .Wait();
        EXPECT_EQ(o.status, 0) << o.err;
    }
    // A status of 0 does not say where a result went, so the names promised by the examples are
    // checked as well.
    for (const char* written :
         {"photo-bright.jpg", "photo-warm.jpg", "warm.xml", "adjusted/beach-warm.jpg",
          "adjusted/harbour-warm.jpg", "web/scan1.jpg", "out.png", "before-after.png", "logo.jpg"})
        EXPECT_TRUE(fs::exists(dir_ / written)) << written;
}

// A folder with no room left: the run fails saying so and leaves no partial file.
TEST_F(BcgTest, AFullDiskIsNamedAndLeavesNoPartialFile) {
    const fs::path full = dir_ / "full";
    fs::create_directory(full);
    // A file system of 256 KiB stands for the full disk. Mounting it needs root, so in an ordinary
    // account the test is skipped.
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root: " << std::strerror(errno);
    // The input needs 3,000,000 bytes and lies outside the small file system. Its output, a PPM of
    // the same size, cannot fit into it.
    const fs::path in = Save(Pattern(3, 1000, 1000), "big.ppm");
    const Outcome o = Run({in.string(), (full / "out.ppm").string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("no space left on device"), std::string::npos) << o.err;
    EXPECT_EQ(FileCount(full), 0u);
    // Has to happen before TearDown, which cannot remove a mounted folder. The checks above are
    // EXPECT, so a failure among them does not skip this line.
    umount(full.c_str());
}

// In a batch, every file that fails on a full disk names the cause, and no further file
// starts; a folder that cannot be written into stops the batch in one line before any file.
TEST_F(BcgTest, AFolderEveryFileWouldFailInStopsTheBatch) {
    const fs::path full = dir_ / "full", locked = dir_ / "locked";
    fs::create_directory(full);
    fs::create_directory(locked);
    // The second folder is mounted read-only instead of just losing its write permission, because
    // the test runs as root here and permission bits do not stop root.
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=600k") != 0 ||
        mount("tmpfs", locked.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root: " << std::strerror(errno);
    // The folder is the fifth argument, index 4. The second half of the test replaces it there and
    // uses the rest of the list again.
    std::vector<std::string> args{"-q", "--jobs", "2", "-o", full.string()};
    // Each output takes about 270,000 bytes and the file system holds 614,400, so there is room
    // for two of the twelve. The others must fail or not be started.
    for (int i = 0; i < 12; ++i)
        args.push_back(Save(Pattern(3, 300, 300), "p" + std::to_string(i) + ".ppm").string());
    const Outcome o = Run(args);
    EXPECT_EQ(o.status, 1);
    std::istringstream lines(o.err);
    int failures = 0;
    for (std::string line; std::getline(lines, line);) {
        // Lines of another kind, such as the summary, are passed over. Each line about a file that
        // could not be written must end with the cause.
        if (line.find("cannot write") == std::string::npos) continue;
        ++failures;
        EXPECT_TRUE(line.ends_with(": cannot write: no space left on device")) << line;
    }
    // Without this, a report with no such line at all would get through the loop above.
    EXPECT_GT(failures, 0) << o.err;
    EXPECT_NE(o.err.find("bcg: stopped: " + full.string() + ": no space left on device; "),
              std::string::npos)
        << o.err;
    umount(full.c_str());
    // The same twelve inputs, now into the read-only folder. One line has to do for the whole
    // batch, since the folder is at fault and not a file.
    args[4] = locked.string();
    const Outcome readOnly = Run(args);
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_EQ(readOnly.err, "bcg: " + locked.string() +
                                ": cannot write into the folder: read-only file system; nothing "
                                "was adjusted\n");
    umount(locked.c_str());
}

// A folder where an image file is expected is said as such, with what to give instead.
TEST_F(BcgTest, AFolderWhereAFileIsExpectedIsSaidWithTheFix) {
    const fs::path in = Save(Pattern(3), "in.png");
    fs::create_directory(dir_ / "d1");
    Outcome o = Run({in.string(), P("d1")});
    // A folder given as the output is a mistake in the command line and ends with 2. Further down,
    // a folder given as one of the inputs counts as an image that failed, and ends with 1.
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "bcg: " + P("d1") + ": is a folder; to write " + in.string() +
                         "'s result into it, give it with -o: bcg -o " + P("d1") + " " +
                         in.string() + "\n");
    o = Run({"-q", "-o", P("dd"), P("d1")});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "bcg: " + P("d1") +
                         ": is a folder, not an image file (give -r to adjust the images in it "
                         "and its subfolders)\nbcg: 0 of 1 images adjusted, 1 failed\n");
}

// -r over a tree whose months hold the same names, with a link loop and a link out of it: the
// tree comes back under -o, and each link is said once.
TEST_F(BcgTest, ATreeComesBackUnderTheOutputFolder) {
    for (const char* month : {"tree/2023-01", "tree/2023-02/raw"})
        fs::create_directories(dir_ / month);
    // The files share name and content, so just their folders tell them apart. An output tree
    // flattened into one folder would make them collide.
    const Image pattern = Pattern(3);
    for (const char* file : {"tree/2023-01/IMG_0001.png", "tree/2023-02/IMG_0001.png",
                             "tree/2023-02/raw/IMG_0001.png", "outside.png"})
        Save(pattern, file);
    // Relative to raw, ".." is tree/2023-02, which contains raw. Following the link would go round
    // without end.
    fs::create_directory_symlink("..", dir_ / "tree/2023-02/raw/loop");
    // Points two levels up, to a picture beside the tree and not in it.
    fs::create_symlink("../../outside.png", dir_ / "tree/2023-01/outside.png");
    const Outcome o = Run({"-q", "-r", "-o", P("out"), P("tree"), "--brightness", "30"});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* file :
         {"2023-01/IMG_0001.png", "2023-02/IMG_0001.png", "2023-02/raw/IMG_0001.png"})
        ExpectAdjusted(Read(dir_ / "tree" / file), Read(dir_ / "out" / file),
                       TablesFor(30, 0, 0, 511));
    // One entry means that the linked picture was left out, and not written under the name of its
    // link.
    EXPECT_EQ(FileCount(dir_ / "out" / "2023-01"), 1u);
    // The message gives the target resolved to its real path, hence canonical; the temporary
    // folder itself may lie behind a link on some systems. Both links are reported although -q is
    // given, and neither changes the exit status.
    EXPECT_EQ(o.err, "bcg: " + P("tree/2023-01/outside.png") + ": a link to " +
                         fs::canonical(dir_ / "outside.png").string() + ", outside " + P("tree") +
                         "; left out (give it as an input of its own to adjust it)\nbcg: " +
                         P("tree/2023-02/raw/loop") + ": a link back to " + P("tree/2023-02") +
                         " (a loop); not followed\n");
}

}  // namespace
