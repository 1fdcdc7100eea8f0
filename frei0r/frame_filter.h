// One frei0r instance: the frame size it was made for, the values its host set,
// and the run of each frame through the plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "loaded_filter.h"

namespace bcgfrei0r {

class FrameFilter {
public:
    FrameFilter(std::shared_ptr<const LoadedFilter> filter, int32_t width, int32_t height);

    // Out-of-range indices are ignored, as frei0r leaves them undefined.
    void SetValue(int index, double value);
    double Value(int index);

    // outframe is inframe adjusted, with inframe's fourth byte (alpha); or inframe itself when
    // the plug-in is missing or refuses the run, which is reported once. frei0r allows one
    // thread at a time for an instance, but MLT's slices run one instance on several threads at
    // once, each on its band of the frame: calls may overlap.
    void Update(const uint32_t* inframe, uint32_t* outframe);

private:
    // A copy of the plug-in's completed settings for the current values, which are asked for
    // again only when a value maps to another integer.
    std::unique_ptr<xml_node> RunSettings();

    std::shared_ptr<const LoadedFilter> filter_;
    std::mutex mutex_;  // of the values and the settings
    int32_t width_, height_;
    std::vector<double> values_;
    std::unique_ptr<xml_node> settings_;
    std::unique_ptr<xml_node> settingsMadeFor_;  // the parameters settings_ was completed from
};

}  // namespace bcgfrei0r
