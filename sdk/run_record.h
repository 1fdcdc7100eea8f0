// The C record of a run read from a host's settings tree, for filters with one input and one
// output pin of the same size: what every such filter's ExecuteFilter and CreateFilterSettings
// read before their own parameters.
#pragma once

#include <stdexcept>

#include "contract/bcgfilter.h"
#include "settings/xml_node.h"

namespace FilterSpace {

// Why a tree cannot be read into a record; the entry points' boundary reports its what().
struct RecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Both pins ("InputImage0", "OutputImage0"), the mask, the host's progress counter, total and
// abort flag, "Velox!Enabled" and "Velox!ExecutionSize"; the tone fields stay 0. Throws
// RecordError for a missing or incomplete pin, a "Mask" without "Data", or an output pin whose
// size is not the input's. The addresses are as the tree gives them (0 before the image
// exists); FindRecordProblem says whether the record can be run.
filtersettings ReadRunRecord(const xml_node& tree);

// Gives the tree an "OutputImage0" of the input's geometry at the address of the output pin the
// host gave (0 when none). Throws RecordError without "InputImage0".
void SetOutputPinLikeInput(xml_node& tree);

}  // namespace FilterSpace
