// Private header: bcg's hold on libvips: owned image references, the library's lifetime and
// thread count, its error text, and the watch that reports a running evaluation's progress
// and stops it on Ctrl-C.
#pragma once

#include <vips/vips.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bcg {

struct ImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using ImageRef = std::unique_ptr<VipsImage, ImageUnref>;

// Starts libvips for the life of the program and ends it on destruction (so that a leak check
// sees nothing of it). Warnings of libvips and its decoders are not printed as they come but
// kept for TakeVipsWarnings, so that bcg reports them in lines that name the file.
class ImageLibrary {
public:
    explicit ImageLibrary(const char* argv0);
    ~ImageLibrary();
    ImageLibrary(const ImageLibrary&) = delete;
    ImageLibrary& operator=(const ImageLibrary&) = delete;
    // Worker threads of each evaluation (decoding, converting, encoding one image).
    static void SetThreads(int threads);
};

// The first line of libvips' error text without its "VipsXxx: " origin; fallback when there
// is none. The error text is shared by all threads; TakeVipsError also clears it.
std::string FirstVipsError(const std::string& fallback);
std::string TakeVipsError(const std::string& fallback);
// The warnings of owner given since the last call, each without its "VipsXxx: " origin (a
// decoder's own, such as "tEXt: ", stays), leaving out those that only repeat a decoder's
// warning ("error in tile ...", "read gave N warnings"), with those given on threads that no
// owner has claimed. A warning belongs to the owner its thread last claimed with OwnWarnings:
// in a batch of several images at once, each image's thread and the libvips threads computing
// its pixels claim them, so that each warning is reported with its own file.
std::vector<std::string> TakeVipsWarnings(const void* owner);
void OwnWarnings(const void* owner);

// The progress of one evaluation, as the progress bar reads it: done of total (100).
struct PhaseCounter {
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t done = 0;
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t total = 100;
};

// While it lives, evaluations of image report their percentage into counter and are killed
// as soon as Ctrl-C was pressed.
class EvalWatch {
public:
    EvalWatch(VipsImage* image, PhaseCounter& counter);
    ~EvalWatch();
    EvalWatch(const EvalWatch&) = delete;
    EvalWatch& operator=(const EvalWatch&) = delete;

private:
    VipsImage* image_;
    gulong preeval_ = 0, eval_ = 0;
};

}  // namespace bcg
