// How a host reads the plug-in's failures: a cancelled dialog and a run stopped by the host
// are a cancel, which the GIMP bridge takes silently; anything else is an error with the
// plug-in's reason.
#include "hostkit/plugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace hostkit {
namespace {

class PluginAnswers : public ::testing::Test {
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

    Plugin filter_{ANSWERING_PLUGIN, "the tests"};
};

TEST_F(PluginAnswers, RunEndsAsThePluginSays) {
    enum class End { done, stopped, failed };
    struct Case {
        const char* message;
        End end;
    };
    const Case cases[] = {{"", End::done},
                          {"ExecuteFilter: stopped by the host after 3 of 10 rows", End::stopped},
                          {"ExecuteFilter: the input pin is incomplete", End::failed},
                          {"ExecuteFilter: rows were stopped by the host", End::failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Answer(c.message);
        End end = End::done;
        std::string reason;
        try {
            filter_.ExecuteFilter(Tree());
        } catch (const HostError& e) {
            end = e.Stopped() ? End::stopped : End::failed;
            reason = e.Reason();
        }
        EXPECT_EQ(end, c.end);
        if (c.end != End::done) {
            EXPECT_EQ(reason, c.message);
        }
    }
}

TEST_F(PluginAnswers, OnlyACancelledDialogIsNoSettings) {
    Answer("");
    const auto completed = filter_.CreateFilterSettings(Tree(), false);
    ASSERT_NE(completed, nullptr);
    int32_t brightness = 0;
    completed->XmlGetChildValueByName(u"Brightness", brightness);
    EXPECT_EQ(brightness, 12);

    Answer("CreateFilterSettings: the dialog was cancelled");
    EXPECT_EQ(filter_.CreateFilterSettings(Tree(), false), nullptr);
    // Silent calls show no dialog: a plug-in that says otherwise has failed.
    EXPECT_THROW(filter_.CreateFilterSettings(Tree(), true), HostError);

    Answer("CreateFilterSettings: the settings dialog cannot be shown: no display");
    try {
        filter_.CreateFilterSettings(Tree(), false);
        ADD_FAILURE() << "no error";
    } catch (const HostError& e) {
        EXPECT_EQ(e.Reason(),
                  "CreateFilterSettings: the settings dialog cannot be shown: no display");
    }
}

}  // namespace
}  // namespace hostkit
