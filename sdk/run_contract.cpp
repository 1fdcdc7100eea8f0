#include <bcgfilter/sdk/run_contract.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <bcgfilter/contract/host_memory.h>
#include <bcgfilter/parallel/block_executor.h>
#include <bcgfilter/parallel/box_executor.h>
#include <bcgfilter/parallel/run_context.h>
#include <bcgfilter/sdk/last_error.h>
#include <bcgfilter/sdk/record_check.h>
#include <bcgfilter/util/processor_count.h>

namespace FilterSpace {
namespace {

// A neighbourhood filter reads pixels around the one it writes, so it cannot work in place.
bool ImagesOverlap(const filtersettings& f) {
    const auto span = [&](const uint8_t* data, int32_t stride) {
        const ptrdiff_t bytes = static_cast<ptrdiff_t>(stride) * (f.height - 1);
        return std::pair{std::min(data, data + bytes),
                         std::max(data, data + bytes) + std::abs(stride)};
    };
    const auto [inFirst, inEnd] = span(f.inData, f.inStride);
    const auto [outFirst, outEnd] = span(f.outData, f.outStride);
    return inFirst < outEnd && outFirst < inEnd;
}

std::optional<std::string> FindPlanProblem(const filtersettings& f, const RunPlan& plan) {
    if (!plan.core) return "the filter gave no core function";
    if (std::optional<std::string> problem = FindRecordProblem(&f)) return problem;
    if (plan.executor == Executor::Box && ImagesOverlap(f))
        return "the output image overlaps the input: this filter needs its own output";
    return std::nullopt;
}

bool RunCore(filtersettings& f, const RunPlan& plan) {
    const RunContextScope scope(plan.context);
    // The block executor keeps groups of executionSize pixels whole, and makes no grid for a
    // size below 1: a host that sends none would get one call on one thread.
    if (plan.executor == Executor::Block && f.executionSize < 1) f.executionSize = 1;
    const bool threaded =
        plan.executor != Executor::Direct && f.multiCoreEnabled != 0 && ProcessorCount() != 1;
    if (!threaded) return plan.core(&f, 0, 0, 0, 0, nullptr);
    if (plan.executor == Executor::Box) return ExecuteBoxTasks(&f, plan.core);
    return ExecuteBlockTasks(&f, plan.core, plan.shape, plan.runner);
}

std::string StopMessage(int32_t counted, int32_t width, int32_t height) {
    const int32_t rows = width > 0 ? std::clamp(counted / width, 0, height) : 0;
    return "stopped by the host after " + std::to_string(rows) + " of " + std::to_string(height) +
           " rows";
}

}  // namespace

bool RunFilter(filtersettings& f, const RunPlan& plan) {
    // Refused before anything is split or touched, so that one thread or many give one answer.
    if (const std::optional<std::string> problem = FindPlanProblem(f, plan)) {
        SetLastErrorMessage(*problem);
        return false;
    }
    const int32_t total = f.height * f.width;
    StoreHostInt(f.processedPtr, 0);
    StoreHostInt(f.processingSizePtr, total);
    // Without the host's counter the run counts into its own, so that a stop can say how far
    // it got.
    int32_t ownCounter = 0;
    if (!f.processedPtr) f.processedPtr = &ownCounter;

    const bool result = RunCore(f, plan);

    // Read before the flag is cleared: a run the host stopped is not a finished image.
    const bool stopped = f.killSignalPtr && LoadHostInt(f.killSignalPtr) != 0;
    const int32_t counted = LoadHostInt(f.processedPtr);
    StoreHostInt(f.processedPtr, f.processingSizePtr ? LoadHostInt(f.processingSizePtr) : total);
    StoreHostInt(f.killSignalPtr, 0);
    if (stopped) {
        SetLastErrorMessage(StopMessage(counted, f.width, f.height));
        SetLastResult(BCG_RESULT_STOPPED);
        return false;
    }
    if (!result) {
        SetLastErrorMessage("the core function refused the record");
        return false;
    }
    return true;
}

}  // namespace FilterSpace
