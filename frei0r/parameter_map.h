// Private header: a plug-in's parameters as frei0r parameters, and frei0r's values, each a double
// in 0 … 1, as the integers of the plug-in's settings tree.
//
// A number of the range min … max takes min + round((max − min) × v) for v held to 0 … 1 (NaN
// counts as the default), halves rounded up, so the same v always gives the same integer and v =
// (n − min) / (max − min) gives n back. Its default is (default − min) / (max − min): 0.5 where
// the range is symmetric about the default. A switch is frei0r's boolean (v ≥ 0.5 is on) and sets
// one bit of an integer key (the tone filter's Selector), or the key itself to 0 or 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/xml_node.h"

namespace bcgfrei0r {

using FilterSpace::xml_node;

struct Frei0rParameter {
    enum class Kind { number, toggle };

    Kind kind = Kind::number;
    std::string name;                        // frei0r's short name: the label hosts show
    std::string explanation;                 // what it does, with its range as frei0r maps it
    std::u16string key;                      // the settings key it writes
    int32_t min = 0, max = 0, fallback = 0;  // a number's range and default
    int32_t bit = 0;  // a switch's bit of key, or 0 for a key of its own that is 0 or 1
};

using ParameterList = std::vector<Frei0rParameter>;

// The integer a number takes for frei0r's value v.
int32_t IntegerOf(const Frei0rParameter& p, double v);
// frei0r's value of the default: the number's default mapped, a switch's default on or off.
double DefaultValue(const Frei0rParameter& p);
bool SwitchedOn(double v);

// The tone filter's parameters (contract/tone_parameters.h) for frames whose bytes are red,
// green, blue: its three numbers, then its Selector as nine switches, each adjustment's red,
// green and blue, whose bits are the plug-in's for byte positions 0, 1 and 2.
ParameterList ToneParameters();

// Writes the values (one per parameter, in order) into tree: each number as its integer, each
// key of switches as the bits of the switches that are on.
void WriteParameters(const ParameterList& parameters, const std::vector<double>& values,
                     xml_node& tree);

}  // namespace bcgfrei0r
