// A described plug-in's parameters as frei0r parameters, and frei0r's values,
// each a double in 0 … 1, as the integers of the plug-in's settings tree.
//
// A number of the range min … max takes min + round((max − min) × v) for v held to 0 … 1 (NaN
// counts as the default), halves rounded up, so the same v always gives the same integer and v =
// (n − min) / (max − min) gives n back. Its default is (default − min) / (max − min): 0.5 where
// the range is symmetric about the default. A switch is frei0r's boolean (v ≥ 0.5 is on) and sets
// one bit of a channel set (one switch each), or a boolean key to 0 or 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <bcgfilter/hostkit/filter_description.h>
#include <bcgfilter/settings/xml_node.h>

namespace bcgfrei0r {

using FilterSpace::xml_node;

struct Frei0rParameter {
    enum class Kind { number, toggle };

    Kind kind = Kind::number;
    std::string name;          // frei0r's short name: the label hosts show
    std::string explanation;   // what it does, with its range as frei0r maps it
    std::u16string key;        // the settings key it writes
    int32_t min = 0, max = 0;  // a number's range
    int32_t fallback = 0;      // a number's default; a switch's bit when it starts on
    int32_t bit = 0;           // a switch's bit of key, or 0 for a key of its own that is 0 or 1
};

using ParameterList = std::vector<Frei0rParameter>;

// The integer a number takes for frei0r's value v.
int32_t IntegerOf(const Frei0rParameter& p, double v);
// frei0r's value of the default: the number's default mapped, a switch's default on or off.
double DefaultValue(const Frei0rParameter& p);
bool SwitchedOn(double v);

// How frei0r's frames, red first, reach the filter.
struct FrameMapping {
    ParameterList parameters;
    // A blue-first filter gets each frame with red and blue exchanged, and gives it back so. A
    // filter that takes any order gets the frame as it is, with the bits of its switches of
    // bytes 0 and 2 exchanged instead (the n-th switch of byte 0 with the n-th of byte 2).
    bool exchangeRedAndBlue = false;
};

// The description's parameters in its order, a channel set as one switch per channel. frei0r
// names are the labels with each run of other characters than letters and digits one space
// ("Contrast: red" is "Contrast red", GStreamer's property contrast-red), followed by the key
// where two labels are the same.
FrameMapping MappingOf(const hostkit::FilterDescription& description);

// Writes the values (one per parameter, in order) into tree: each number as its integer, each
// key of switches as the bits of the switches that are on.
void WriteParameters(const ParameterList& parameters, const std::vector<double>& values,
                     xml_node& tree);

}  // namespace bcgfrei0r
