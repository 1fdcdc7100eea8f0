// The progress bar of a run, drawn by its own thread from a progress counter and total-work
// value while others (the plug-in, libvips) raise them. The bar follows one phase at a time,
// and lines can be printed above it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace bcg {

class ProgressBar {
public:
    // Called by the drawing thread after each drawing: returns when the bar is due again, or
    // as soon as stop is requested.
    using Pace = std::function<void(std::stop_token stop)>;

    // Lines go to out; the bar is drawn there only when draw says so, ten times a second.
    ProgressBar(std::FILE* out, bool draw);
    // The same, drawn whenever pace returns.
    ProgressBar(std::FILE* out, bool draw, Pace pace);
    // From now on the bar shows label and done of total, which must outlive this phase.
    void Show(std::string label, const int32_t& done, const int32_t& total);
    // Writes line and a line break above the bar.
    void Print(const std::string& line);
    // Stops drawing; keepLine leaves the last state on its own line, else the line is erased.
    void Finish(bool keepLine);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    void Draw();  // with mutex_ held
    void Erase();

    std::FILE* out_;
    std::mutex mutex_;
    std::string label_;
    const int32_t* done_ = nullptr;
    const int32_t* total_ = nullptr;
    bool drawn_ = false;
    std::jthread drawer_;
};

}  // namespace bcg
