// How the bridge reads the plug-in's failures: a cancelled dialog and a run stopped by the host
// are a cancel, which GIMP takes silently; anything else is an error with the plug-in's reason.
#include "gimp/filter_library.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace FilterSpace {
namespace {

class FilterLibraryAnswers : public ::testing::Test {
protected:
    // The binder's dlopen and this one share the library, and with it the answer.
    void Answer(const char* message) {
        void* handle = dlopen(ANSWERING_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        reinterpret_cast<void (*)(const char*)>(dlsym(handle, "SetAnswer"))(message);
        dlclose(handle);
    }

    const xml_node& Tree() const { return *tree_; }

    const std::unique_ptr<xml_node> tree_ = [] {
        auto tree = std::make_unique<xml_node>();
        tree->XmlSetChildValueByName(u"Brightness", 12);
        return tree;
    }();

    FilterLibrary filter_{ANSWERING_PLUGIN};
};

TEST_F(FilterLibraryAnswers, RunEndsAsThePluginSays) {
    struct Case {
        const char* message;
        RunOutcome::End end;
    };
    const Case cases[] = {
        {"", RunOutcome::End::done},
        {"ExecuteFilter: stopped by the host after 3 of 10 rows", RunOutcome::End::stopped},
        {"ExecuteFilter: the input pin is incomplete", RunOutcome::End::failed},
        {"ExecuteFilter: rows were stopped by the host", RunOutcome::End::failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Answer(c.message);
        const RunOutcome outcome = filter_.ExecuteFilter(Tree());
        EXPECT_EQ(outcome.end, c.end);
        if (c.end != RunOutcome::End::done) {
            EXPECT_EQ(outcome.reason, c.message);
        }
    }
}

TEST_F(FilterLibraryAnswers, OnlyACancelledDialogIsNoSettings) {
    Answer("");
    const auto completed = filter_.CreateFilterSettings(Tree(), false);
    ASSERT_TRUE(completed.has_value());
    int32_t brightness = 0;
    (*completed)->XmlGetChildValueByName(u"Brightness", brightness);
    EXPECT_EQ(brightness, 12);

    Answer("CreateFilterSettings: the dialog was cancelled");
    EXPECT_FALSE(filter_.CreateFilterSettings(Tree(), false).has_value());
    // Silent calls show no dialog: a plug-in that says otherwise has failed.
    EXPECT_THROW(filter_.CreateFilterSettings(Tree(), true), BridgeError);

    Answer("CreateFilterSettings: the settings dialog cannot be shown: no display");
    try {
        filter_.CreateFilterSettings(Tree(), false);
        ADD_FAILURE() << "no error";
    } catch (const BridgeError& e) {
        EXPECT_STREQ(e.what(),
                     "CreateFilterSettings: the settings dialog cannot be shown: no display");
    }
}

}  // namespace
}  // namespace FilterSpace
