// Runs the built bcg as a user would, on images made here with libvips, and checks its files,
// metadata, messages and exit statuses against an independent computation of the filter's
// tables.
#include <gtest/gtest.h>

#include <vips/vips.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/reference_tone.h"
#include "support/spawn.h"

namespace {

namespace fs = std::filesystem;
using Table = std::array<uint8_t, 256>;

struct Outcome {
    int status = -1;  // exit status, or 128 + signal when killed
    std::string out;
    std::string err;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A running bcg; its standard output and error go to files of the test's folder.
class Process {
public:
    Process(const fs::path& dir, std::vector<std::string> args, std::vector<std::string> env = {},
            const std::string& exe = BCG_EXE)
        : dir_(dir) {
        args.insert(args.begin(), exe);
        const FilterSpace::test::SpawnArrays spawn(args, env);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (dir / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, (dir / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(
            posix_spawn(&pid_, exe.c_str(), &files, nullptr, spawn.argv.data(), spawn.envp.data()),
            0);
        posix_spawn_file_actions_destroy(&files);
    }

    pid_t Pid() const { return pid_; }

    Outcome Wait() {
        int raw = 0;
        waitpid(pid_, &raw, 0);
        Outcome o;
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        o.out = Slurp(dir_ / "stdout");
        o.err = Slurp(dir_ / "stderr");
        return o;
    }

    bool Running() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    fs::path dir_;
    pid_t pid_ = -1;
};

// The filter's three tables for one byte position, composed brightness, contrast, gamma.
Table Expected(int b, int c, int g) {
    Table t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(FilterSpace::test::GammaEntry(
            g, FilterSpace::test::ContrastEntry(c, FilterSpace::test::BrightnessEntry(b, i))));
    return t;
}

// Tables of the red, green and blue channels under a selector (grey takes the blue one).
struct Tables {
    Table red, green, blue;
};

Tables TablesFor(int b, int c, int g, int selector) {
    const auto table = [&](int shift) {  // blue 0, green 1, red 2
        const auto on = [&](int bit) { return (selector & (bit << shift)) != 0; };
        return Expected(on(64) ? b : 0, on(8) ? c : 0, on(1) ? g : 0);
    };
    return {table(2), table(1), table(0)};
}

// An image's samples as libvips reads them: rows of width * bands bytes (or 16-bit words).
struct Pixels {
    int width = 0, height = 0, bands = 0;
    VipsBandFormat format = VIPS_FORMAT_UCHAR;
    std::vector<uint8_t> bytes;

    int At(int x, int y, int band) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * bands + band;
        if (format == VIPS_FORMAT_USHORT) return reinterpret_cast<const uint16_t*>(bytes.data())[i];
        return bytes[i];
    }
};

struct ImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, ImageUnref>;

// A w x h pattern of 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA) bands of 8 bits, or of
// 16 bits when wide.
Image Pattern(int bands, int w = 61, int h = 37, bool wide = false) {
    std::vector<uint16_t> samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int b = 0; b < bands; ++b) {
                const int v = (x * (13 - 3 * b) + y * (1 + 5 * b) + 40 * b) & 255;
                samples.push_back(static_cast<uint16_t>(wide ? v * 256 + ((x * 37) & 255) : v));
            }
    std::vector<uint8_t> narrow(samples.begin(), samples.end());
    const void* data = wide ? static_cast<const void*>(samples.data()) : narrow.data();
    const size_t size = samples.size() * (wide ? 2 : 1);
    Image image(vips_image_new_from_memory_copy(data, size, w, h, bands,
                                                wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR));
    const bool grey = bands <= 2;
    image->Type = wide ? (grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16)
                       : (grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
    return image;
}

Pixels Read(const fs::path& path) {
    Pixels p;
    Image image(vips_image_new_from_file(path.c_str(), nullptr));
    if (!image) {
        ADD_FAILURE() << path << ": " << vips_error_buffer();
        vips_error_clear();
        return p;
    }
    p = {image->Xsize, image->Ysize, image->Bands, image->BandFmt, {}};
    size_t size = 0;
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
    ASSERT_EQ(in.bands, out.bands);
    ASSERT_EQ(in.width * in.height, out.width * out.height);
    const bool grey = in.bands <= 2;
    const Table* tables[] = {grey ? &t.blue : &t.red, &t.green, &t.blue};
    int mismatches = 0;
    for (int y = 0; y < out.height && mismatches < 5; ++y) {
        for (int x = 0; x < out.width && mismatches < 5; ++x) {
            const auto [ix, iy] = turn ? turn(x, y) : std::pair{x, y};
            const bool on = !selected || selected(ix, iy);
            for (int b = 0; b < out.bands; ++b) {
                const int v = in.At(ix, iy, b);
                const bool colour = b < (grey ? 1 : 3);
                const int want = on && colour ? (*tables[b])[v] : v;
                if (out.At(x, y, b) != want && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " band " << b << " is "
                                  << out.At(x, y, b) << ", expected " << want;
            }
        }
    }
}

std::string Field(const fs::path& path, const char* name) {
    Image image(vips_image_new_from_file(path.c_str(), nullptr));
    char* text = nullptr;
    if (!image || vips_image_get_as_string(image.get(), name, &text)) {
        vips_error_clear();
        return "(none)";
    }
    std::string value = text;
    g_free(text);
    return value;
}

std::string Blob(const fs::path& path, const char* name) {
    Image image(vips_image_new_from_file(path.c_str(), nullptr));
    const void* data = nullptr;
    size_t size = 0;
    if (!image || vips_image_get_blob(image.get(), name, &data, &size)) {
        vips_error_clear();
        return "(none)";
    }
    return std::string(static_cast<const char*>(data), size);
}

size_t FileCount(const fs::path& dir) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

class BcgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(VIPS_INIT("bcg_end_to_end_test"), 0);
        vips_cache_set_max(0);  // files are rewritten under the same names
    }

    void SetUp() override {
        char name[] = "/tmp/bcg-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes image as dir/name; options go to the saver ("name[Q=90]" style).
    fs::path Save(VipsImage* image, const std::string& name, const std::string& options = "") {
        const fs::path path = dir_ / name;
        EXPECT_EQ(vips_image_write_to_file(image, (path.string() + options).c_str(), nullptr), 0)
            << vips_error_buffer();
        return path;
    }
    fs::path Save(const Image& image, const std::string& name, const std::string& options = "") {
        return Save(image.get(), name, options);
    }
    fs::path WriteFile(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    Outcome Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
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
        const std::string name = std::string(c.input).substr(0, std::string(c.input).find('['));
        const std::string options = std::string(c.input).substr(name.size());
        const fs::path in = Save(Pattern(c.bands), name, options);
        std::vector<std::string> args{in.string(), P(c.output)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome o = Run(args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        ExpectAdjusted(Read(in), Read(dir_ / c.output),
                       TablesFor(c.params[0], c.params[1], c.params[2], c.params[3]));
        fs::remove(dir_ / c.output);
    }
}

TEST_F(BcgTest, PaletteImagesKeepTheirLookInFullColour) {
    const fs::path in = Save(Pattern(3), "palette.png", "[palette=true,colours=16]");
    ASSERT_NE(Field(in, "palette-bit-depth"), "(none)");
    const Outcome o = Run({in.string(), P("out.png"), "--contrast", "30"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Field(dir_ / "out.png", "palette-bit-depth"), "(none)");
    ExpectAdjusted(Read(in), Read(dir_ / "out.png"), TablesFor(0, 30, 0, 511));
}

TEST_F(BcgTest, MetadataTravelsAndTurnedPicturesComeOutUpright) {
    Image photo = Pattern(3, 64, 40);
    vips_image_set_string(photo.get(), "exif-ifd0-Make", "TestCam");
    vips_image_set_string(photo.get(), "exif-ifd0-Model", "Model 7");
    vips_image_set_int(photo.get(), "orientation", 6);
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rating>4</rating></x:xmpmeta>";
    vips_image_set_blob_copy(photo.get(), "xmp-data", xmp.data(), xmp.size());
    VipsBlob* profile = nullptr;
    ASSERT_EQ(vips_profile_load("srgb", &profile, nullptr), 0);
    size_t profileSize = 0;
    const void* profileData = vips_blob_get(profile, &profileSize);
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
        EXPECT_EQ(Field(result, "orientation"), "1");
        EXPECT_EQ(Field(result, "width"), "40");
        EXPECT_EQ(Field(result, "height"), "64");
        EXPECT_EQ(Field(result, "exif-ifd0-Make").substr(0, 7), "TestCam");
        EXPECT_EQ(Field(result, "exif-ifd0-Model").substr(0, 7), "Model 7");
        EXPECT_EQ(Blob(result, "xmp-data"), xmp);
        EXPECT_EQ(Blob(result, "icc-profile-data"), icc);
    }
    // Orientation 6: the picture is turned a quarter clockwise; output (x, y) is input
    // (y, 39 - x).
    ExpectAdjusted(Read(png), Read(dir_ / "out.png"), TablesFor(20, 0, 0, 511), {},
                   [](int x, int y) {
                       return std::pair{y, 39 - x};
                   });
    // A JPEG written at quality 92 keeps full colour resolution: no chroma subsampling.
    EXPECT_EQ(Field(dir_ / "out.jpg", "jpeg-chroma-subsample"), "4:4:4");
}

TEST_F(BcgTest, DeepSamplesAndFramesAreRefusedUnlessAllowed) {
    const fs::path png16 = Save(Pattern(3, 61, 37, true), "deep.png");
    const fs::path tif16 = Save(Pattern(1, 61, 37, true), "deep.tif");
    Image frames = Pattern(3, 20, 30);
    vips_image_set_int(frames.get(), "page-height", 15);
    const fs::path gif = Save(frames, "two.gif");
    const struct {
        fs::path input;
        std::string message;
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
        EXPECT_FALSE(fs::exists(dir_ / "out.png"));
        o = Run({c.input.string(), P("out.png"), "--gamma", "10", c.allow});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(fs::exists(dir_ / "out.png"));
        fs::remove(dir_ / "out.png");
    }
    // 16-bit samples become their high byte, with one warning line, then are adjusted.
    const Outcome o = Run({png16.string(), P("out.png"), "--gamma", "10", "--allow-8bit"});
    EXPECT_EQ(o.err,
              "bcg: " + png16.string() + ": 16-bit samples converted to 8 bits (--allow-8bit)\n");
    Pixels high = Read(png16);
    for (size_t i = 0; i < high.bytes.size() / 2; ++i)
        high.bytes[i] = static_cast<uint8_t>(high.At(0, 0, static_cast<int>(i)) >> 8);
    high.bytes.resize(high.bytes.size() / 2);
    high.format = VIPS_FORMAT_UCHAR;
    ExpectAdjusted(high, Read(dir_ / "out.png"), TablesFor(0, 0, 10, 511));
}

TEST_F(BcgTest, MaskSelectsTheNonBlackPixelsAndMustFitTheImage) {
    const fs::path in = Save(Pattern(3), "in.png");
    const auto selected = [](int x, int y) { return (x / 3 + y) % 2 == 0; };
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            for (int b = 0; b < 3; ++b)
                bytes.push_back(selected(x, y) && b == 2 ? 9 : 0);
    Image mask(
        vips_image_new_from_memory_copy(bytes.data(), bytes.size(), 61, 37, 3, VIPS_FORMAT_UCHAR));
    const fs::path maskFile = Save(mask, "mask.png");
    for (const char* threads : {"1", "4"}) {
        const Outcome o = Run({in.string(), P("out.png"), "--brightness", "40", "--mask",
                               maskFile.string(), "--threads", threads});
        ASSERT_EQ(o.status, 0) << o.err;
        ExpectAdjusted(Read(in), Read(dir_ / "out.png"), TablesFor(40, 0, 0, 511), selected);
    }
    VipsImage* cut = nullptr;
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
    EXPECT_EQ(first,
              "<FilterSettings>\n\t<Brightness>-20</Brightness>\n\t<Contrast>0</Contrast>\n"
              "\t<Gamma>30</Gamma>\n\t<Selector>319</Selector>\n</FilterSettings>\n");

    const fs::path other = Save(Pattern(1, 20, 90), "other.png");
    o = Run(
        {other.string(), P("b.png"), "--preset", P("first.xml"), "--save-preset", P("second.xml")});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Slurp(dir_ / "second.xml"), first);

    o = Run({in.string(), P("c.png"), "--preset", P("first.xml"), "--contrast", "10"});
    ASSERT_EQ(o.status, 0) << o.err;
    ExpectAdjusted(Read(in), Read(dir_ / "c.png"), TablesFor(-20, 10, 30, 511 - 128 - 64));
}

TEST_F(BcgTest, BadInputGetsOneLineNamingTheFileAndNothingIsWritten) {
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
    WriteFile("huge.pgm", "P5\n50000 50000\n255\n" + std::string(100, 'x'));
    WriteFile("preset.xml", "Brightness = 20\n");
    WriteFile("fake.so", "not a library");
    const std::string in = Save(Pattern(3), "in.png").string();
    const size_t files = FileCount(dir_) + 2;  // and the two output captures
    const std::string unreadable =
        ": not a readable image (damaged, or of a format bcg does not read: see bcg --info)";
    const struct {
        std::vector<std::string> args;
        std::string message;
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
        {{in, P("out.xyz")}, P("out.xyz") + ": cannot write images of type \"xyz\" (known: ", 1},
        {{in, P("nodir/out.png")},
         P("nodir/out.png") + ": cannot write into " + P("nodir") + ": No such file or directory",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome o = Process(dir_, c.args).Wait();  // last --plugin wins over none
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err.rfind("bcg: " + c.message, 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_FALSE(entry.path().filename().string().starts_with("out")) << entry.path();
        EXPECT_EQ(FileCount(dir_), files) << "no temporary file left";
    }
}

TEST_F(BcgTest, ReplacesItsInputOnlyAfterSuccess) {
    const fs::path in = Save(Pattern(3), "in.png");
    const Pixels before = Read(in);
    const std::string original = Slurp(in);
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
    Outcome o = Run({"-o", P("out"), a.string(), b.string(), c.string(), "--gamma", "20"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "[1/3] " + a.string() + " -> " + P("out/a.png") + "\nbcg: " + b.string() +
                         ": not a readable image (damaged, or of a format bcg does not read: see "
                         "bcg --info)\n[3/3] " +
                         c.string() + " -> " + P("out/c.pgm") +
                         "\nbcg: 2 of 3 images adjusted, 1 failed\n");
    ExpectAdjusted(Read(a), Read(dir_ / "out/a.png"), TablesFor(0, 0, 20, 511));
    ExpectAdjusted(Read(c), Read(dir_ / "out/c.pgm"), TablesFor(0, 0, 20, 511));
    EXPECT_FALSE(fs::exists(dir_ / "out/b.png"));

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
        EXPECT_FALSE(fs::exists(dir_ / "out"));
        EXPECT_EQ(Slurp(ax), original);
    }
    const Outcome o = Run({"-o", P("a"), ax, ay, "--in-place", "--brightness", "5", "-q"});
    ASSERT_EQ(o.status, 0) << o.err;
    ExpectAdjusted(Read(dir_ / "b/x.png"), Read(ax), TablesFor(5, 0, 0, 511));
}

TEST_F(BcgTest, ParallelJobsWriteWhatOneJobWritesAndReportInInputOrder) {
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
        const int bands = i % 4 + 1;
        const bool jpeg = bands % 2 == 1 && i % 3 == 0;  // JPEG holds no alpha
        const std::string name = "in" + std::to_string(i) + (jpeg ? ".jpg" : ".png");
        files.push_back(Save(Pattern(bands, 300 + 17 * i, 200), name).string());
    }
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
        for (size_t at; (at = reports[j].find(folder)) != std::string::npos;)
            reports[j].replace(at, folder.size(), "OUT");
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_NE(reports[0].find("bcg: 12 of 13 images adjusted, 1 failed\n"), std::string::npos)
        << reports[0];
    for (const auto& entry : fs::directory_iterator(dir_ / "out1"))
        EXPECT_EQ(Slurp(entry.path()), Slurp(dir_ / "out6" / entry.path().filename()))
            << entry.path();
    EXPECT_EQ(FileCount(dir_ / "out1"), 12u);
}

TEST_F(BcgTest, CompareShowsBeforeLeftAndAfterRight) {
    const fs::path in = Save(Pattern(3), "in.png");
    const Outcome o =
        Run({in.string(), P("out.png"), "--contrast", "60", "--compare", P("cmp.png")});
    ASSERT_EQ(o.status, 0) << o.err;
    const Pixels cmp = Read(dir_ / "cmp.png");
    ASSERT_EQ(cmp.width, 61 * 2 + 8);
    ASSERT_EQ(cmp.height, 37);
    const Pixels original = Read(in);
    const auto half = [&](int left) {
        Pixels p{61, 37, 3, VIPS_FORMAT_UCHAR, {}};
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 61; ++x)
                for (int b = 0; b < 3; ++b)
                    p.bytes.push_back(static_cast<uint8_t>(cmp.At(left + x, y, b)));
        return p;
    };
    ExpectAdjusted(original, half(0), TablesFor(0, 0, 0, 0));
    ExpectAdjusted(original, half(69), TablesFor(0, 60, 0, 511));
    EXPECT_EQ(cmp.At(64, 10, 0), 255) << "the gap is white";
}

TEST_F(BcgTest, InfoVersionAndUsageOutsideABuildTree) {
    Outcome o = Run({"--info"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Name:           Brightness / Contrast / Gamma\n"), std::string::npos);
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
    EXPECT_EQ(o.out.rfind("bcg 1.0.0\nlibvips 8.", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("interface version 1020000\n"), std::string::npos) << o.out;

    // An installed bcg (no build tree around it) asked nothing prints its usage, writes nothing.
    fs::create_directories(dir_ / "bin");
    fs::copy_file(BCG_EXE, dir_ / "bin/bcg");
    Process bare(dir_, {}, {}, (dir_ / "bin/bcg").string());
    o = bare.Wait();
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.rfind("Usage:\n", 0), 0u) << o.err;
    EXPECT_EQ(FileCount(dir_), 3u) << "bin and the two output captures";
}

// Runs bcg on a large image, sends SIGINT once ready() says the phase has begun, and checks
// that it stops within a second, writes nothing and leaves no temporary file.
void ExpectPromptStop(const fs::path& dir, const std::vector<std::string>& args,
                      const std::function<bool(pid_t)>& ready, const std::string& output) {
    Process run(dir, args);
    for (int i = 0; i < 30000 && run.Running() && !ready(run.Pid()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(run.Running()) << "the run ended before the phase began";
    const auto sent = std::chrono::steady_clock::now();
    kill(run.Pid(), SIGINT);
    const Outcome o = run.Wait();
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_EQ(o.status, 130) << o.err;
    EXPECT_EQ(o.err, "bcg: stopped by a signal; " + output + " not written\n");
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().filename().string().starts_with("big") ||
                    entry.path().filename().string().starts_with("std"))
            << entry.path();
}

TEST_F(BcgTest, InterruptDuringDecodeOrEncodeStopsAtOnceAndWritesNothing) {
    VipsImage* noise = nullptr;
    ASSERT_EQ(vips_gaussnoise(&noise, 5000, 5000, "sigma", 60.0, "mean", 128.0, nullptr), 0);
    VipsImage* bytes = nullptr;
    ASSERT_EQ(vips_cast_uchar(noise, &bytes, nullptr), 0);
    g_object_unref(noise);
    // A picture that must be turned upright is decoded whole before anything is written.
    vips_image_set_int(bytes, "orientation", 6);
    const fs::path jpeg = Save(bytes, "big.jpg", "[Q=98]");
    const fs::path pgm = Save(bytes, "big.pgm");
    g_object_unref(bytes);
    // Decoding has begun once bcg has read a quarter of the file.
    const auto decoding = [size = fs::file_size(jpeg)](pid_t pid) {
        std::ifstream io("/proc/" + std::to_string(pid) + "/io");
        std::string key;
        uintmax_t bytes = 0;
        return io >> key >> bytes && key == "rchar:" && bytes > size / 4;
    };
    ExpectPromptStop(dir_, {jpeg.string(), P("out.pgm"), "--single-thread", "--plugin=" BCG_PLUGIN},
                     decoding, P("out.pgm"));
    // The slowest PNG compression of noise: encoding dominates the run.
    const auto writing = [&](pid_t) {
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

// bcg reports the plug-in's refusal as it stands.
TEST_F(BcgTest, DialogNeedsADisplayAndOpensOffscreenOnlyWhenAskedTo) {
    if (!BCG_DIALOG_BUILT) GTEST_SKIP() << "built with -DBCG_DIALOG=OFF: there is no dialog";
    const fs::path in = Save(Pattern(3), "in.png");
    const std::string refused = "bcg: " BCG_PLUGIN
                                ": CreateFilterSettings failed: "
                                "CreateFilterSettings: no display to show the settings dialog on: ";
    const Outcome none = Run({in.string(), P("out.png"), "--dialog", "--plugin=" BCG_PLUGIN},
                             {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, refused + "none of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM is set\n");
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
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(dialog.Running());
    kill(dialog.Pid(), SIGTERM);
    EXPECT_EQ(dialog.Wait().status, 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

}  // namespace
