// The file a loaded library was loaded from: absolute and with every link resolved, whatever
// name the loader was given, even one relative to a working folder left since.
#include <bcgfilter/util/library_file.h>

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace FilterSpace {
namespace {

namespace fs = std::filesystem;

TEST(LibraryFile, TheProgramAndALinkedLibraryByTheirResolvedFiles) {
    EXPECT_EQ(LibraryFile(reinterpret_cast<const void*>(&LibraryFile)),
              fs::canonical("/proc/self/exe"));
    // A function of the C++ library, which no sanitizer stands in for; its file is reached
    // through the link libstdc++.so.6.
    const fs::path library = LibraryFile(reinterpret_cast<const void*>(&std::terminate));
    EXPECT_TRUE(library.is_absolute()) << library;
    EXPECT_EQ(library, fs::canonical(library));
    EXPECT_TRUE(library.filename().string().starts_with("libstdc++.so.6")) << library;
}

TEST(LibraryFile, NoLoadedFileHoldsTheAddress) {
    EXPECT_TRUE(LibraryFile(nullptr).empty());
}

// A library loaded through a link in a folder of its own, by an absolute name or by one relative
// to the working folder, which is left before the question.
class LoadedThroughALink : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("bcg_library_file_" + std::to_string(getpid()));
        fs::create_directories(folder_);
        fs::create_symlink(LIBRARY_FILE_PROBE, folder_ / "probe-link.so");
        home_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(folder_);
    }
    fs::path folder_, home_;
};

TEST_F(LoadedThroughALink, TheFileItselfByEitherName) {
    for (const bool relative : {false, true}) {
        fs::current_path(folder_);
        const std::string name =
            relative ? "./probe-link.so" : (folder_ / "probe-link.so").string();
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        fs::current_path(home_);
        const void* probe = dlsym(handle, "bcg_library_file_probe");
        ASSERT_NE(probe, nullptr) << dlerror();
        EXPECT_EQ(LibraryFile(probe), fs::canonical(LIBRARY_FILE_PROBE)) << name;
        dlclose(handle);
    }
}

}  // namespace
}  // namespace FilterSpace
