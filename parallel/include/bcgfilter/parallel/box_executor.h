// The box executor for neighbourhood filters: row strips, then column strips, each into buffers,
// then the tiles into the output image, each pass on the worker pool; the strips are copied into
// the output at the end, so that a core function reading its input within executionSize pixels
// of a tile gives the output of one direct call.
#pragma once

#include <bcgfilter.h>
#include <bcgfilter/contract/core_function.h>

namespace FilterSpace {

// Like ExecuteBlockTasks, with these differences: an executionSize below 1 runs a block grid of
// single pixels whose task copies keep the record's own executionSize, and a grid of one tile
// is a direct call.
// A pass in which a core call returned false or threw ends the run: no later pass runs and the
// strips are not copied into the output.
bool ExecuteBoxTasks(filtersettings* fsets, CoreFunction FilterCorePtr);

}  // namespace FilterSpace
