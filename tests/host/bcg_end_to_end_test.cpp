// Runs the built bcg as a user would, on images made here, and checks its files, messages and
// exit statuses against an independent computation of the filter's tables.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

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

extern char** environ;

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
    Process(const fs::path& dir, std::vector<std::string> args, std::vector<std::string> env = {})
        : dir_(dir) {
        args.insert(args.begin(), BCG_EXE);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, (dir / "stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, (dir / "stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(posix_spawn(&pid_, BCG_EXE, &files, nullptr, argv.data(), envp.data()), 0);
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

int Clamp(int v) {
    return std::clamp(v, 0, 255);
}

// The filter's three tables for one byte position, composed brightness, contrast, gamma.
Table Expected(int b, int c, int g) {
    const double factor = c <= 0 ? (c + 127.0) / 127.0 : 128.0 / (128.0 - c);
    const double e = g > 0 ? g / 25.0 + 1.0 : (g + 100.0) / 125.0 + 0.2;
    Table t{};
    for (int i = 0; i < 256; ++i) {
        const int bright = Clamp(i + b);
        const int contrast = Clamp(static_cast<int>((bright - 127) * factor) + 127);
        t[i] = static_cast<uint8_t>(
            Clamp(static_cast<int>(std::pow(contrast / 255.0, 1.0 / e) * 255.0)));
    }
    return t;
}

// Tables of byte positions 0 (blue), 1 (green), 2 (red) under a selector.
std::array<Table, 3> Tables(int b, int c, int g, int selector) {
    std::array<Table, 3> tables;
    for (int pos = 0; pos < 3; ++pos) {
        const int shift = pos;  // bits 64, 8, 1 for position 0; twice those for 1; four times for 2
        const auto on = [&](int bit) { return (selector & (bit << shift)) != 0; };
        tables[pos] = Expected(on(64) ? b : 0, on(8) ? c : 0, on(1) ? g : 0);
    }
    return tables;
}

QImage Pattern(QImage::Format format, int w = 61, int h = 37) {
    QImage image(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           format == QImage::Format_Grayscale8
                               ? uint((x * 7 + y * 3) & 255)
                               : qRgba((x * 13 + y) & 255, (x * 7 + y * 3) & 255,
                                       (x + y * 11) & 255, (x * 5 + y * 17) & 255));
    if (format == QImage::Format_Grayscale8) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.scanLine(y)[x] = uchar((x * 7 + y * 3) & 255);
    }
    return image;
}

QImage Read(const fs::path& path) {
    QImageReader reader(QString::fromStdString(path.string()));
    return reader.read();
}

// Compares every pixel of out with in through the tables, where selected says so.
void ExpectAdjusted(const QImage& in, const QImage& out, const std::array<Table, 3>& t,
                    const std::function<bool(int, int)>& selected = {}) {
    ASSERT_EQ(in.size(), out.size());
    int mismatches = 0;
    for (int y = 0; y < in.height(); ++y) {
        for (int x = 0; x < in.width() && mismatches < 5; ++x) {
            const bool on = !selected || selected(x, y);
            const QRgb a = in.pixel(x, y);
            const QRgb b = out.pixel(x, y);
            const bool grey = in.format() == QImage::Format_Grayscale8;
            const QRgb want =
                !on    ? a
                : grey ? qRgb(t[0][qBlue(a)], t[0][qBlue(a)], t[0][qBlue(a)])
                       : qRgba(t[2][qRed(a)], t[1][qGreen(a)], t[0][qBlue(a)], qAlpha(a));
            if (b != want) {
                ++mismatches;
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << b
                              << ", expected " << want;
            }
        }
    }
}

class BcgTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/bcg-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Save(const QImage& image, const std::string& name) {
        const fs::path path = dir_ / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
        return path;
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

TEST_F(BcgTest, OutputEqualsTheTablesForGreyColourAndAlphaImages) {
    const struct {
        QImage::Format format;
        const char* file;
        std::vector<std::string> options;
        std::array<int, 4> params;  // brightness, contrast, gamma, selector
    } cases[] = {
        {QImage::Format_RGB32,
         "rgb.png",
         {"--brightness", "20", "--contrast", "50", "--gamma", "25"},
         {20, 50, 25, 511}},
        {QImage::Format_RGB32,
         "rgb.bmp",
         {"--contrast", "-127", "--single-thread"},
         {0, -127, 0, 511}},
        {QImage::Format_RGB32,
         "rgb.ppm",
         {"--brightness", "-50", "--gamma", "-100", "--channels", "b=rg,g=b"},
         {-50, 0, -100, 256 + 128 + 1 + 56}},
        {QImage::Format_Grayscale8,
         "grey.png",
         {"--gamma", "100", "--contrast", "127"},
         {0, 127, 100, 511}},
        {QImage::Format_Grayscale8,
         "grey.pgm",
         {"--brightness", "255", "--selector", "64"},
         {255, 0, 0, 64}},
        {QImage::Format_ARGB32,
         "alpha.png",
         {"--brightness", "30", "--contrast", "-1", "--gamma", "-50", "--selector", "292"},
         {30, -1, -50, 292}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path in = Save(Pattern(c.format), c.file);
        std::vector<std::string> args{in.string(), P(std::string("out-") + c.file)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome o = Run(args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        const QImage result = Read(dir_ / (std::string("out-") + c.file));
        EXPECT_EQ(result.hasAlphaChannel(), c.format == QImage::Format_ARGB32);
        EXPECT_EQ(result.format() == QImage::Format_Grayscale8,
                  c.format == QImage::Format_Grayscale8);
        ExpectAdjusted(Read(in), result,
                       Tables(c.params[0], c.params[1], c.params[2], c.params[3]));
    }
}

TEST_F(BcgTest, MaskSelectsTheNonBlackPixelsAndMustFitTheImage) {
    const fs::path in = Save(Pattern(QImage::Format_RGB32), "in.png");
    QImage mask(61, 37, QImage::Format_RGB32);
    const auto selected = [](int x, int y) { return (x / 3 + y) % 2 == 0; };
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x)
            mask.setPixel(x, y, selected(x, y) ? qRgb(0, 0, 9) : 0);
    const fs::path maskFile = Save(mask, "mask.png");
    Outcome o = Run({in.string(), P("out.png"), "--brightness", "40", "--mask", maskFile.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    ExpectAdjusted(Read(in), Read(dir_ / "out.png"), Tables(40, 0, 0, 511), selected);

    const fs::path small = Save(mask.copy(0, 0, 60, 37), "small.png");
    o = Run({in.string(), P("bad.png"), "--mask", small.string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "bcg: " + small.string() + ": the mask is 60x37 pixels, the image 61x37\n");
    EXPECT_FALSE(fs::exists(dir_ / "bad.png"));
}

TEST_F(BcgTest, PresetsRoundTripAndOptionsWinOverThem) {
    const fs::path in = Save(Pattern(QImage::Format_RGB32), "in.png");
    Outcome o = Run({in.string(), P("a.png"), "--brightness", "-20", "--gamma", "30", "--channels",
                     "b=r", "--save-preset", P("first.xml")});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string first = Slurp(dir_ / "first.xml");
    EXPECT_EQ(first.find("Data"), std::string::npos) << first;
    EXPECT_NE(first.find("\t<Brightness>-20</Brightness>\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\t\t<Stride>"), std::string::npos) << first;

    o = Run(
        {in.string(), P("b.png"), "--preset", P("first.xml"), "--save-preset", P("second.xml")});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(Slurp(dir_ / "second.xml"), first);
    EXPECT_EQ(Slurp(dir_ / "b.png"), Slurp(dir_ / "a.png"));

    o = Run({in.string(), P("c.png"), "--preset", P("first.xml"), "--contrast", "10"});
    ASSERT_EQ(o.status, 0) << o.err;
    ExpectAdjusted(Read(in), Read(dir_ / "c.png"), Tables(-20, 10, 30, 511 - 128 - 64));
}

TEST_F(BcgTest, BadInputGetsOneLineNamingTheFileAndNothingIsWritten) {
    const fs::path png = Save(Pattern(QImage::Format_RGB32), "in.png");
    const std::string bytes = Slurp(png);
    WriteFile("half.png", bytes.substr(0, bytes.size() / 2));
    const std::string bmp = Slurp(Save(Pattern(QImage::Format_RGB32), "in.bmp"));
    WriteFile("half.bmp", bmp.substr(0, bmp.size() - 100));
    const std::string jpg = Slurp(Save(Pattern(QImage::Format_RGB32, 200, 200), "in.jpg"));
    WriteFile("half.jpg", jpg.substr(0, jpg.size() / 2));
    WriteFile("text.png", "this is not an image\n");
    WriteFile("preset.xml", "Brightness = 20\n");
    WriteFile("fake.so", "not a library");
    WriteFile("locked.png", bytes);
    fs::permissions(dir_ / "locked.png", fs::perms::none);
    const bool root = geteuid() == 0;  // root reads files whatever their permissions
    const std::string in = png.string();
    const struct {
        std::vector<std::string> args;
        std::string message;
        int status;
    } cases[] = {
        {{P("missing.png"), P("out.png")},
         P("missing.png") + ": cannot open: No such file or directory",
         1},
        {{P("text.png"), P("out.png")},
         P("text.png") + ": not a readable image: Unsupported image format",
         1},
        {{P("half.png"), P("out.png")},
         P("half.png") + ": not a readable image: Unable to read image data",
         1},
        {{P("half.bmp"), P("out.png")},
         P("half.bmp") + ": damaged image: the file is truncated",
         1},
        {{P("half.jpg"), P("out.png")}, P("half.jpg") + ": damaged image: Corrupt JPEG data", 1},
        {{in, P("out.png"), "--preset", P("preset.xml")},
         P("preset.xml") + ": not an XML settings file",
         1},
        {{in, P("out.png"), "--preset", P("none.xml")},
         P("none.xml") + ": cannot read the preset: No such file or directory",
         1},
        {{in, P("out.png"), "--contrast", "200"},
         "--contrast: 200 is out of range (-127 to 127)",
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
        {{in, P("out.xyz")}, P("out.xyz") + ": cannot write images of type \"xyz\"", 1},
        {{in, P("nodir/out.png")}, P("nodir/out.png") + ": cannot write: ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        const Outcome o = Process(dir_, args).Wait();  // last --plugin wins over none
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err.rfind("bcg: " + c.message, 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_FALSE(fs::exists(dir_ / "out.png"));
    }
    if (!root) {
        const Outcome o = Run({P("locked.png"), P("out.png")});
        EXPECT_EQ(o.err, "bcg: " + P("locked.png") + ": cannot open: Permission denied\n");
    }
}

TEST_F(BcgTest, ReplacesItsInputOnlyAfterSuccess) {
    const fs::path in = Save(Pattern(QImage::Format_RGB32), "in.png");
    const QImage before = Read(in);
    const std::string original = Slurp(in);
    Outcome o = Run({in.string(), in.string(), "--brightness", "20", "--mask", P("none.png")});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(Slurp(in), original);
    o = Run({in.string(), in.string(), "--brightness", "20"});
    ASSERT_EQ(o.status, 0) << o.err;
    ExpectAdjusted(before, Read(in), Tables(20, 0, 0, 511));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 3)
        << "only in.png and the two output captures";
}

TEST_F(BcgTest, BatchGoesOnPastABadFile) {
    const fs::path a = Save(Pattern(QImage::Format_RGB32), "a.png");
    const fs::path b = WriteFile("b.png", "garbage");
    const fs::path c = Save(Pattern(QImage::Format_Grayscale8), "c.pgm");
    const Outcome o = Run({"-o", P("out"), a.string(), b.string(), c.string(), "--gamma", "20"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("bcg: " + b.string() + ": not a readable image"), std::string::npos);
    EXPECT_NE(o.err.find("[3/3] " + c.string() + " -> " + P("out/c.pgm")), std::string::npos);
    EXPECT_NE(o.err.find("bcg: 2 of 3 images adjusted, 1 failed\n"), std::string::npos) << o.err;
    ExpectAdjusted(Read(a), Read(dir_ / "out/a.png"), Tables(0, 0, 20, 511));
    ExpectAdjusted(Read(c), Read(dir_ / "out/c.pgm"), Tables(0, 0, 20, 511));
    EXPECT_FALSE(fs::exists(dir_ / "out/b.png"));
}

TEST_F(BcgTest, CompareShowsBeforeLeftAndAfterRight) {
    const fs::path in = Save(Pattern(QImage::Format_RGB32), "in.png");
    const Outcome o =
        Run({in.string(), P("out.png"), "--contrast", "60", "--compare", P("cmp.png")});
    ASSERT_EQ(o.status, 0) << o.err;
    const QImage cmp = Read(dir_ / "cmp.png");
    ASSERT_EQ(cmp.size(), QSize(61 * 2 + 8, 37));
    ExpectAdjusted(Read(in), cmp.copy(0, 0, 61, 37).convertToFormat(QImage::Format_RGB32),
                   Tables(0, 0, 0, 0));
    ExpectAdjusted(Read(in), cmp.copy(69, 0, 61, 37).convertToFormat(QImage::Format_RGB32),
                   Tables(0, 60, 0, 511));
}

TEST_F(BcgTest, InfoShowsIdentityAndTheFormatsTree) {
    const Outcome o = Run({"--info"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Name:           Brightness / Contrast / Gamma\n"), std::string::npos);
    EXPECT_NE(o.out.find("Group:          Lineáris szűrők\n"), std::string::npos);
    EXPECT_NE(o.out.find("API version:    1020000\n"), std::string::npos);
    EXPECT_NE(o.out.find("\t<InputImage0>\n\t\t<PinName>Input</PinName>\n"), std::string::npos);
    EXPECT_NE(o.out.find("\t\t\t<Channel0>8</Channel0>\n"), std::string::npos);
}

TEST_F(BcgTest, InterruptStopsTheRunWritesNothingAndExits130) {
    // Large enough that reading, adjusting on one thread and encoding take a while.
    QImage big(12000, 12000, QImage::Format_Grayscale8);
    for (int y = 0; y < big.height(); ++y)
        std::memset(big.scanLine(y), y & 255, big.width());
    const fs::path in = Save(big, "big.png");
    big = QImage();
    Process run(dir_, {in.string(), P("out.png"), "--single-thread", "--gamma", "30",
                       "--plugin=" BCG_PLUGIN});
    // Wait until bcg holds the decoded image (its resident size passes the pixel count).
    const auto statm = "/proc/" + std::to_string(run.Pid()) + "/statm";
    const long page = sysconf(_SC_PAGESIZE);
    for (int i = 0; i < 20000 && run.Running(); ++i) {
        long size = 0, resident = 0;
        std::ifstream(statm) >> size >> resident;
        if (resident * page > 144'000'000L) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(run.Pid(), SIGINT);
    const Outcome o = run.Wait();
    EXPECT_EQ(o.status, 130) << o.err;
    EXPECT_EQ(o.err, "bcg: stopped by a signal; " + P("out.png") + " not written\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 3)
        << "only big.png and the two output captures";
}

TEST_F(BcgTest, DialogNeedsADisplayAndOpensOffscreen) {
    const fs::path in = Save(Pattern(QImage::Format_RGB32), "in.png");
    const Outcome none = Run({in.string(), P("out.png"), "--dialog"},
                             {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err,
              "bcg: --dialog needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set\n");
    // Offscreen, the modal dialog opens and waits for the user; a termination request while
    // it is open ends bcg before anything is written.
    Process dialog(dir_, {in.string(), P("out.png"), "--dialog", "--plugin=" BCG_PLUGIN},
                   {"QT_QPA_PLATFORM=offscreen"});
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(dialog.Running());
    kill(dialog.Pid(), SIGTERM);
    EXPECT_EQ(dialog.Wait().status, 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(dir_ / "out.png"));
}

}  // namespace
