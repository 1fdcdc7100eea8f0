// How a host reads the plug-in's answers: a cancelled dialog and a run stopped by the host are
// told by the plug-in's result, never by its wording; anything else is an error with the
// plug-in's reason. A plug-in without the optional entry points is read as before them.
#include <bcgfilter/hostkit/plugin.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <bcgfilter/sdk/filter_description.h>

namespace hostkit {
namespace {

// The library kept loaded for the whole test; the binders' dlopen shares it, and with it the
// answer.
class AnsweringPlugin {
public:
    explicit AnsweringPlugin(const char* path) : handle_(dlopen(path, RTLD_NOW)) {}

    // The answer stays in the library until the next call, so it carries over from one test to the
    // next. Each test therefore sets its own answer before it asks the plug-in for anything.
    void Answer(const char* message, int32_t result) const {
        Call<void (*)(const char*, int32_t)>("SetAnswer")(message, result);
    }
    // Hands the library the tree in marshalled form; a null tree is passed as a null pointer with
    // size 0, which stands for no description. The buffer is freed when this returns.
    void Describe(const xml_node* tree) const {
        const std::unique_ptr<uint8_t[]> bytes(tree ? tree->XML_Tree_Marshal() : nullptr);
        const uint32_t size = tree ? uint32_t(tree->DangerousGetSize()) + 4 : 0;
        Call<void (*)(const uint8_t*, uint32_t)>("SetDescription")(bytes.get(), size);
    }

private:
    // Looks the export up by name on every call. The cast is unchecked, so the pointer type given
    // as Function must match the signature of the exported function exactly.
    template <typename Function>
    Function Call(const char* name) const {
        return reinterpret_cast<Function>(dlsym(handle_, name));
    }
    void* handle_;
};

const AnsweringPlugin kWithResults{ANSWERING_PLUGIN};
const AnsweringPlugin kPlain{PLAIN_PLUGIN};

// A fresh tree for each call, with one known value that a test can look for in what comes back.
std::unique_ptr<xml_node> Settings() {
    auto tree = std::make_unique<xml_node>();
    tree->XmlSetChildValueByName(u"Brightness", 12);
    return tree;
}

enum class End { done, stopped, failed };

// Turns the outcome of a run into a value the tests can compare. Only HostError is caught, so
// another exception still fails the test; reason is written only when the run did not end as done.
End RunEnd(const Plugin& plugin, std::string* reason = nullptr) {
    try {
        plugin.ExecuteFilter(*Settings());
        return End::done;
    } catch (const HostError& e) {
        if (reason) *reason = e.Reason();
        return e.Stopped() ? End::stopped : End::failed;
    }
}

TEST(PluginAnswers, RunEndsAsThePluginsResultSays) {
    struct Case {
        const char* message;
        int32_t result;
        End end;
    };
    // The second and third rows cross wording and result: "halted" with the stopped result is a
    // stop, while "stopped by the host" with the failed result is a failure.
    const Case cases[] = {
        {"", BCG_RESULT_SUCCEEDED, End::done},
        {"ExecuteFilter: halted after 3 of 10 rows", BCG_RESULT_STOPPED, End::stopped},
        {"ExecuteFilter: stopped by the host after 3 of 10 rows", BCG_RESULT_FAILED, End::failed},
        {"ExecuteFilter: the input pin is incomplete", BCG_RESULT_FAILED, End::failed},
    };
    // Bound once, before the answers are set, so each run must pick up the answer given just
    // before it.
    const Plugin plugin(ANSWERING_PLUGIN, "the tests");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        kWithResults.Answer(c.message, c.result);
        std::string reason;
        EXPECT_EQ(RunEnd(plugin, &reason), c.end);
        if (c.end != End::done) {
            EXPECT_EQ(reason, c.message);
        }
    }
}

TEST(PluginAnswers, APluginWithoutResultsNeverSaysStopped) {
    const Plugin plugin(PLAIN_PLUGIN, "the tests");
    // The library is told the stopped result as well, yet the host must report a failure, because
    // this plug-in offers no way to read that result.
    kPlain.Answer("ExecuteFilter: stopped by the host after 3 of 10 rows", BCG_RESULT_STOPPED);
    EXPECT_EQ(RunEnd(plugin), End::failed);
    kPlain.Answer("", BCG_RESULT_SUCCEEDED);
    EXPECT_EQ(RunEnd(plugin), End::done);
}

TEST(PluginAnswers, OnlyACancelledDialogIsNoSettings) {
    const Plugin plugin(ANSWERING_PLUGIN, "the tests");
    kWithResults.Answer("", BCG_RESULT_SUCCEEDED);
    const auto completed = plugin.CreateFilterSettings(*Settings(), false);
    ASSERT_NE(completed, nullptr);
    // Starts at a value other than 12, so the check passes only if the returned tree really holds
    // the setting.
    int32_t brightness = 0;
    completed->XmlGetChildValueByName(u"Brightness", brightness);
    EXPECT_EQ(brightness, 12);

    kWithResults.Answer("CreateFilterSettings: closed", BCG_RESULT_CANCELLED);
    EXPECT_EQ(plugin.CreateFilterSettings(*Settings(), false), nullptr);
    // Silent calls show no dialog: a plug-in that says otherwise has failed.
    EXPECT_THROW(plugin.CreateFilterSettings(*Settings(), true), HostError);

    // The words of a cancel are no cancel, nor is a failure without a reason.
    kWithResults.Answer("CreateFilterSettings: the dialog was cancelled", BCG_RESULT_FAILED);
    EXPECT_THROW(plugin.CreateFilterSettings(*Settings(), false), HostError);
    kWithResults.Answer("", BCG_RESULT_FAILED);
    EXPECT_THROW(plugin.CreateFilterSettings(*Settings(), false), HostError);

    kWithResults.Answer("CreateFilterSettings: the settings dialog cannot be shown: no display",
                        BCG_RESULT_FAILED);
    // Caught by hand because the reason is compared too; ADD_FAILURE covers the case where nothing
    // is thrown.
    try {
        plugin.CreateFilterSettings(*Settings(), false);
        ADD_FAILURE() << "no error";
    } catch (const HostError& e) {
        EXPECT_EQ(e.Reason(),
                  "CreateFilterSettings: the settings dialog cannot be shown: no display");
    }
}

TEST(PluginAnswers, APluginWithoutResultsCancelsByGivingNoReason) {
    const Plugin plugin(PLAIN_PLUGIN, "the tests");
    // Here the empty message makes the cancel. The plug-in with results throws for an empty
    // message when its result is failed.
    kPlain.Answer("", BCG_RESULT_CANCELLED);
    EXPECT_EQ(plugin.CreateFilterSettings(*Settings(), false), nullptr);
    EXPECT_THROW(plugin.CreateFilterSettings(*Settings(), true), HostError);
    kPlain.Answer("CreateFilterSettings: no display", BCG_RESULT_FAILED);
    EXPECT_THROW(plugin.CreateFilterSettings(*Settings(), false), HostError);
    kPlain.Answer("", BCG_RESULT_SUCCEEDED);
}

TEST(PluginDescription, EmptyWithoutTheEntryPointOrADescription) {
    EXPECT_FALSE(Plugin(PLAIN_PLUGIN, "the tests").Description());
    kWithResults.Answer("", BCG_RESULT_SUCCEEDED);
    kWithResults.Describe(nullptr);
    // A new Plugin is needed, since the description is read while the object is constructed.
    EXPECT_FALSE(Plugin(ANSWERING_PLUGIN, "the tests").Description());
}

TEST(PluginDescription, ReadWhenThePluginIsLoaded) {
    constexpr FilterSpace::Parameter parameters[] = {
        FilterSpace::IntegerParameter(u"Radius", 0, 50, 1, "Radius", "Pixels each way")};
    const auto tree = FilterSpace::DescriptionTree(
        {.kind = FilterSpace::FilterKind::Neighbourhood, .reachKey = u"Radius"}, parameters);
    kWithResults.Answer("", BCG_RESULT_SUCCEEDED);
    // Must come before the constructor below, which reads the description.
    kWithResults.Describe(tree.get());
    const Plugin plugin(ANSWERING_PLUGIN, "the tests");
    ASSERT_TRUE(plugin.Description());
    EXPECT_EQ(plugin.Description()->kind, FilterKind::neighbourhood);
    EXPECT_EQ(plugin.Description()->reachKey, "Radius");

    // A description that cannot be read refuses the plug-in, naming the library.
    tree->XmlFindChild(u"Kind")->value = u"Sideways";
    kWithResults.Describe(tree.get());
    try {
        Plugin refused(ANSWERING_PLUGIN, "the tests");
        ADD_FAILURE() << "loaded";
    } catch (const HostError& e) {
        // Unlike Reason(), what() starts with the library's path.
        EXPECT_EQ(e.what(), std::string(ANSWERING_PLUGIN) +
                                ": GetFilterDescription: the description is unusable: \"Kind\" "
                                "\"Sideways\" is none the interface knows");
    }
    // The library stays loaded, so the unusable description would make every later Plugin built
    // from it throw.
    kWithResults.Describe(nullptr);
}

}  // namespace
}  // namespace hostkit
