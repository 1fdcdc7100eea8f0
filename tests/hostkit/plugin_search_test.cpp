// The one plug-in search of every host: BCGFILTER_PLUGIN_PATH first, then the host's folders,
// then the installed ones; an earlier folder's library hides one of the same name later, and a
// host's default plug-in is the first of its name.
#include <bcgfilter/hostkit/plugin_search.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace hostkit {
namespace {

namespace fs = std::filesystem;

class PluginSearch : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("bcg_search_" + std::to_string(::getpid()));
        for (const char* file : {"a/libtwo.so", "a/libone.so", "a/notes.txt", "b/libone.so",
                                 "b/libthree.so", "c/libfour.so"}) {
            fs::create_directories((root_ / file).parent_path());
            std::ofstream(root_ / file) << "";
        }
        fs::create_directories(root_ / "a" / "sub.so");
    }
    void TearDown() override {
        unsetenv(kPluginPathVariable);
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(PluginSearch, EnvironmentFirstThenTheHostsThenTheInstalledFolders) {
    const std::string path = (root_ / "a").string() + "::" + (root_ / "b").string();
    setenv(kPluginPathVariable, path.c_str(), 1);
    const auto folders = PluginSearchFolders({root_ / "c", root_ / "a"});
    ASSERT_GE(folders.size(), 4u);
    EXPECT_EQ(folders[0], root_ / "a");
    EXPECT_EQ(folders[1], root_ / "b");
    EXPECT_EQ(folders[2], root_ / "c");
    const auto installed = InstalledPluginFolders();
    EXPECT_EQ(folders.back(), installed.back().lexically_normal());
    EXPECT_EQ(installed.back(), fs::path("/usr") / BCG_PLUGIN_DIR);

    const auto found = FindPlugins({root_ / "a", root_ / "b", root_ / "c", root_ / "missing"});
    const std::vector<fs::path> expected{root_ / "a" / "libone.so", root_ / "a" / "libtwo.so",
                                         root_ / "b" / "libthree.so", root_ / "c" / "libfour.so"};
    EXPECT_EQ(found, expected);
}

TEST_F(PluginSearch, WithoutTheVariableOnlyTheHostsAndTheInstalledFolders) {
    unsetenv(kPluginPathVariable);
    const auto folders = PluginSearchFolders({root_ / "c"});
    EXPECT_EQ(folders.front(), root_ / "c");
    EXPECT_EQ(FindPlugins({root_ / "c"}), std::vector<fs::path>{root_ / "c" / "libfour.so"});
}

TEST_F(PluginSearch, OneLibraryByNameInTheFirstFolderThatHoldsItElseItsBareName) {
    const std::string path = (root_ / "c").string() + ":" + (root_ / "b").string();
    setenv(kPluginPathVariable, path.c_str(), 1);
    struct Case {
        const char* file;
        std::vector<fs::path> hostFolders;
        fs::path expected;
    };
    const Case cases[] = {
        {"libone.so", {root_ / "a"}, root_ / "b" / "libone.so"},  // the variable's folders first
        {"libtwo.so", {root_ / "a"}, root_ / "a" / "libtwo.so"},  // then the host's
        {"libtwo.so", {}, "libtwo.so"},                           // else left to the loader
        {"sub.so", {root_ / "a"}, "sub.so"},                      // a folder is no library
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindPlugin(c.file, c.hostFolders), c.expected) << c.file;
}

TEST(OwnFiles, TheProgramsFolder) {
    EXPECT_TRUE(fs::exists(ProgramFolder() / "plugin_search_test"));
}

}  // namespace
}  // namespace hostkit
