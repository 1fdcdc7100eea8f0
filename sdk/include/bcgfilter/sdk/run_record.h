// The C record of a run read from a host's settings tree, for filters with one input and one
// output pin: what every filter's ExecuteFilter and CreateFilterSettings read before their own
// parameters.
#pragma once

#include <stdexcept>

#include <bcgfilter.h>
#include <bcgfilter/settings/xml_node.h>

namespace FilterSpace {

// What is wrong with the output pin, when that is why a tree cannot be read.
enum class OutputPinFault { none, missing, incomplete };

// Why a tree cannot be read into a record; the entry points' boundary reports its what().
struct RecordError : std::runtime_error {
    // The reason, and the output pin's fault when it is the cause.
    explicit RecordError(const std::string& why, OutputPinFault pin = OutputPinFault::none)
        : std::runtime_error(why), outputPin(pin) {}
    // What is wrong with the output pin; none when the reason lies elsewhere.
    OutputPinFault outputPin;
};

// How a filter's output pin may differ from its input pin.
struct RecordReading {
    // A point filter may write a smaller output, the top left of its input (the record then
    // holds the output's size); other filters keep the size.
    bool outputMayBeSmaller = false;
    // While settings are completed the output pin may be missing: the input pin stands in.
    bool inputStandsInForOutput = false;
};

// Both pins ("InputImage0", "OutputImage0"), the mask ("Mask" without "Data" is none), the
// host's progress counter, total and abort flag, "Velox!Enabled" (0 when missing) and
// "Velox!ExecutionSize" (1 when missing); the tone fields stay 0. Throws RecordError for a
// missing or incomplete pin, naming it and its first missing key ("OutputImage0: Width is
// missing"), or an output pin of a size `how` does not allow. The addresses are as the tree
// gives them (0 before the image exists); FindRecordProblem says whether the record can be run.
filtersettings ReadRunRecord(const xml_node& tree, RecordReading how = {});

// The address that child key of node holds (its decimal text), 0 when it is missing: the one
// reading of an address in a settings tree.
intptr_t AddressValue(const xml_node& node, std::u16string_view key);

// Gives the tree, at its end, an "OutputImage0" of the input's geometry, pin name and channel
// bits at the address of the output pin the host gave (0 when none), in place of the host's;
// returns it. Throws RecordError without a complete "InputImage0".
xml_node& SetOutputPinLikeInput(xml_node& tree);

}  // namespace FilterSpace
