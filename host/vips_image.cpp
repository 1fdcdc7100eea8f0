/*
 * Wraps libvips' start and shutdown, its messages and its evaluation signals. ImageLibrary must
 * exist before images are used, and it installs the handler that gathers warnings in a list
 * guarded by a mutex. Error text stays in libvips' own buffer until TakeVipsError clears it.
 * EvalWatch connects an image's progress signals to a counter for as long as the watch lives.
 */
#include "host/vips_image.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "host/abort_signal.h"

namespace bcg {

namespace {

void OnEval(VipsImage* image, VipsProgress* progress, void* data) {
    auto* counter = static_cast<PhaseCounter*>(data);
    // The store is atomic because the progress bar's thread may read the counter at the same
    // moment.
    std::atomic_ref<int32_t>(counter->done).store(progress ? progress->percent : 0);
    // Killing the image makes the running evaluation stop with an error, so the caller sees an
    // interrupt as a failed operation.
    if (Interrupted()) vips_image_set_kill(image, TRUE);
}

std::mutex warningsMutex;
std::vector<std::string> warnings;

std::string WithoutOrigin(std::string text) {
    const size_t colon = text.find(": ");
    // Text goes only when no space comes before the colon: "VipsJpeg: bad marker" becomes "bad
    // marker", while "cannot open x: denied" stays whole.
    if (colon != std::string::npos && text.find(' ') > colon) text.erase(0, colon + 2);
    return text;
}

bool RepeatsADecoderWarning(std::string_view text) {
    return text.starts_with("error in tile ") ||
           (text.starts_with("read gave ") && text.ends_with(" warnings"));
}

void KeepWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (!message) return;
    // Only libvips' own origins go ("VipsJpeg: "); a decoder's words keep theirs ("tEXt: ").
    std::string text = std::string_view(message).starts_with("Vips") ? WithoutOrigin(message)
                                                                     : std::string(message);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (text.empty() || RepeatsADecoderWarning(text)) return;
    std::lock_guard lock(warningsMutex);
    // A repeated warning is kept once until the list is taken; after that the same text can be
    // added again.
    if (std::ranges::find(warnings, text) == warnings.end()) warnings.push_back(std::move(text));
}

}  // namespace

ImageLibrary::ImageLibrary(const char* argv0) {
    if (VIPS_INIT(argv0)) throw std::runtime_error("cannot start libvips: " + TakeVipsError(""));
    g_log_set_handler("VIPS",
                      static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      KeepWarning, nullptr);
    // bcg reads each file once; cached operations would only hold finished images in memory.
    vips_cache_set_max(0);
}

ImageLibrary::~ImageLibrary() {
    vips_shutdown();
}

void ImageLibrary::SetThreads(int threads) {
    vips_concurrency_set(threads);
}

std::string FirstVipsError(const std::string& fallback) {
    std::string text = vips_error_buffer();
    // Without a line break, find gives npos and substr keeps the whole text. The buffer itself is
    // left as it was.
    text = WithoutOrigin(text.substr(0, text.find('\n')));
    return text.empty() ? fallback : text;
}

std::vector<std::string> TakeVipsWarnings() {
    std::lock_guard lock(warningsMutex);
    // Taking and emptying happen under one lock, so a warning that arrives meanwhile lands in the
    // next batch and is not lost.
    return std::exchange(warnings, {});
}

std::string TakeVipsError(const std::string& fallback) {
    std::string text = FirstVipsError(fallback);
    vips_error_clear();
    return text;
}

EvalWatch::EvalWatch(VipsImage* image, PhaseCounter& counter) : image_(image) {
    // libvips emits the signals below only for an image that has progress reporting switched on.
    vips_image_set_progress(image, TRUE);
    preeval_ = g_signal_connect(image, "preeval", G_CALLBACK(OnEval), &counter);
    eval_ = g_signal_connect(image, "eval", G_CALLBACK(OnEval), &counter);
}

EvalWatch::~EvalWatch() {
    // The handlers hold a bare pointer to the counter, so they must be gone before it is. The
    // watch takes no reference to the image either, so both image and counter have to outlive it.
    g_signal_handler_disconnect(image_, preeval_);
    g_signal_handler_disconnect(image_, eval_);
    vips_image_set_progress(image_, FALSE);
}

}  // namespace bcg
