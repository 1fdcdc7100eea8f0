// A host that loads the plug-in, runs it on worker threads and unloads it again, many times:
// every worker has ended before the library goes, so no thread runs code that is gone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/machine.h"
#include "support/test_trees.h"
#include "support/threads.h"

namespace FilterSpace {
namespace {

using test::ThreadsOfThisProcess;

using namespace test;  // the host-side helpers of test_trees.h

TEST(PluginUnload, EveryWorkerEndsBeforeTheLibraryGoes) {
    BCG_SKIP_BELOW_PROCESSORS(2);  // one processor runs the filter on the calling thread
    Image in(1920, 1080, 3), out(1920, 1080, 3);  // large enough to wake workers
    xml_node tree;
    AddPin(tree, u"InputImage0", in);
    AddPin(tree, u"OutputImage0", out);
    tree.XmlSetChildValueByName(u"Velox!Enabled", 1);
    const Marshalled buffer(tree);
    const int32_t baseline = test::ThreadsBeforeAnyMade();
    for (int cycle = 0; cycle < 100; ++cycle) {
        SCOPED_TRACE(cycle);
        void* handle = dlopen(BCGFILTER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        const auto execute =
            reinterpret_cast<bool (*)(const uint8_t*)>(dlsym(handle, "ExecuteFilter"));
        ASSERT_TRUE(execute(buffer.get()));
        EXPECT_GT(ThreadsOfThisProcess(), baseline);
        ASSERT_EQ(dlclose(handle), 0);
        ASSERT_EQ(dlopen(BCGFILTER_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
        for (int i = 0; i < 100 && ThreadsOfThisProcess() > baseline; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(ThreadsOfThisProcess(), baseline);
    }
}

}  // namespace
}  // namespace FilterSpace
