// bench_gegl: a 6000 x 4000 R'G'B'A u8 buffer through one GEGL operation into another buffer,
// on the threads GEGL_THREADS gives GEGL: the plug-in's operation (bcgfilter:bcgfilter, found
// by the module on GEGL_PATH), a plain table operation defined here (each colour byte looked up
// in a table of its own, alpha copied: the least a point operation on these bytes does), and
// GEGL's own gegl:brightness-contrast. Prints the median of ROUNDS runs of each, interleaved;
// each run changes a property, so that GEGL computes it again instead of taking its cache.
//
//   bench_gegl [ROUNDS]   (default 9)
#include <gegl-plugin.h>
#include <gegl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// The plain table operation: three tables, the fourth byte copied.
struct TableOp {
    // Has to stay the first member: GObject passes pointers to the parent type, and the property
    // functions cast them back to TableOp.
    GeglOperationPointFilter parent;
    // Only stored and read back. TableProcess does not use it, so changing it makes GEGL compute
    // again without changing the work or the result.
    int shift;
};
struct TableOpClass {
    GeglOperationPointFilterClass parent;
};

// Filled once by RegisterTableOp before a graph runs and only read afterwards, so GEGL's threads
// can share it without a lock.
uint8_t table[3][256];

// Asks for the format both buffers in main already have, so that no colour conversion adds to the
// baseline's time.
void TablePrepare(GeglOperation* operation) {
    const Babl* format = babl_format("R'G'B'A u8");
    gegl_operation_set_format(operation, "input", format);
    gegl_operation_set_format(operation, "output", format);
}

// `samples` counts pixels, four bytes each. Input and output may be the same memory, as the class
// asks for in-place work; that holds because each byte is read before its own position is written
// and is not needed again.
gboolean TableProcess(GeglOperation*, void* in_buf, void* out_buf, glong samples,
                      const GeglRectangle*, gint) {
    const auto* in = static_cast<const uint8_t*>(in_buf);
    auto* out = static_cast<uint8_t*>(out_buf);
    for (glong i = 0; i < samples; ++i, in += 4, out += 4) {
        out[0] = table[0][in[0]];
        out[1] = table[1][in[1]];
        out[2] = table[2][in[2]];
        out[3] = in[3];
    }
    return TRUE;
}

// The class has a single property, so the id needs no check.
void TableSetProperty(GObject* object, guint, const GValue* value, GParamSpec*) {
    reinterpret_cast<TableOp*>(object)->shift = g_value_get_int(value);
}
void TableGetProperty(GObject* object, guint, GValue* value, GParamSpec*) {
    g_value_set_int(value, reinterpret_cast<TableOp*>(object)->shift);
}

void TableClassInit(gpointer klass, gpointer) {
    auto* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = TableSetProperty;
    object_class->get_property = TableGetProperty;
    g_object_class_install_property(
        object_class, 1,
        g_param_spec_int(
            "shift", "Shift", "Shift", 0, 255, 0,
            static_cast<GParamFlags>(G_PARAM_READWRITE | static_cast<int>(GEGL_PARAM_PAD_INPUT))));
    auto* operation_class = GEGL_OPERATION_CLASS(klass);
    operation_class->prepare = TablePrepare;
    // Lets GEGL split the image among its threads. TableProcess keeps no state between calls, so
    // the pieces can run at once.
    operation_class->threaded = TRUE;
    operation_class->want_in_place = TRUE;
    operation_class->opencl_support = FALSE;
    GEGL_OPERATION_POINT_FILTER_CLASS(klass)->process = TableProcess;
    gegl_operation_class_set_keys(operation_class, "name", "bench:table", "title", "Table",
                                  "categories", "color", "description", "A table a channel",
                                  nullptr);
}

// Has to run after gegl_init, which sets up the types it derives from, and before main creates a
// bench:table node.
void RegisterTableOp() {
    // There is no instance init function: GObject zeroes new instances, so shift starts at 0, the
    // default declared for the property.
    const GTypeInfo info = {
        sizeof(TableOpClass), nullptr, nullptr, TableClassInit, nullptr, nullptr,
        sizeof(TableOp),      0,       nullptr, nullptr};
    g_type_register_static(GEGL_TYPE_OPERATION_POINT_FILTER, "BenchTableOp", &info, GTypeFlags(0));
    // Each channel gets a different table: entry 100 is 155 in the first, 205 in the second and
    // 222 in the third. The quotient is at most 255, so no entry goes below 0.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            table[c][i] = static_cast<uint8_t>(255 - i / (c + 1));
}

struct Case {
    const char* label;
    const char* operation;
    const char* property;  // changed between runs
    // Has to hold two different values, as the loop in main picks index 0 or 1 by turns.
    std::vector<double> values;
    // Says which type to pass to gegl_node_set. Its arguments are variadic, so the compiler would
    // not convert a double for an integer property.
    bool isDouble;
};

// Takes a copy, so sorting leaves the caller's times in the order they were measured. Nine times
// give the fifth smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before argv[1] is read, since GEGL may take options of its own out of the arguments.
    gegl_init(&argc, &argv);
    RegisterTableOp();
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const GeglRectangle rect = {0, 0, kWidth, kHeight};
    const Babl* format = babl_format("R'G'B'A u8");
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    // The fixed seed gives every start of the program the same pixels.
    std::mt19937 random(5);
    for (auto& b : pixels)
        b = static_cast<uint8_t>(random());
    GeglBuffer* in = gegl_buffer_new(&rect, format);
    GeglBuffer* out = gegl_buffer_new(&rect, format);
    gegl_buffer_set(in, &rect, 0, format, pixels.data(), GEGL_AUTO_ROWSTRIDE);

    // The plain table operation has to stay second: times[1] is the baseline of the printed
    // ratios.
    std::vector<Case> cases = {
        {"bcgfilter:bcgfilter", "bcgfilter:bcgfilter", "brightness", {40, 41}, false},
        {"plain table operation", "bench:table", "shift", {1, 2}, false},
        {"gegl:brightness-contrast", "gegl:brightness-contrast", "brightness", {0.15, 0.16}, true},
    };
    if (!gegl_has_operation("bcgfilter:bcgfilter")) {
        std::fprintf(stderr, "bench_gegl: no bcgfilter:bcgfilter: put the module on GEGL_PATH\n");
        return 1;
    }
    std::vector<std::vector<double>> times(cases.size());
    for (int round = -1; round < rounds; ++round) {
        for (size_t c = 0; c < cases.size(); ++c) {
            const Case& k = cases[c];
            // Each run builds a graph of its own, so no node carries a result over from the run
            // before; only the two buffers are shared.
            GeglNode* graph = gegl_node_new();
            GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source",
                                                   "buffer", in, nullptr);
            GeglNode* op = gegl_node_new_child(graph, "operation", k.operation, nullptr);
            // Adding 1 keeps the index from going negative in round -1, which takes the first
            // value; round 0 takes the second, round 1 the first again.
            const double value = k.values[(round + 1) % 2];
            if (k.isDouble)
                gegl_node_set(op, k.property, value, nullptr);
            else
                gegl_node_set(op, k.property, static_cast<int>(value), nullptr);
            if (std::string(k.operation) == "gegl:brightness-contrast")
                gegl_node_set(op, "contrast", 1.24, nullptr);
            GeglNode* sink = gegl_node_new_child(graph, "operation", "gegl:write-buffer", "buffer",
                                                 out, nullptr);
            gegl_node_link_many(source, op, sink, nullptr);
            // The graph is built and linked by now, so the time covers the processing alone, which
            // includes reading the source and writing into `out`.
            const auto start = std::chrono::steady_clock::now();
            gegl_node_process(sink);
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            if (round >= 0) times[c].push_back(took.count());  // round -1 warms up
            g_object_unref(graph);
        }
    }
    int threads = 0;
    g_object_get(gegl_config(), "threads", &threads, nullptr);
    std::printf("6000 x 4000 R'G'B'A u8, GEGL threads %d, median of %d runs\n", threads, rounds);
    const double plain = Median(times[1]);
    for (size_t c = 0; c < cases.size(); ++c) {
        // Above 1 in the last column means slower than the baseline: 30 ms against 20 ms prints
        // 1.50. The baseline's own row prints 1.00.
        const double m = Median(times[c]);
        std::printf("  %-26s %8.1f ms  %6.2f x the plain table operation\n", cases[c].label, m,
                    m / plain);
    }
    // The buffers are given back while GEGL is still running, before gegl_exit takes down what
    // they rest on.
    g_object_unref(in);
    g_object_unref(out);
    gegl_exit();
    return 0;
}
