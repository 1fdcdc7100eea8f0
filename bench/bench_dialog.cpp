// bench_dialog: the time from a non-silent CreateFilterSettings to the settings dialog's window
// mapped on the X display, for an RGB image of WIDTH x HEIGHT (6000 x 4000, 24 megapixels, by
// default). Each run ends the dialog program once its window is there.
//   DISPLAY=:N bench_dialog PLUGIN [WIDTH HEIGHT [RUNS]]
#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/plugin_binder.h>
#include <bcgfilter/sdk/image_filter_base.h>

namespace keys = FilterSpace::keys;

namespace {

using Clock = std::chrono::steady_clock;

// Counts any viewable direct child of the first screen's root, whoever owns it. The display
// therefore has to start without other mapped windows: one already there would end the timing at
// once and keep the wait after each run from finishing.
bool DialogMapped(xcb_connection_t* x) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    // xcb allocates replies with malloc and leaves them to the caller, hence free as the deleter.
    // With no place given for an error, a failed request shows only as a null reply.
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr), &free);
    if (!tree) return false;
    // This array lies inside the tree reply, so the reply has to outlive the loop.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr),
            &free);
        // A window can vanish between the two requests; its attributes then come back null and it
        // is passed over.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) return true;
    }
    return false;
}

// The processes this one started (the dialog program), from every thread's list.
void EndChildren() {
    // The kernel lists children under the thread that started them, and the plug-in is called on a
    // thread of its own, so the main thread's list would not be enough.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t child; list >> child;)
            kill(child, SIGTERM);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_dialog PLUGIN [WIDTH HEIGHT [RUNS]]\n");
        return 2;
    }
    // Width and height count only as a pair: a lone WIDTH leaves both at their defaults.
    const int32_t width = argc > 3 ? std::atoi(argv[2]) : 6000;
    const int32_t height = argc > 3 ? std::atoi(argv[3]) : 4000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    const hostkit::PluginBinder plugin(argv[1], "bench_dialog");
    // The cast comes first so that the product is formed in size_t: 30000 x 30000 x 3 is
    // 2,700,000,000, too much for an int32_t.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    FilterSpace::xml_node tree;
    FilterSpace::ImageFilterBase::CreateImageSetting(&tree.XmlAddTag(keys::kInputImage0), u"Pin",
                                                     width, height, width * 3, 1, 1, 3, 24,
                                                     pixels.data());
    const std::unique_ptr<uint8_t[]> marshalled(tree.XML_Tree_Marshal());
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x) != 0) {
        std::fprintf(stderr, "bench_dialog: cannot connect to DISPLAY\n");
        return 1;
    }
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        std::atomic<bool> returned = false;
        std::string why;
        // The call runs beside the polling loop and captures this iteration's locals by reference,
        // so both ways out of the iteration join it first.
        std::thread call([&] {
            plugin.CreateFilterSettings(marshalled.get(), false);
            why = plugin.GetLastErrorMessage();
            // Set last, so that the message is complete once the flag is seen.
            returned = true;
        });
        // Besides the queries' own round trips, a time can be late by about the half millisecond
        // slept here.
        while (!DialogMapped(x) && !returned)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (returned) {
            call.join();
            std::fprintf(stderr, "bench_dialog: %s\n", why.c_str());
            return 1;
        }
        // Taken before the dialog is ended, so that shutting it down is not counted.
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        EndChildren();
        call.join();
        // A window left over from this run would be taken for the next one's and give a time near
        // zero.
        while (DialogMapped(x))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    xcb_disconnect(x);
    // Sorting puts the fastest time first and the median in the middle: index 2 of the default 5
    // runs.
    std::sort(times.begin(), times.end());
    std::printf("window shown after %.1f ms (median of %d; fastest %.1f ms), %d x %d RGB\n",
                times[times.size() / 2], runs, times.front(), width, height);
    return 0;
}
