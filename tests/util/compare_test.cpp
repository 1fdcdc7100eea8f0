/*
 * Checks the three-way result of compare on int32_t values, first directly and then as the
 * callback of qsort.
 */
#include <bcgfilter/util/compare.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace FilterSpace {
namespace {

TEST(Compare, OrdersWithoutOverflow) {
    struct Case {
        int32_t a, b, result;
    };
    // The last three pairs have differences that do not fit in int32_t, such as INT32_MIN - 1, so
    // a comparison by subtraction would get their sign wrong.
    for (const Case& c : std::vector<Case>{{5, 7, -1},
                                           {7, 5, 1},
                                           {7, 7, 0},
                                           {INT32_MIN, 1, -1},
                                           {INT32_MAX, -1, 1},
                                           {INT32_MIN, INT32_MAX, -1}}) {
        EXPECT_EQ(compare(&c.a, &c.b), c.result) << c.a << " vs " << c.b;
    }
}

TEST(Compare, SortsWithQsort) {
    // The repeated 3 makes equal elements part of the sort.
    std::vector<int32_t> values = {3, INT32_MIN, 0, INT32_MAX, -1, 3};
    std::qsort(values.data(), values.size(), sizeof(int32_t), compare);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

}  // namespace
}  // namespace FilterSpace
