// The SDK's reader of a run's tree at the edge of its one geometry rule: the output pin has the
// input's size, and one column or one row more is refused before any filter sees the record.
#include <bcgfilter/sdk/run_record.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_trees.h"

namespace FilterSpace::test {
namespace {

TEST(RunRecord, AnOutputPinOneColumnOrRowLargerThanTheInputIsRefused) {
    struct Case {
        int32_t extraColumns, extraRows;
        const char* problem;  // "" for a pin that is read
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, 0, "\"OutputImage0\" is 201 × 120, the input 200 × 120: the filter keeps the size"},
        {0, 1, "\"OutputImage0\" is 200 × 121, the input 200 × 120: the filter keeps the size"},
        {1, 1, "\"OutputImage0\" is 201 × 121, the input 200 × 120: the filter keeps the size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        Image in(200, 120, 3), out(200 + c.extraColumns, 120 + c.extraRows, 3);
        xml_node tree;
        AddPin(tree, u"InputImage0", in);
        AddPin(tree, u"OutputImage0", out);
        std::string problem;
        try {
            const filtersettings f = ReadRunRecord(tree);
            EXPECT_EQ(f.width, 200);
            EXPECT_EQ(f.height, 120);
            EXPECT_EQ(f.outStride, out.stride);
            EXPECT_EQ(f.outData, out.data());
        } catch (const RecordError& e) {
            problem = e.what();
        }
        EXPECT_EQ(problem, c.problem);
    }
}

}  // namespace
}  // namespace FilterSpace::test
