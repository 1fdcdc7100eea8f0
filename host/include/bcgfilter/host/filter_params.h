// The four parameters of a run, with the ranges the plug-in's dialog offers, and the failure
// type every part of bcg reports with: its text is one line naming the file and the problem.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <bcgfilter.h>
#include <bcgfilter/contract/tone_channels.h>
#include <bcgfilter/contract/tone_parameters.h>
#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/plugin.h>

namespace bcg {

// The plug-in and its failures, as every part of bcg names them.
using FilterSpace::xml_node;
namespace keys = FilterSpace::keys;
using FilterSpace::kToneParameters;
using FilterSpace::ToneParameter;
using FilterSpace::ToneParams;
using hostkit::HostError;
using hostkit::Plugin;

using FilterSpace::GreyChannelWarnings;

// The problem with text as a whole number from min to max, e.g. "300 is out of range (-255 to
// 255)", or empty when it is sound; then value holds the number.
std::optional<std::string> RangeProblem(std::string_view text, int32_t min, int32_t max,
                                        int32_t& value);

}  // namespace bcg
