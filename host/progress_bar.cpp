/*
 * Draws a text bar from two counters that other threads raise. A thread redraws it once per pace,
 * while Show and Print redraw at once; mutex_ keeps their output and the label and counter
 * pointers consistent. Finish ends the thread and settles the last line.
 */
#include <bcgfilter/host/progress_bar.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>

namespace bcg {

namespace {

constexpr int kWidth = 30;
constexpr auto kPeriod = std::chrono::milliseconds(100);

// Loads atomically because another thread may be raising the counter; a null location reads as 0.
int32_t Read(const int32_t* location) {
    return location ? std::atomic_ref<const int32_t>(*location).load() : 0;
}

// The pace of a bar on a terminal: often enough to look live, rarely enough to cost nothing.
void WaitAPeriod(std::stop_token stop) {
    std::mutex sleeping;
    std::condition_variable_any wake;
    std::unique_lock sleep(sleeping);
    // The predicate is never true, so only the timeout or a stop request ends the wait; Finish
    // need not sit out the period.
    wake.wait_for(sleep, stop, kPeriod, [] { return false; });
}

}  // namespace

ProgressBar::ProgressBar(std::FILE* out, bool draw) : ProgressBar(out, draw, WaitAPeriod) {}

ProgressBar::ProgressBar(std::FILE* out, bool draw, Pace pace) : out_(out) {
    // Without a thread, drawer_ stays unjoinable, which the other methods take to mean that no bar
    // is shown.
    if (!out_ || !draw) return;
    drawer_ = std::jthread([this, pace = std::move(pace)](std::stop_token stop) {
        while (!stop.stop_requested()) {
            {
                std::lock_guard lock(mutex_);
                Draw();
            }
            // Waits with mutex_ released, so Show and Print are not held up between drawings.
            pace(stop);
        }
    });
}

void ProgressBar::Show(std::string label, const int32_t& done, const int32_t& total) {
    std::lock_guard lock(mutex_);
    label_ = std::move(label);
    done_ = &done;
    total_ = &total;
    if (drawer_.joinable()) Draw();
}

void ProgressBar::Draw() {
    if (!done_) return;
    const int64_t total = Read(total_);
    // Keeps the bar within 0 to 100% when done is negative or beyond total. For example, 50 of 80
    // gives 62% and 18 of 30 cells.
    const int64_t done = std::clamp<int64_t>(Read(done_), 0, std::max<int64_t>(total, 0));
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    const int filled = percent * kWidth / 100;
    std::fprintf(out_, "\r\033[K%s [%s%s] %3d%%", label_.c_str(), std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), percent);
    std::fflush(out_);
    drawn_ = true;
}

void ProgressBar::Erase() {
    if (!drawn_) return;
    std::fputs("\r\033[K", out_);
    drawn_ = false;
}

void ProgressBar::Print(const std::string& line) {
    if (!out_) return;
    std::lock_guard lock(mutex_);
    Erase();
    std::fprintf(out_, "%s\n", line.c_str());
    if (drawer_.joinable()) Draw();
    std::fflush(out_);
}

void ProgressBar::Finish(bool keepLine) {
    // Makes a second call harmless, such as the destructor's after an explicit Finish.
    if (!drawer_.joinable()) return;
    drawer_.request_stop();
    // Joins before locking: the thread needs mutex_ to draw, so joining with it held could
    // deadlock.
    drawer_.join();
    std::lock_guard lock(mutex_);
    if (keepLine && done_) {
        Draw();
        std::fputc('\n', out_);
    } else {
        Erase();
    }
    drawn_ = false;
    std::fflush(out_);
}

ProgressBar::~ProgressBar() {
    Finish(false);
}

}  // namespace bcg
