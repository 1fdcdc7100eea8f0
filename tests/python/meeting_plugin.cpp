// A point filter whose runs meet two at a time: each run, once under way, waits inside the
// plug-in until a second run has come, for "Patience" seconds at most, and then copies its
// pixels. Two runs of it both end well only if two threads were in the plug-in at once; a
// run left alone fails with "no other run came within N s".
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include <bcgfilter/sdk/described_filter.h>
#include <bcgfilter/sdk/filter_entry_points.h>

namespace {

// Waits until the run that makes this one's pair has come; a run that waits in vain leaves, so
// that the runs after it pair as before.
void MeetAnotherRun(int32_t patienceSeconds) {
    static std::mutex mutex;
    static std::condition_variable came;
    static int64_t arrived = 0;
    std::unique_lock lock(mutex);
    const int64_t pairEnd = (arrived / 2 + 1) * 2;
    ++arrived;
    came.notify_all();
    if (!came.wait_for(lock, std::chrono::seconds(patienceSeconds),
                       [&] { return arrived >= pairEnd; })) {
        --arrived;
        throw std::runtime_error("no other run came within " + std::to_string(patienceSeconds) +
                                 " s");
    }
}

struct MeetingFilter : FilterSpace::PointFilter<MeetingFilter> {
    static constexpr const char* kName = "Meeting";
    static constexpr const char* kGroup = "Tests";
    static constexpr FilterSpace::Parameter kParameters[] = {FilterSpace::IntegerParameter(
        u"Patience", 1, 600, 60, "Patience", "Seconds a run waits for another")};

    static bool Prepare(const FilterSpace::SettingValues& v) {
        MeetAnotherRun(v[0]);
        return true;
    }

    static void Row(bool, const uint8_t* in, uint8_t* out, int32_t pixels, int32_t channels) {
        std::memmove(out, in, static_cast<size_t>(pixels) * channels);
    }
};

}  // namespace

BCG_FILTER_ENTRY_POINTS(MeetingFilter);
