// A described point filter whose run never returns and never looks at the abort flag, as a
// plug-in waiting for something that never comes: hosts must still end when told to. Everything
// but that run is the SDK's.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include <bcgfilter/sdk/described_filter.h>
#include <bcgfilter/sdk/filter_entry_points.h>

namespace {

struct Hanging : FilterSpace::PointFilter<Hanging> {
    static constexpr const char* kName = "Hanging";
    static constexpr const char* kGroup = "Tests";
    static constexpr FilterSpace::Parameter kParameters[] = {
        FilterSpace::IntegerParameter(u"Level", 0, 10, 0, "Level", "Changes nothing")};

    // On the host's thread, not the SDK's workers: a host that exits while the run hangs leaves
    // no worker for the SDK to join at unload. The file that HANGING_PLUGIN_MARK names, if any,
    // is made first, so that a test can wait for the run to begin instead of guessing how long
    // the host takes to come to it.
    [[noreturn]] static bool ExecuteFilter(const uint8_t*) {
        if (const char* mark = std::getenv("HANGING_PLUGIN_MARK"))
            close(open(mark, O_WRONLY | O_CREAT, 0644));
        for (;;)
            pause();
    }
};

}  // namespace

BCG_FILTER_ENTRY_POINTS(Hanging);
