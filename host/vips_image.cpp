/*
 * Wraps libvips' start and stop, its error buffer, its log and its evaluation signals. KeepWarning
 * splits each log message into lines, and KeepLine files a line either in the FileWarnings that
 * the thread's WarningScope names or in a shared list under the owner set by OwnWarnings, which
 * TakeVipsWarnings draws from. WithWarningsOf puts a new image in front of another, so that its
 * pixels are computed, and its attribution released, inside such a scope on whichever thread does
 * the work. EvalWatch hooks the progress signals, through which a running evaluation reports its
 * percentage and can be killed.
 */
#include <bcgfilter/host/vips_image.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <bcgfilter/host/abort_signal.h>

namespace bcg {

namespace {

void OnEval(VipsImage* image, VipsProgress* progress, void* data) {
    auto* counter = static_cast<PhaseCounter*>(data);
    // done is a plain int32_t that another thread may read meanwhile, hence the atomic_ref.
    std::atomic_ref<int32_t>(counter->done).store(progress ? progress->percent : 0);
    if (Interrupted()) vips_image_set_kill(image, TRUE);
}

std::mutex warningsMutex;
std::vector<std::pair<const void*, std::string>> warnings;  // owner, text
// This and currentFile are per thread and need no lock; currentFile wins when both are set.
thread_local const void* warningsOwner = nullptr;
thread_local FileWarnings* currentFile = nullptr;

// Cuts only when the first space is the one right after the first colon: "VipsJpeg: bad data"
// becomes "bad data", while "error in tile 3: bad" has an earlier space and stays whole.
std::string WithoutOrigin(std::string text) {
    const size_t colon = text.find(": ");
    if (colon != std::string::npos && text.find(' ') > colon) text.erase(0, colon + 2);
    return text;
}

bool RepeatsADecoderWarning(std::string_view text) {
    return text.starts_with("error in tile ") ||
           (text.starts_with("read gave ") && text.ends_with(" warnings"));
}

void KeepLine(std::string_view line) {
    // Only libvips' own origins go ("VipsJpeg: "); a decoder's words keep theirs ("tEXt: ").
    std::string text =
        line.starts_with("Vips") ? WithoutOrigin(std::string(line)) : std::string(line);
    if (text.empty()) return;
    // A scoped file gets the repeats too, since FileWarnings sorts them itself; only the shared
    // list drops them.
    if (currentFile) return currentFile->Add(std::move(text));
    if (RepeatsADecoderWarning(text)) return;
    std::lock_guard lock(warningsMutex);
    std::pair<const void*, std::string> warning{warningsOwner, std::move(text)};
    if (std::ranges::find(warnings, warning) == warnings.end())
        warnings.push_back(std::move(warning));
}

// A message may hold several lines: a JPEG decoder closed after warnings gives libvips' whole
// error text.
void KeepWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
    if (!message) return;
    std::string_view text(message);
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        KeepLine(text.substr(0, end));
        // The last line may have no line feed; end is then the size, and the min keeps
        // remove_prefix within the text.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// The pixels of the image in b, computed in its file's scope.
struct Attribution {
    ImageRef input;
    std::shared_ptr<FileWarnings> warnings;
};

int GenerateInScope(VipsRegion* out, void* sequence, void*, void* b, gboolean*) {
    auto* input = static_cast<VipsRegion*>(sequence);
    const WarningScope scope(static_cast<Attribution*>(b)->warnings.get());
    // The pixels are computed in this call, hence the scope above; the next one only points out at
    // input's pixels, without a copy.
    if (vips_region_prepare(input, &out->valid)) return -1;
    return vips_region_region(out, input, &out->valid, out->valid.left, out->valid.top);
}

// The decoder closes, and may give its last warnings, as its image's last reference goes.
void ReleaseInScope(gpointer data) {
    auto* attribution = static_cast<Attribution*>(data);
    // Outlives the delete: members are destroyed in reverse order, so the struct drops its own
    // reference to the warnings before input goes and the decoder closes.
    const std::shared_ptr<FileWarnings> warnings = attribution->warnings;
    const WarningScope scope(warnings.get());
    delete attribution;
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
        // Lines without an owner go to whichever caller comes first.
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

void FileWarnings::Add(std::string line) {
    std::lock_guard lock(mutex_);
    std::vector<std::string>& kept = RepeatsADecoderWarning(line) ? repeats_ : lines_;
    if (std::ranges::find(kept, line) == kept.end()) kept.push_back(std::move(line));
}

std::vector<std::string> FileWarnings::Lines() const {
    std::lock_guard lock(mutex_);
    // Repeats are shown only when they are all there is, so a failure is not lost.
    return lines_.empty() ? repeats_ : lines_;
}

// Scopes nest: each puts back what it found, so it must end on the thread that began it.
WarningScope::WarningScope(FileWarnings* warnings) : previous_(currentFile) {
    currentFile = warnings;
}

WarningScope::~WarningScope() {
    currentFile = previous_;
}

ImageRef WithWarningsOf(VipsImage* image, std::shared_ptr<FileWarnings> warnings) {
    ImageRef out(vips_image_new());
    auto* attribution = new Attribution{ImageRef(static_cast<VipsImage*>(g_object_ref(image))),
                                        std::move(warnings)};
    // From here out owns attribution, so the throw below frees it too, and the extra reference to
    // image lasts as long as out.
    g_object_set_data_full(G_OBJECT(out.get()), "bcg-file-warnings", attribution, ReleaseInScope);
    if (vips_image_pipelinev(out.get(), VIPS_DEMAND_STYLE_THINSTRIP, image, nullptr) ||
        vips_image_generate(out.get(), vips_start_one, GenerateInScope, vips_stop_one, image,
                            attribution))
        throw std::runtime_error("cannot read the image: " + TakeVipsError("failed"));
    return out;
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
