// The box-blur example as built out of tree against the installed SDK, loaded as a host loads
// it: identity, settings, runs on one thread and many, presets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "contract/bcgfilter.h"
#include "reference_mean.h"
#include "settings/number_text.h"

namespace FilterSpace::test {
namespace {

struct BoxBlurPlugin {
    void* handle = dlopen(BOX_BLUR_PLUGIN, RTLD_NOW | RTLD_LOCAL);

    template <typename F>
    F* Resolve(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle, name));
    }
    decltype(&::GetFilterName) GetFilterName = Resolve<const char*()>("GetFilterName");
    decltype(&::GetAPIVersion) GetAPIVersion = Resolve<int32_t()>("GetAPIVersion");
    decltype(&::GetSupportedFormats) GetSupportedFormats =
        Resolve<intptr_t()>("GetSupportedFormats");
    decltype(&::CreateFilterSettings) CreateFilterSettings =
        Resolve<intptr_t(const uint8_t*, bool)>("CreateFilterSettings");
    decltype(&::ExecuteFilter) ExecuteFilter = Resolve<bool(const uint8_t*)>("ExecuteFilter");
    decltype(&::ReleaseBuffer) ReleaseBuffer = Resolve<void(intptr_t)>("ReleaseBuffer");
    decltype(&::GetLastErrorMessage) GetLastErrorMessage =
        Resolve<const char*()>("GetLastErrorMessage");

    std::unique_ptr<xml_node> Take(intptr_t buffer) const {
        if (!buffer) return nullptr;
        auto tree = std::make_unique<xml_node>(reinterpret_cast<const void*>(buffer));
        ReleaseBuffer(buffer);
        return tree;
    }
    std::unique_ptr<xml_node> Create(const xml_node& tree, bool silent = true) const {
        return Take(CreateFilterSettings(Marshalled(tree).get(), silent));
    }
};

const BoxBlurPlugin& plugin() {
    static const BoxBlurPlugin p;
    return p;
}

Image RandomImage(int32_t w, int32_t h, int32_t n, uint32_t seed) {
    Image img(w, h, n, 3);
    std::mt19937 random(seed);
    for (auto& b : img.pixels)
        b = static_cast<uint8_t>(random());
    return img;
}

// A host's tree for in -> out with the given radius ("" leaves it out).
xml_node& HostTree(xml_node& tree, Image& in, Image& out, const std::u16string& radius) {
    AddPin(tree, u"InputImage0", in);
    AddPin(tree, u"OutputImage0", out);
    if (!radius.empty()) tree.XmlAddTag(u"Radius").value = radius;
    return tree;
}

int32_t IntValue(const xml_node& tree, std::u16string_view key) {
    int32_t value = -1;
    tree.XmlGetChildValueByName(key, value);
    return value;
}

TEST(BoxBlurPlugin, IdentityAndFormats) {
    const BoxBlurPlugin& p = plugin();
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
    for (const auto& [given, radius] :
         {std::pair{std::u16string(), 1}, {u"0", 0}, {u"7", 7}, {u"50", 50}}) {
        xml_node tree;
        const auto settings = plugin().Create(HostTree(tree, in, out, given));
        ASSERT_NE(settings, nullptr) << plugin().GetLastErrorMessage();
        EXPECT_EQ(IntValue(*settings, u"Radius"), radius);
        EXPECT_EQ(IntValue(*settings, u"Velox!ExecutionSize"), radius);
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
    for (const Case& c :
         {Case{u"51", &out, true, "CreateFilterSettings: \"Radius\" 51 is outside 0..50"},
          Case{u"-1", &out, true, "CreateFilterSettings: \"Radius\" -1 is outside 0..50"},
          Case{u"3", &out, false,
               "CreateFilterSettings: Box blur has no dialog: ask for silent "
               "settings"}}) {
        xml_node tree;
        EXPECT_EQ(plugin().Create(HostTree(tree, in, *c.output, c.radius), c.silent), nullptr);
        EXPECT_STREQ(plugin().GetLastErrorMessage(), c.message);
    }
    xml_node inPlace;
    HostTree(inPlace, in, in, u"2");
    EXPECT_FALSE(plugin().ExecuteFilter(Marshalled(inPlace).get()));
    EXPECT_STREQ(
        plugin().GetLastErrorMessage(),
        "ExecuteFilter: the output image overlaps the input: this filter needs its own output");
    xml_node smaller;
    HostTree(smaller, in, small, u"2");
    EXPECT_FALSE(plugin().ExecuteFilter(Marshalled(smaller).get()));
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "ExecuteFilter: \"OutputImage0\" is 20 × 30, the input 40 × 30: the blur keeps "
                 "the size");
}

TEST(BoxBlurPlugin, RunsGiveTheMeanOnOneThreadAndMany) {
    for (const int32_t radius : {0, 1, 3, 50}) {
        for (const int32_t channels : {1, 3, 4}) {
            Image in = RandomImage(211, 157, channels, radius * 3 + channels);
            const std::vector<uint8_t> mean = PixelBytes(in, ReferenceMean(in, radius));
            for (const bool threads : {false, true}) {
                SCOPED_TRACE(testing::Message() << "radius " << radius << ", " << channels
                                                << " channels, threads " << threads);
                Image out(in.width, in.height, channels, 3);
                int32_t progress = -1, total = -1;
                xml_node tree;
                HostTree(tree, in, out, Int32Text(radius));
                tree.XmlAddTag(u"Velox!Enabled").value = threads ? u"1" : u"0";
                AddAddress(tree, u"Processing_Ptr", &progress);
                AddAddress(tree, u"Processing_Size", &total);
                ASSERT_TRUE(plugin().ExecuteFilter(Marshalled(tree).get()))
                    << plugin().GetLastErrorMessage();
                EXPECT_EQ(PixelBytes(out, out.pixels), mean);
                EXPECT_EQ(progress, 211 * 157);
                EXPECT_EQ(total, 211 * 157);
            }
        }
    }
}

TEST(BoxBlurPlugin, PresetsGoThroughXmlFiles) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("box-blur-preset-" + std::to_string(::getpid()) + ".xml");
    Image in(40, 30, 3), out(40, 30, 3);
    xml_node saving;
    HostTree(saving, in, out, u"9").XmlAddTag(u"SavePreset").value =
        std::u16string(file.u16string());
    ASSERT_NE(plugin().Create(saving), nullptr) << plugin().GetLastErrorMessage();
    std::ifstream text(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}),
              "<BoxBlur>\n\t<Radius>9</Radius>\n</BoxBlur>\n");

    xml_node loading;
    HostTree(loading, in, out, u"2").XmlAddTag(u"LoadPreset").value =
        std::u16string(file.u16string());
    const auto loaded = plugin().Create(loading);
    ASSERT_NE(loaded, nullptr) << plugin().GetLastErrorMessage();
    EXPECT_EQ(IntValue(*loaded, u"Radius"), 9);
    std::filesystem::remove(file);

    xml_node missing;
    HostTree(missing, in, out, u"2").XmlAddTag(u"LoadPreset").value = u"/nonexistent/p.xml";
    EXPECT_EQ(plugin().Create(missing), nullptr);
    EXPECT_STREQ(plugin().GetLastErrorMessage(),
                 "CreateFilterSettings: cannot read the preset file /nonexistent/p.xml");
}

// A binary PPM (P6) or PGM (P5) file of img.
void WritePnm(const std::filesystem::path& path, const Image& img) {
    std::ofstream file(path, std::ios::binary);
    file << (img.channels == 1 ? "P5" : "P6") << "\n"
         << img.width << " " << img.height << "\n255\n";
    const std::vector<uint8_t> pixels = PixelBytes(img, img.pixels);
    file.write(reinterpret_cast<const char*>(pixels.data()),
               static_cast<std::streamsize>(pixels.size()));
}

// The pixel bytes of a binary PNM file, header fields and comments skipped.
std::vector<uint8_t> ReadPnmPixels(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string field;
    for (int fields = 0; fields < 4 && file >> field;) {
        if (field.starts_with('#')) {
            std::getline(file, field);
        } else {
            ++fields;
        }
    }
    file.get();  // the one white-space byte before the pixels
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

struct Command {
    int status;
    std::string output;
};

Command RunBcg(const std::string& arguments) {
    const std::string command =
        std::string(INSTALLED_BCG) + " --plugin " + BOX_BLUR_PLUGIN + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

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
            Image packed(in.width, in.height, channels);
            packed.pixels = PixelBytes(in, in.pixels);
            return packed;
        }();
        WritePnm(folder / "in.pnm", in);
        const Command run = RunBcg((folder / "in.pnm").string() + " " +
                                   (folder / "out.pnm").string() + " --set Radius=3");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ReadPnmPixels(folder / "out.pnm"), ReferenceMean(in, 3))
            << channels << " channels";
    }
}

TEST_F(BcgWithBoxBlur, ShowsThePluginAndRefusesToneOptions) {
    const Command info = RunBcg("--info");
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.output.find("Name:           Box blur\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Settings:       Radius=1\n"), std::string::npos) << info.output;
    const Command help = RunBcg("--help");
    EXPECT_NE(help.output.find("Plug-in: Box blur, version 1000000"), std::string::npos);

    WritePnm(folder / "in.pnm", RandomImage(20, 10, 3, 1));
    const Command refused =
        RunBcg((folder / "in.pnm").string() + " " + (folder / "out.pnm").string() + " --gamma 10");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.output.find("--gamma: Box blur ("), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("has no setting Gamma; its settings are Radius=1 (set them "
                                  "with --set KEY=VALUE)"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(std::filesystem::exists(folder / "out.pnm"));
}

}  // namespace
}  // namespace FilterSpace::test
