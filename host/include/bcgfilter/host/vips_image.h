// bcg's hold on libvips: owned image references, the library's lifetime and
// thread count, its error text, and the watch that reports a running evaluation's progress
// and stops it on Ctrl-C.
#pragma once

#include <vips/vips.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bcg {

struct ImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using ImageRef = std::unique_ptr<VipsImage, ImageUnref>;

// Starts libvips for the life of the program and ends it on destruction (so that a leak check
// sees nothing of it). Warnings of libvips and its decoders are not printed as they come but
// kept, with the file being read when they came (see FileWarnings), else for TakeVipsWarnings,
// so that bcg reports them in lines that name the file.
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
// The warnings of owner given since the last call outside any file's WarningScope, each without
// its "VipsXxx: " origin (a decoder's own, such as "tEXt: ", stays), leaving out those that only
// repeat a decoder's warning ("error in tile ...", "read gave N warnings"), with those given on
// threads that no owner has claimed. A warning belongs to the owner its thread last claimed with
// OwnWarnings: in a batch of several images at once, each image's thread claims them, so that
// each warning is reported with its own file.
std::vector<std::string> TakeVipsWarnings(const void* owner);
void OwnWarnings(const void* owner);

// The warnings of one file's decoder, in the same form, however they reached bcg: while its
// header was read, while its pixels were decoded on any thread, or when it was closed.
class FileWarnings {
public:
    void Add(std::string line);
    // The decoder's words, or when they were lost (a JPEG decoder leaves its first warning in
    // libvips' error text, which any thread may clear), what repeated them ("read gave 1
    // warnings"): a file with either was damaged.
    std::vector<std::string> Lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> repeats_;
};

// While it lives, the warnings given on this thread are warnings's (null: nobody's).
class WarningScope {
public:
    explicit WarningScope(FileWarnings* warnings);
    ~WarningScope();
    WarningScope(const WarningScope&) = delete;
    WarningScope& operator=(const WarningScope&) = delete;

private:
    FileWarnings* previous_;
};

// image as it is, its pixels computed in a WarningScope of warnings on whichever thread asks
// for them, and its decoder closed in one when the result's last reference goes: so that every
// warning of the decoder that made image is warnings's. Throws std::runtime_error.
ImageRef WithWarningsOf(VipsImage* image, std::shared_ptr<FileWarnings> warnings);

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
