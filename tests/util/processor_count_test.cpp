/*
 * Checks that ScopedProcessorCount overrides ProcessorCount for its lifetime and that nested
 * overrides unwind in order.
 */
#include <bcgfilter/util/processor_count.h>

#include <gtest/gtest.h>

#include <thread>

namespace FilterSpace {
namespace {

TEST(ProcessorCount, AffinityMaskUnlessFixed) {
    const int32_t real = ProcessorCount();
    EXPECT_GE(real, 1);
    EXPECT_LE(real, static_cast<int32_t>(std::thread::hardware_concurrency()));
    {
        const ScopedProcessorCount outer(6);
        EXPECT_EQ(ProcessorCount(), 6);
        {
            const ScopedProcessorCount inner(13);
            EXPECT_EQ(ProcessorCount(), 13);
        }
        // The inner scope must bring back the 6 of the outer one, not the real count.
        EXPECT_EQ(ProcessorCount(), 6);
    }
    EXPECT_EQ(ProcessorCount(), real);
}

}  // namespace
}  // namespace FilterSpace
