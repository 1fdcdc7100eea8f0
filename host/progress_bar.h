// The progress bar of one run, drawn by its own thread from the host's progress counter and
// total-work value while the plug-in writes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace FilterSpace {

class ProgressBar {
public:
    // Draws nothing when out is null. done and total must outlive the bar.
    ProgressBar(std::FILE* out, std::string label, int32_t& done, int32_t& total);
    // Stops drawing; keepLine leaves the last state on its own line, else the line is erased.
    void Finish(bool keepLine);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    void Draw() const;

    std::FILE* out_;
    std::string label_;
    int32_t& done_;
    int32_t& total_;
    std::jthread drawer_;
};

}  // namespace FilterSpace
