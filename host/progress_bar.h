// The progress bar of a run, drawn by its own thread from a progress counter and total-work
// value while others (the plug-in, libvips) raise them. The bar follows one phase at a time,
// and lines can be printed above it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace bcg {

class ProgressBar {
public:
    // Lines go to out; the bar is drawn there only when draw says so.
    ProgressBar(std::FILE* out, bool draw);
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
