// Throughput of the filter on 8K images (7680 x 4320) with 1, 3 and 4 bytes per pixel, without a
// mask, with a solid one and with a random half, and on 4K, full-HD and VGA images (3840 x 2160,
// 1920 x 1080, 640 x 480) without a mask, where the fixed costs of a call show: the core on one
// thread, ExecuteFilter on worker threads, memcpy of the same bytes on one and on as many threads
// as the executor uses, and OpenCV's table lookup; and the fixed cost of waking the worker pool.
// A summary at the end gives each time as a fraction of memcpy's and of cv::LUT's throughput.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/filter_core.h"
#include "parallel/block_executor.h"
#include "parallel/processor_count.h"
#include "parallel/worker_pool.h"
#include "plugin/image_filter.h"
#include "settings/xml_node.h"

#include <opencv2/core.hpp>

namespace FilterSpace {
namespace {

struct Size {
    int32_t width, height;
    const char* name;
};
constexpr Size k8K{7680, 4320, "8K"};
constexpr Size k4K{3840, 2160, "4K"};
constexpr Size kFullHD{1920, 1080, "FullHD"};
constexpr Size kVGA{640, 480, "VGA"};

enum class MaskKind { None, Solid, Half };
const char* MaskName(MaskKind m) {
    return m == MaskKind::None ? "nomask" : m == MaskKind::Solid ? "mask0xFF" : "mask50%";
}

struct Params {
    int32_t selector;
    const char* name;
};
// Selector 511 gives the three positions equal tables; 292 adjusts only position 2.
constexpr Params kEqualTables{511, "equal"};
constexpr Params kPosition2Only{292, "pos2only"};

// One input and one output image per size and pixel size, output pages touched before any
// timing.
struct Images {
    int32_t width, height, n;
    std::vector<uint8_t> in, out, solidMask, halfMask;

    Images(Size size, int32_t channels) : width(size.width), height(size.height), n(channels) {
        const size_t bytes = static_cast<size_t>(width) * height * n;
        in.resize(bytes);
        out.assign(bytes, 0);
        std::mt19937 random(7);
        for (auto& b : in)
            b = static_cast<uint8_t>(random());
        const size_t maskBytes = static_cast<size_t>((width + 7) / 8) * height;
        solidMask.assign(maskBytes, 0xFF);
        halfMask.resize(maskBytes);
        for (auto& b : halfMask)
            b = static_cast<uint8_t>(random());
    }
    size_t Bytes() const { return in.size(); }
    uint8_t* Mask(MaskKind m) {
        return m == MaskKind::None    ? nullptr
               : m == MaskKind::Solid ? solidMask.data()
                                      : halfMask.data();
    }
};

Images& ImagesOf(Size size, int32_t n) {
    static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<Images>> images;
    auto& slot = images[{size.width, n}];
    if (!slot) slot = std::make_unique<Images>(size, n);
    return *slot;
}

void CountBytes(benchmark::State& state, const Images& images) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 *
                            static_cast<int64_t>(images.Bytes()));
}

filtersettings Record(Images& images, MaskKind mask, Params params) {
    filtersettings f{};
    f.width = images.width;
    f.height = images.height;
    f.inStride = f.outStride = images.width * images.n;
    f.inChannelCount = f.outChannelCount = images.n;
    f.inPixelSize = f.outPixelSize = 8 * images.n;
    f.mask = images.Mask(mask);
    f.inData = images.in.data();
    f.outData = images.out.data();
    f.brightness = 20;
    f.contrast = 30;
    f.gamma = 15;
    f.selector = params.selector;
    return f;
}

// The copy as a core function: the tile's rows moved whole.
bool CopyCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh, Updater*) {
    const size_t bytes = static_cast<size_t>(sw) * f->inPixelSize / 8;
    const uint8_t* in = f->inData + static_cast<ptrdiff_t>(sy) * f->inStride +
                        static_cast<ptrdiff_t>(sx) * f->inPixelSize / 8;
    for (int32_t y = 0; y < sh; ++y)
        std::memcpy(f->outData + static_cast<ptrdiff_t>(y) * f->outStride,
                    in + static_cast<ptrdiff_t>(y) * f->inStride, bytes);
    return true;
}

// Copies the image on all threads exactly as ExecuteFilter runs: the same bands on the same
// worker pool, so that the copy is the memory limit of the filter's own run and not also the
// cost of starting threads.
void CopyBands(Images& images) {
    filtersettings f = Record(images, MaskKind::None, kEqualTables);
    f.multiCoreEnabled = 1;
    f.executionSize = 1;
    ExecuteBlockTasks(&f, CopyCore, TileShape::SharedBands, RunOnPool);
}

void Memcpy(benchmark::State& state, Size size, int32_t n, int32_t threads) {
    Images& images = ImagesOf(size, n);
    for (auto _ : state) {
        if (threads == 1) {
            std::memcpy(images.out.data(), images.in.data(), images.Bytes());
        } else {
            CopyBands(images);
        }
        benchmark::ClobberMemory();
    }
    CountBytes(state, images);
}

// The fixed cost of a run on the worker pool: one task a processor, each of which waits until
// every task has started, so that the time is that of waking all the workers (which wait
// without spinning between runs) and handing them their tasks. Each task stands for half a
// megabyte of input, so the pool finds every worker worth waking.
std::atomic<int32_t> poolTasksStarted{0};
int32_t poolTasks = 0;

bool WaitForAll(filtersettings*, int32_t, int32_t, int32_t, int32_t, Updater*) {
    poolTasksStarted.fetch_add(1);
    while (poolTasksStarted.load() < poolTasks) {
    }
    return true;
}

void PoolWake(benchmark::State& state, int32_t threads) {
    std::vector<filtersettings> records(threads);
    std::vector<WorkerTask> tasks;
    for (filtersettings& r : records) {
        r.inPixelSize = 8;
        tasks.push_back({&r, 0, 0, 1024, 512});
    }
    poolTasks = threads;
    for (auto _ : state) {
        poolTasksStarted = 0;
        Updater updater(1);
        RunOnPool(WaitForAll, updater, tasks);
    }
}

void Core(benchmark::State& state, Size size, int32_t n, MaskKind mask, Params params) {
    Images& images = ImagesOf(size, n);
    filtersettings f = Record(images, mask, params);
    int32_t processed = 0;
    f.processedPtr = &processed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FilterSpace::FilterCore(&f, 0, 0, 0, 0, nullptr));
        benchmark::ClobberMemory();
    }
    CountBytes(state, images);
}

std::u16string AddressText(const void* p) {
    const std::string text = std::to_string(reinterpret_cast<intptr_t>(p));
    return std::u16string(text.begin(), text.end());
}

// The marshalled tree a host hands to ExecuteFilter for a multi-threaded run.
std::unique_ptr<uint8_t[]> RunTree(Images& images, MaskKind mask, Params params, int32_t* processed,
                                   int32_t* total, int32_t* kill) {
    xml_node root;
    root.name = u"Settings";
    const int32_t kWidth = images.width, kHeight = images.height;
    const int32_t stride = kWidth * images.n;
    ImageFilterBase::CreateImageSetting(&root.XmlAddTag(u"InputImage0"), u"InputImage0", kWidth,
                                        kHeight, stride, 1, 1, images.n, 8 * images.n,
                                        images.in.data());
    ImageFilterBase::CreateImageSetting(&root.XmlAddTag(u"OutputImage0"), u"OutputImage0", kWidth,
                                        kHeight, stride, 1, 1, images.n, 8 * images.n,
                                        images.out.data());
    if (mask != MaskKind::None) {
        root.XmlAddTag(u"Mask").XmlSetChildValueByName(u"Data", AddressText(images.Mask(mask)),
                                                       false);
    }
    root.XmlSetChildValueByName(u"Brightness", 20);
    root.XmlSetChildValueByName(u"Contrast", 30);
    root.XmlSetChildValueByName(u"Gamma", 15);
    root.XmlSetChildValueByName(u"Selector", params.selector);
    root.XmlSetChildValueByName(u"Processing_Ptr", AddressText(processed), false);
    root.XmlSetChildValueByName(u"Processing_Size", AddressText(total), false);
    root.XmlSetChildValueByName(u"Velox!KillSignal", AddressText(kill), false);
    root.XmlSetChildValueByName(u"Velox!Enabled", 1);
    return std::unique_ptr<uint8_t[]>(root.XML_Tree_Marshal());
}

void Execute(benchmark::State& state, Size size, int32_t n, MaskKind mask, Params params) {
    Images& images = ImagesOf(size, n);
    int32_t processed = 0, total = 0, kill = 0;
    const auto tree = RunTree(images, mask, params, &processed, &total, &kill);
    for (auto _ : state) {
        if (!ImageFilter::ExecuteFilter(tree.get())) state.SkipWithError("ExecuteFilter failed");
        benchmark::ClobberMemory();
    }
    CountBytes(state, images);
}

// cv::LUT with one table per channel (the filter's tables of the same parameters would do as
// well; the lookup costs the same whatever the entries).
void CvLut(benchmark::State& state, Size size, int32_t n, bool oneThread) {
    Images& images = ImagesOf(size, n);
    const int type = CV_8UC(n);
    const cv::Mat in(images.height, images.width, type, images.in.data());
    cv::Mat out(images.height, images.width, type, images.out.data());
    cv::Mat table(1, 256, type);
    for (int32_t i = 0; i < 256; ++i) {
        for (int32_t c = 0; c < n; ++c)
            table.ptr<uint8_t>()[i * n + c] = static_cast<uint8_t>(255 - i + c);
    }
    const int previous = cv::getNumThreads();
    cv::setNumThreads(oneThread ? 1 : -1);
    for (auto _ : state) {
        cv::LUT(in, table, out);
        benchmark::ClobberMemory();
    }
    cv::setNumThreads(previous);
    CountBytes(state, images);
}

// Seconds per iteration of each finished benchmark, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            // With --benchmark_repetitions the median stands for the benchmark.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                seconds[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Throughput of `name` as a fraction of the throughput of `base` (base time / own time).
    void Ratio(const std::string& name, const std::string& base) const {
        const auto a = seconds.find(name), b = seconds.find(base);
        if (a == seconds.end() || b == seconds.end()) return;
        std::printf("  %-50s %6.2f x %s\n", name.c_str(), b->second / a->second, base.c_str());
    }

private:
    std::map<std::string, double> seconds;
};

std::string Name(const std::string& what, Size size, int32_t n) {
    return what + "/" + size.name + "/" + std::to_string(n) + "ch";
}

std::string Name(const std::string& what, Size size, int32_t n, MaskKind m, Params p) {
    return Name(what, size, n) + "/" + MaskName(m) + "/" + p.name;
}

struct Case {
    Size size;
    MaskKind mask;
    Params params;
};
const Case kCases[] = {{k8K, MaskKind::None, kEqualTables}, {k8K, MaskKind::Solid, kEqualTables},
                       {k8K, MaskKind::Half, kEqualTables}, {k8K, MaskKind::None, kPosition2Only},
                       {k4K, MaskKind::None, kEqualTables}, {kFullHD, MaskKind::None, kEqualTables},
                       {kVGA, MaskKind::None, kEqualTables}};
constexpr Size kSizes[] = {k8K, k4K, kFullHD, kVGA};
constexpr int32_t kChannels[] = {1, 3, 4};

std::string MemcpyName(Size size, int32_t threads, int32_t n) {
    return Name("memcpy/" + std::to_string(threads) + "threads", size, n);
}

// Wall-clock time: most runs do their work on other threads.
void Timed(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void Register(int32_t threads) {
    Timed(benchmark::RegisterBenchmark(("PoolWake/" + std::to_string(threads) + "threads").c_str(),
                                       PoolWake, threads));
    for (int32_t n : kChannels) {
        for (Size size : kSizes) {
            for (int32_t t : {1, threads}) {
                Timed(benchmark::RegisterBenchmark(MemcpyName(size, t, n).c_str(), Memcpy, size, n,
                                                   t));
            }
        }
        for (const Case& c : kCases) {
            if (n == 1 && c.params.selector != kEqualTables.selector) continue;
            Timed(benchmark::RegisterBenchmark(
                Name("FilterCore/1thread", c.size, n, c.mask, c.params).c_str(), Core, c.size, n,
                c.mask, c.params));
            Timed(benchmark::RegisterBenchmark(
                Name("ExecuteFilter", c.size, n, c.mask, c.params).c_str(), Execute, c.size, n,
                c.mask, c.params));
        }
        for (Size size : kSizes) {
            Timed(benchmark::RegisterBenchmark(Name("cv::LUT/1thread", size, n).c_str(), CvLut,
                                               size, n, true));
            Timed(benchmark::RegisterBenchmark(Name("cv::LUT/default", size, n).c_str(), CvLut,
                                               size, n, false));
        }
    }
}

void PrintSummary(const SummaryReporter& reporter, int32_t threads) {
    std::printf("\nThroughput ratios (%d threads for the multi-threaded runs):\n", threads);
    for (int32_t n : kChannels) {
        for (const Case& c : kCases) {
            const std::string core = Name("FilterCore/1thread", c.size, n, c.mask, c.params);
            const std::string run = Name("ExecuteFilter", c.size, n, c.mask, c.params);
            reporter.Ratio(core, MemcpyName(c.size, 1, n));
            reporter.Ratio(run, MemcpyName(c.size, threads, n));
            if (c.mask != MaskKind::None) continue;
            reporter.Ratio(core, Name("cv::LUT/1thread", c.size, n));
            reporter.Ratio(run, Name("cv::LUT/default", c.size, n));
        }
    }
}

}  // namespace
}  // namespace FilterSpace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const int32_t threads = FilterSpace::ProcessorCount();
    FilterSpace::Register(threads);
    FilterSpace::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    FilterSpace::PrintSummary(reporter, threads);
    benchmark::Shutdown();
    return 0;
}
