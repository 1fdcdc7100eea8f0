// Private header: one frei0r instance: the frame size it was made for, the values its host set,
// and the run of each frame through the plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frei0r/loaded_filter.h"

namespace bcgfrei0r {

class FrameFilter {
public:
    FrameFilter(std::shared_ptr<const LoadedFilter> filter, int32_t width, int32_t height);

    // Out-of-range indices are ignored, as frei0r leaves them undefined.
    void SetValue(int index, double value);
    double Value(int index) const;

    // outframe is inframe adjusted, with inframe's fourth byte (alpha); or inframe itself when
    // the plug-in is missing or refuses the run, which is reported once.
    void Update(const uint32_t* inframe, uint32_t* outframe);

private:
    // The plug-in's completed settings for the current values, asked for again only when a
    // value maps to another integer.
    xml_node& Settings();

    std::shared_ptr<const LoadedFilter> filter_;
    int32_t width_, height_;
    std::vector<double> values_;
    std::unique_ptr<xml_node> settings_;
    std::unique_ptr<xml_node> settingsMadeFor_;  // the parameters settings_ was completed from
};

}  // namespace bcgfrei0r
