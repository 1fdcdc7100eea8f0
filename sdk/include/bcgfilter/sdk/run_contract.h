// The run contract of an ExecuteFilter call in one helper, so that a filter's ExecuteFilter is
// the reading of its record and one call:
//
//   1. the record is checked (FindRecordProblem), and for a neighbourhood filter its output may
//      not overlap its input; a refused record touches nothing;
//   2. the host's progress counter is set to 0 and its total to width × height;
//   3. the core runs as the plan says: one direct call, the block executor (a point filter,
//      executionSize pixels kept together, a size below 1 taken as 1) or the box executor (a
//      neighbourhood filter reading executionSize pixels around its tile, 0 or less none);
//      with multi-core execution off or a single processor it is one direct call either way,
//      and the plan's context is current for every task (see run_context.h);
//   4. the counter is set to the full total (the host's own total, when it changed it) and the
//      host's abort flag is cleared, whatever the run's result.
//
// The result is true for a finished image. It is false, with the reason kept for
// GetLastErrorMessage(), for a refused record, for a core that returned false, and for a run
// the host stopped: "stopped by the host after R of H rows" (R a lower bound, since workers may
// hold back a few rows' worth of progress), with BCG_RESULT_STOPPED as the last result. A core
// stopped by the host may return true or false; the run is false either way.
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <bcgfilter.h>
#include <bcgfilter/contract/core_function.h>
#include <bcgfilter/parallel/task.h>
#include <bcgfilter/parallel/tile_shape.h>
#include <bcgfilter/parallel/worker_pool.h>

namespace FilterSpace {

enum class Executor {
    Direct,  // one call on the calling thread
    Block,   // tiles that never read outside themselves
    Box,     // tiles reading up to executionSize pixels beyond them; needs separate images
};

struct RunPlan {
    CoreFunction core = nullptr;
    Executor executor = Executor::Block;
    // For the block executor: the tiles' shape and who takes the tasks.
    TileShape shape = TileShape::Columns;
    TaskRunner runner = RunOnPoolPerTask;
    // The filter's own parameters for its core, or null; it must outlive the call.
    const void* context = nullptr;
};

// Runs `plan` over `f` under the contract above; `f` is the run's own copy (its progress
// pointer may be replaced by a counter of the run's own).
bool RunFilter(filtersettings& f, const RunPlan& plan);

}  // namespace FilterSpace
