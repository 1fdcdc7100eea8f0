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
    std::atomic_ref<int32_t>(counter->done).store(progress ? progress->percent : 0);
    if (Interrupted()) vips_image_set_kill(image, TRUE);
}

std::mutex warningsMutex;
std::vector<std::pair<const void*, std::string>> warnings;  // owner, text
thread_local const void* warningsOwner = nullptr;

std::string WithoutOrigin(std::string text) {
    const size_t colon = text.find(": ");
    if (colon != std::string::npos && text.find(' ') > colon) text.erase(0, colon + 2);
    return text;
}

bool RepeatsADecoderWarning(std::string_view text) {
    return text.starts_with("error in tile ") ||
           (text.starts_with("read gave ") && text.ends_with(" warnings"));
}

// One warning may hold several lines, each a warning of its own (libvips passes on what a
// decoder said so far, "VipsJpeg: " before each line): each is kept once.
void KeepWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (!message) return;
    std::string_view rest(message);
    std::lock_guard lock(warningsMutex);
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string line(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Only libvips' own origins go ("VipsJpeg: "); a decoder's words keep theirs ("tEXt: ").
        std::string text = line.starts_with("Vips") ? WithoutOrigin(line) : line;
        if (text.empty() || RepeatsADecoderWarning(text)) continue;
        const std::pair<const void*, std::string> warning{warningsOwner, std::move(text)};
        if (std::ranges::find(warnings, warning) == warnings.end()) warnings.push_back(warning);
    }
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
    text = WithoutOrigin(text.substr(0, text.find('\n')));
    return text.empty() ? fallback : text;
}

std::vector<std::string> TakeVipsWarnings(const void* owner) {
    std::lock_guard lock(warningsMutex);
    std::vector<std::string> taken;
    std::erase_if(warnings, [&](auto& warning) {
        if (warning.first != owner && warning.first != nullptr) return false;
        taken.push_back(std::move(warning.second));
        return true;
    });
    return taken;
}

void OwnWarnings(const void* owner) {
    warningsOwner = owner;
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
