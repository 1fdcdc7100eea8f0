#include "host/vips_image.h"

#include <atomic>
#include <stdexcept>

#include "host/abort_signal.h"

namespace bcg {

namespace {

void OnEval(VipsImage* image, VipsProgress* progress, void* data) {
    auto* counter = static_cast<PhaseCounter*>(data);
    std::atomic_ref<int32_t>(counter->done).store(progress ? progress->percent : 0);
    if (Interrupted()) vips_image_set_kill(image, TRUE);
}

}  // namespace

ImageLibrary::ImageLibrary(const char* argv0) {
    g_setenv("VIPS_WARNING", "1", TRUE);
    if (VIPS_INIT(argv0)) throw std::runtime_error("cannot start libvips: " + TakeVipsError(""));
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
    text = text.substr(0, text.find('\n'));
    const size_t colon = text.find(": ");
    if (colon != std::string::npos && text.find(' ') > colon) text.erase(0, colon + 2);
    return text.empty() ? fallback : text;
}

std::string TakeVipsError(const std::string& fallback) {
    std::string text = FirstVipsError(fallback);
    vips_error_clear();
    return text;
}

EvalWatch::EvalWatch(VipsImage* image, PhaseCounter& counter) : image_(image) {
    vips_image_set_progress(image, TRUE);
    preeval_ = g_signal_connect(image, "preeval", G_CALLBACK(OnEval), &counter);
    eval_ = g_signal_connect(image, "eval", G_CALLBACK(OnEval), &counter);
}

EvalWatch::~EvalWatch() {
    g_signal_handler_disconnect(image_, preeval_);
    g_signal_handler_disconnect(image_, eval_);
    vips_image_set_progress(image_, FALSE);
}

}  // namespace bcg
