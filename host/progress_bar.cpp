#include "host/progress_bar.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace FilterSpace {

namespace {

constexpr int kWidth = 30;
constexpr auto kPeriod = std::chrono::milliseconds(100);

int32_t Read(int32_t& location) {
    return std::atomic_ref<int32_t>(location).load();
}

}  // namespace

ProgressBar::ProgressBar(std::FILE* out, std::string label, int32_t& done, int32_t& total)
    : out_(out), label_(std::move(label)), done_(done), total_(total) {
    if (!out_) return;
    drawer_ = std::jthread([this](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            Draw();
            wake.wait_for(lock, stop, kPeriod, [] { return false; });
        }
    });
}

void ProgressBar::Draw() const {
    const int64_t total = Read(total_);
    const int64_t done = std::clamp<int64_t>(Read(done_), 0, std::max<int64_t>(total, 0));
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    const int filled = percent * kWidth / 100;
    std::fprintf(out_, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), percent);
    std::fflush(out_);
}

void ProgressBar::Finish(bool keepLine) {
    if (!out_ || !drawer_.joinable()) return;
    drawer_.request_stop();
    drawer_.join();
    if (keepLine) {
        Draw();
        std::fputc('\n', out_);
    } else {
        std::fputs("\r\033[K", out_);
    }
    std::fflush(out_);
}

ProgressBar::~ProgressBar() {
    Finish(false);
}

}  // namespace FilterSpace
