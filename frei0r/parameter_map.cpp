/*
 * Translates between a plug-in's parameter descriptions and the doubles from 0 to 1 that frei0r
 * hosts set. MappingOf builds the list, with one entry for a number or boolean and one per switch
 * for a channel set, and settles how red and blue are brought into the plug-in's order.
 * DefaultValue gives the starting value of an entry. WriteParameters goes the other way, scaling
 * numbers through IntegerOf and joining switches into the bits of their shared key.
 */
#include "parameter_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include <bcgfilter/settings/utf8.h>

namespace bcgfrei0r {

namespace {

using hostkit::ChannelSwitch;
using hostkit::ParameterDescription;
using hostkit::ParameterType;

std::string RangeText(const Frei0rParameter& p) {
    return std::to_string(p.min) + " … " + std::to_string(p.max) + " over 0 … 1, default " +
           std::to_string(p.fallback);
}

// Keeps letters and digits and turns each run of other characters into one space. The space is
// added only when another letter follows, so none stands at either end: "Red/Green (mid)" becomes
// "Red Green mid".
std::string FrameName(const std::string& label) {
    std::string name;
    bool gap = false;
    for (const char c : label) {
        // Bytes of UTF-8 sequences are letters here.
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
            if (gap && !name.empty()) name.push_back(' ');
            name.push_back(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

Frei0rParameter Number(const ParameterDescription& d) {
    // The last field, bit, is 0 for entries that own their whole key; the explanation is filled in
    // afterwards because RangeText reads the range from p.
    Frei0rParameter p{Frei0rParameter::Kind::number,
                      FrameName(d.label),
                      {},
                      FilterSpace::FromUtf8(d.key),
                      d.minimum,
                      d.maximum,
                      d.defaultValue,
                      0};
    p.explanation = d.description + " (" + RangeText(p) + ")";
    return p;
}

Frei0rParameter Boolean(const ParameterDescription& d) {
    return {Frei0rParameter::Kind::toggle,
            FrameName(d.label),
            d.description,
            FilterSpace::FromUtf8(d.key),
            0,
            1,
            d.defaultValue,
            0};
}

// The bit that switches the channel of s in frames whose red and blue bytes are exchanged: that
// of the switch of the other byte at the same place among the switches of its byte.
int32_t ExchangedBit(const std::vector<ChannelSwitch>& switches, const ChannelSwitch& s) {
    // Only bytes 0 and 2 trade places, so switches of other bytes keep their bit.
    if (s.byte != 0 && s.byte != 2) return s.bit;
    const int32_t other = 2 - s.byte;
    size_t rank = 0;
    for (const ChannelSwitch& before : switches) {
        // Found by address, so s must be an element of switches and not a copy.
        if (&before == &s) break;
        rank += before.byte == s.byte;
    }
    for (const ChannelSwitch& candidate : switches) {
        // The rank falls only at switches of the other byte. With bytes 0, 1, 2, 0, 1, 2 on bits 1
        // to 32, the second switch of byte 0 has rank 1: the switch with bit 4 is passed over and
        // bit 32 returned.
        if (candidate.byte == other && rank-- == 0) return candidate.bit;
    }
    // The other byte has fewer switches, so this one keeps its own bit.
    return s.bit;
}

// The default is tested with the switch's own bit but stored as the bit the entry will write,
// since DefaultValue tests fallback against that one. With bits 1 and 4 exchanged and a default of
// 1, the first entry gets bit 4 and fallback 4, and starts on.
void AddSwitches(const ParameterDescription& d, bool exchange, ParameterList& list) {
    for (const ChannelSwitch& s : d.switches) {
        list.push_back({Frei0rParameter::Kind::toggle, FrameName(s.label),
                        s.label + ", one of " + d.label + ": " + d.description,
                        FilterSpace::FromUtf8(d.key), d.minimum, d.maximum, d.defaultValue,
                        exchange ? ExchangedBit(d.switches, s) : s.bit});
        // Whether it starts on is the filter's own switch's state.
        list.back().fallback = (d.defaultValue & s.bit) ? list.back().bit : 0;
    }
}

// Hosts tell parameters by name (GStreamer's properties): a label given twice gets its key.
void MakeNamesUnique(ParameterList& list) {
    // All names are counted before any is changed, so every holder of a repeated label gets its
    // key, the first one too.
    std::map<std::string, int> uses;
    for (const Frei0rParameter& p : list)
        ++uses[p.name];
    for (Frei0rParameter& p : list) {
        if (uses[p.name] > 1) p.name += " " + FilterSpace::ToUtf8(p.key);
    }
}

}  // namespace

// NaN is sorted out first because clamp would let it through to the integer cast. For a range of
// 10 to 1000, 0.5 gives 10 + floor(495.5) = 505. The span is taken in double so that the
// subtraction cannot overflow.
int32_t IntegerOf(const Frei0rParameter& p, double v) {
    if (std::isnan(v)) return p.fallback;
    const double unit = std::clamp(v, 0.0, 1.0);
    const double span = static_cast<double>(p.max) - p.min;
    return p.min + static_cast<int32_t>(std::floor(span * unit + 0.5));
}

bool SwitchedOn(double v) {
    return v >= 0.5;
}

// The inverse of IntegerOf for numbers: 100 in 10 to 1000 becomes 90 / 990, about 0.091. A range
// of a single value would divide by zero, so it gives 0.
double DefaultValue(const Frei0rParameter& p) {
    if (p.kind == Frei0rParameter::Kind::toggle)
        return p.bit ? ((p.fallback & p.bit) != 0) : (p.fallback != 0);
    if (p.max == p.min) return 0.0;
    return (static_cast<double>(p.fallback) - p.min) / (static_cast<double>(p.max) - p.min);
}

FrameMapping MappingOf(const hostkit::FilterDescription& description) {
    FrameMapping mapping;
    // A plug-in that is blue first gets exchanged frames and its switches keep their bits. One
    // that takes any order gets frames as they are, and its switches trade bits instead.
    mapping.exchangeRedAndBlue = description.byteOrder == hostkit::ByteOrder::blueFirst;
    const bool exchangeSwitches = description.byteOrder == hostkit::ByteOrder::any;
    for (const ParameterDescription& d : description.parameters) {
        switch (d.type) {
            case ParameterType::integer:
                mapping.parameters.push_back(Number(d));
                break;
            case ParameterType::boolean:
                mapping.parameters.push_back(Boolean(d));
                break;
            case ParameterType::channelSet:
                AddSwitches(d, exchangeSwitches, mapping.parameters);
                break;
        }
    }
    MakeNamesUnique(mapping.parameters);
    return mapping;
}

// values must hold an entry for each parameter, at the same index.
void WriteParameters(const ParameterList& parameters, const std::vector<double>& values,
                     xml_node& tree) {
    std::map<std::u16string, int32_t> bits;  // the keys that switches make up, bit by bit
    for (size_t i = 0; i < parameters.size(); ++i) {
        const Frei0rParameter& p = parameters[i];
        if (p.kind == Frei0rParameter::Kind::number) {
            tree.XmlSetChildValueByName(p.key, IntegerOf(p, values[i]));
        } else if (p.bit == 0) {
            tree.XmlSetChildValueByName(p.key, SwitchedOn(values[i]) ? 1 : 0);
        } else {
            // The lookup creates the key at 0 even for a switch that is off, so a set with every
            // switch off is still written. Bits 1, 2 and 4 set on, off, on give 5.
            int32_t& key = bits[p.key];
            if (SwitchedOn(values[i])) key |= p.bit;
        }
    }
    // Written after the loop, when all switches of a key have added their bits.
    for (const auto& [key, value] : bits)
        tree.XmlSetChildValueByName(key, value);
}

}  // namespace bcgfrei0r
