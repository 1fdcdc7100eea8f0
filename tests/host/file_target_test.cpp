// Saves into a file that takes no more bytes: each ends, with the cause of the failed write.
#include <bcgfilter/host/file_target.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <bcgfilter/host/vips_image.h>

namespace bcg {
namespace {

// A tall image, written in many strips, each through the target.
VipsImage* TallImage() {
    VipsImage* image = nullptr;
    EXPECT_EQ(vips_xyz(&image, 96, 20000, nullptr), 0);
    VipsImage* bytes = nullptr;
    EXPECT_EQ(vips_cast_uchar(image, &bytes, nullptr), 0);
    g_object_unref(image);
    return bytes;
}

// libvips 8.14 can take a save whose write failed for a finished one and then wait forever for
// its last strip; a save through the target never shows libvips a failed write, so every save
// ends, and the target keeps the cause.
TEST(FileTargetTest, ASaveIntoAFullDiskEndsWithItsCause) {
    static const ImageLibrary library("file_target_test");
    VipsImage* image = TallImage();
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "this machine has no /dev/full";
    for (const char* suffix : {".jpg", ".png"}) {
        for (int i = 0; i < 20; ++i) {
            const FileTarget target(full);
            EXPECT_EQ(vips_image_write_to_target(image, suffix, target.Get(), nullptr), 0)
                << suffix << ": " << vips_error_buffer();
            ASSERT_EQ(target.Error(), ENOSPC) << suffix;
        }
    }
    close(full);
    g_object_unref(image);
}

}  // namespace
}  // namespace bcg
