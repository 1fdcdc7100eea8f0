// Throughput of the filter on 8K images (7680 x 4320) with 1, 3 and 4 bytes per pixel, without a
// mask, with a solid one and with a random half, and on 4K, full-HD and VGA images (3840 x 2160,
// 1920 x 1080, 640 x 480) without a mask, where the fixed costs of a call show, each with its
// buffers on a 64-byte line and 16 bytes past one (as malloc's large blocks and numpy's arrays
// start): the core on one
// thread, ExecuteFilter on the worker pool, and OpenCV's table lookup; against the machine's
// memory limit, a copy of the same bytes on one thread and on one a processor, the threads
// started and waiting before the clock, each copying a whole band, by memcpy and by streaming
// stores. The fixed costs of a run: waking the pool, and a run of the block and box executors
// whose core does nothing, on the pool and with a thread started per tile. Each case says how
// many threads took part and which pixel pass ran; a summary at the end gives each time as a
// fraction of the faster copy's and of cv::LUT's throughput.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/core/filter_core.h>
#include <bcgfilter/parallel/block_executor.h>
#include <bcgfilter/parallel/box_executor.h>
#include <bcgfilter/parallel/task.h>
#include <bcgfilter/parallel/worker_pool.h>
#include <bcgfilter/settings/xml_node.h>
#include <bcgfilter/util/cpu_features.h>
#include <bcgfilter/util/processor_count.h>
#include "filter_core_dispatch.h"
#include "image_filter.h"
#include "thread_per_task.h"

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

// Where an image's buffers start: on a 64-byte line, or `offset` bytes past one.
struct Placement {
    size_t offset;
    const char* name;
};
constexpr Placement kAligned{0, "aligned"};
constexpr Placement kLinePlus16{16, "line+16"};
constexpr Placement kPlacements[] = {kAligned, kLinePlus16};

// `size` bytes from `at.offset` past a 64-byte line, every page touched.
class PlacedBytes {
public:
    PlacedBytes(size_t size, Placement at)
        : storage_(size + 64 + at.offset),
          data_(storage_.data() + (-reinterpret_cast<uintptr_t>(storage_.data()) % 64) + at.offset),
          size_(size) {}
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    uint8_t* begin() { return data_; }
    uint8_t* end() { return data_ + size_; }

private:
    std::vector<uint8_t> storage_;
    uint8_t* data_;
    size_t size_;
};

// One input and one output image per size, pixel size and placement, output pages touched
// before any timing.
struct Images {
    int32_t width, height, n;
    PlacedBytes in, out;
    std::vector<uint8_t> solidMask, halfMask;

    Images(Size size, int32_t channels, Placement at)
        : width(size.width),
          height(size.height),
          n(channels),
          in(static_cast<size_t>(width) * height * n, at),
          out(in.size(), at) {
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

Images& ImagesOf(Size size, int32_t n, Placement at) {
    static std::map<std::tuple<int32_t, int32_t, size_t>, std::unique_ptr<Images>> images;
    auto& slot = images[{size.width, n, at.offset}];
    if (!slot) slot = std::make_unique<Images>(size, n, at);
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

// Copies `bytes` with stores that bypass the caches, 32-byte aligned; memcpy does the ends.
__attribute__((target("avx2"))) void StreamCopy(uint8_t* out, const uint8_t* in, size_t bytes) {
    const size_t head = std::min(bytes, -reinterpret_cast<uintptr_t>(out) % 32);
    std::memcpy(out, in, head);
    size_t at = head;
    for (; at + 128 <= bytes; at += 128) {
        for (size_t v = 0; v < 128; v += 32) {
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at + v));
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + at + v), x);
        }
    }
    _mm_sfence();
    std::memcpy(out + at, in + at, bytes - at);
}

enum class CopyKind { Memcpy, Stream };
const char* CopyName(CopyKind k) {
    return k == CopyKind::Memcpy ? "memcpy" : "stream";
}

void CopyBytes(CopyKind kind, uint8_t* out, const uint8_t* in, size_t bytes) {
    if (kind == CopyKind::Stream && __builtin_cpu_supports("avx2")) {
        StreamCopy(out, in, bytes);
    } else {
        std::memcpy(out, in, bytes);
    }
}

// Waits for `done` spinning, and after a while yielding the processor, so that a crew that
// other programs' threads keep from their processors does not hold those threads up as well.
template <class Done>
void SpinUntil(Done done) {
    for (int32_t spins = 0; !done(); ++spins) {
        if (spins < 20000) {
            _mm_pause();
        } else {
            std::this_thread::yield();
        }
    }
}

// Threads started before the clock and spinning between runs, so that a run costs no wake-up:
// each run, thread k (the caller is thread 0) copies one of as many equal bands of rows as there
// are threads, as one block. The band moves on to the next thread every run: a thread that
// copied the same band each time would find it in its own processor's caches whenever the image
// nearly fits in all the caches together (8K grey images did, on 15 threads, in a tenth of the
// time), which no filter run that shares its bands out can do. The machine's memory limit, as
// near as a program gets to it.
class CopyCrew {
public:
    explicit CopyCrew(int32_t threads) : threads_(threads) {
        for (int32_t k = 1; k < threads; ++k)
            crew_.emplace_back([this, k] { Serve(k); });
    }
    ~CopyCrew() {
        stop_ = true;
        generation_.fetch_add(1);
        for (std::thread& t : crew_)
            t.join();
    }
    CopyCrew(const CopyCrew&) = delete;
    CopyCrew& operator=(const CopyCrew&) = delete;

    // One copy of the image; returns how many threads copied a band.
    int32_t Run(Images& images, CopyKind kind) {
        images_ = &images;
        kind_ = kind;
        copied_ = 0;
        finished_ = 0;
        const uint64_t generation = generation_.fetch_add(1, std::memory_order_release) + 1;
        CopyBand(0, generation);
        SpinUntil([this] { return finished_.load(std::memory_order_acquire) == threads_ - 1; });
        return copied_.load();
    }

private:
    void CopyBand(int32_t k, uint64_t generation) {
        const auto band = static_cast<int32_t>((k + generation) % static_cast<uint64_t>(threads_));
        const size_t rowBytes = static_cast<size_t>(images_->width) * images_->n;
        const size_t first = static_cast<size_t>(images_->height) * band / threads_;
        const size_t last = static_cast<size_t>(images_->height) * (band + 1) / threads_;
        CopyBytes(kind_, images_->out.data() + first * rowBytes,
                  images_->in.data() + first * rowBytes, (last - first) * rowBytes);
        copied_.fetch_add(1);
    }
    // Generation 0 is before the first run, however late the thread starts.
    void Serve(int32_t k) {
        uint64_t seen = 0;
        while (true) {
            SpinUntil([&] { return generation_.load(std::memory_order_acquire) != seen; });
            seen = generation_.load();
            if (stop_) return;
            CopyBand(k, seen);
            finished_.fetch_add(1, std::memory_order_release);
        }
    }

    const int32_t threads_;
    Images* images_ = nullptr;
    CopyKind kind_ = CopyKind::Memcpy;
    std::atomic<uint64_t> generation_{0};
    std::atomic<int32_t> copied_{0};
    std::atomic<int32_t> finished_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> crew_;
};

void Copy(benchmark::State& state, Size size, int32_t n, Placement at, int32_t threads,
          CopyKind kind) {
    Images& images = ImagesOf(size, n, at);
    CopyCrew crew(threads);
    int64_t ran = 0;
    for (auto _ : state) {
        ran += crew.Run(images, kind);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = static_cast<double>(ran) / static_cast<double>(state.iterations());
    CountBytes(state, images);
}

// The fixed cost of a run on the worker pool: one task a processor, each of which waits until
// every task has started, so that the time is that of getting every worker to a task of its
// own (back to back, the workers are still watching for work after the previous run) and
// handing them their tasks. Each task stands for half a megabyte of input, so the pool finds
// every worker worth waking.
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
    int64_t ran = 0;
    for (auto _ : state) {
        poolTasksStarted = 0;
        Updater updater(1);
        RunOnPool(WaitForAll, updater, tasks);
        ran += ThreadsOfLastRun();
    }
    state.counters["threads"] = static_cast<double>(ran) / static_cast<double>(state.iterations());
}

bool NothingCore(filtersettings*, int32_t, int32_t, int32_t, int32_t, Updater*) {
    return true;
}

// A run of an executor whose core does nothing, over a full-HD image of one byte a pixel: the
// run's fixed cost, a task a processor (the box executor makes three passes and copies its
// strips of one pixel). `run` says who takes the block executor's tasks.
void ExecutorCost(benchmark::State& state, bool box, TaskRunner run) {
    Images& images = ImagesOf(kFullHD, 1, kAligned);
    filtersettings f = Record(images, MaskKind::None, kEqualTables);
    f.multiCoreEnabled = 1;
    f.executionSize = 1;
    for (auto _ : state) {
        const bool done = box ? ExecuteBoxTasks(&f, NothingCore)
                              : ExecuteBlockTasks(&f, NothingCore, TileShape::Columns, run);
        if (!done) state.SkipWithError("the executor failed");
    }
    state.SetLabel(box                 ? "box, on the pool"
                   : run == RunWorkers ? "block, a thread a tile"
                                       : "block, on the pool");
}

// `stream` runs the core as an executor runs a thin band of a large image, its whole vectors
// stored around the caches: the two store forms side by side on one thread.
void Core(benchmark::State& state, Size size, int32_t n, Placement at, MaskKind mask, Params params,
          bool stream) {
    Images& images = ImagesOf(size, n, at);
    filtersettings f = Record(images, mask, params);
    int32_t processed = 0;
    f.processedPtr = &processed;
    const TaskOptionsScope options(TaskOptions{stream});
    for (auto _ : state) {
        benchmark::DoNotOptimize(FilterSpace::AdjustCheckedTile(&f, 0, 0, 0, 0, nullptr));
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = 1;
    state.SetLabel(std::string(SimdLevelName(ActiveSimdLevel())));
    CountBytes(state, images);
}

// The calls a host makes that cuts its image in small tiles of its own (GEGL: 128 x 128, with
// slivers down to 110 x 1 at the edges of a region), on one thread or on every processor at
// once, each thread on images of its own: what a call costs beyond its pixels, and whether the
// calls of many threads get in each other's way.
void SmallTile(benchmark::State& state, int32_t w, int32_t h) {
    constexpr int32_t kSide = 128, kChannels = 4;
    std::vector<uint8_t> in(kSide * kSide * kChannels, 77), out(in.size());
    filtersettings f{};
    f.width = f.height = kSide;
    f.inStride = f.outStride = kSide * kChannels;
    f.inChannelCount = f.outChannelCount = kChannels;
    f.inPixelSize = f.outPixelSize = 8 * kChannels;
    f.inData = in.data();
    f.outData = out.data();
    f.brightness = 20;
    f.contrast = 30;
    f.gamma = 15;
    f.selector = kEqualTables.selector;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FilterSpace::AdjustCheckedTile(&f, 0, 0, w, h, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
    state.SetLabel(std::string(SimdLevelName(ActiveSimdLevel())));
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
    ImageFilterBase::CreateImageSetting(&root.XmlAddTag(keys::kInputImage0), keys::kInputImage0,
                                        kWidth, kHeight, stride, 1, 1, images.n, 8 * images.n,
                                        images.in.data());
    ImageFilterBase::CreateImageSetting(&root.XmlAddTag(keys::kOutputImage0), keys::kOutputImage0,
                                        kWidth, kHeight, stride, 1, 1, images.n, 8 * images.n,
                                        images.out.data());
    if (mask != MaskKind::None) {
        root.XmlAddTag(keys::kMask)
            .XmlSetChildValueByName(keys::kData, AddressText(images.Mask(mask)), false);
    }
    root.XmlSetChildValueByName(keys::kBrightness, 20);
    root.XmlSetChildValueByName(keys::kContrast, 30);
    root.XmlSetChildValueByName(keys::kGamma, 15);
    root.XmlSetChildValueByName(keys::kSelector, params.selector);
    root.XmlSetChildValueByName(keys::kProcessingPtr, AddressText(processed), false);
    root.XmlSetChildValueByName(keys::kProcessingSize, AddressText(total), false);
    root.XmlSetChildValueByName(keys::kVeloxKillSignal, AddressText(kill), false);
    root.XmlSetChildValueByName(keys::kVeloxEnabled, 1);
    return std::unique_ptr<uint8_t[]>(root.XML_Tree_Marshal());
}

void Execute(benchmark::State& state, Size size, int32_t n, Placement at, MaskKind mask,
             Params params) {
    Images& images = ImagesOf(size, n, at);
    int32_t processed = 0, total = 0, kill = 0;
    const auto tree = RunTree(images, mask, params, &processed, &total, &kill);
    int64_t ran = 0;
    for (auto _ : state) {
        if (!ImageFilter::ExecuteFilter(tree.get())) state.SkipWithError("ExecuteFilter failed");
        ran += std::max(ThreadsOfLastRun(), 1);
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = static_cast<double>(ran) / static_cast<double>(state.iterations());
    state.SetLabel(std::string(SimdLevelName(ActiveSimdLevel())));
    CountBytes(state, images);
}

// cv::LUT with one table per channel (the filter's tables of the same parameters would do as
// well; the lookup costs the same whatever the entries).
void CvLut(benchmark::State& state, Size size, int32_t n, Placement at, bool oneThread) {
    Images& images = ImagesOf(size, n, at);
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
    state.counters["threads"] = oneThread ? 1 : cv::getNumThreads();
    cv::setNumThreads(previous);
    CountBytes(state, images);
}

// Seconds per iteration of each finished benchmark, for the summary: the best of its
// repetitions (run them interleaved, --benchmark_enable_random_interleaving, so that another
// load on the machine spreads over every case).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0) continue;
            if (run.run_type != Run::RT_Iteration) continue;
            const double time = run.real_accumulated_time / static_cast<double>(run.iterations);
            const auto [at, added] = seconds.emplace(run.run_name.function_name, time);
            if (!added) at->second = std::min(at->second, time);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Throughput of `name` as a fraction of the throughput of the faster of `bases` (base time /
    // own time).
    void Ratio(const std::string& name, std::initializer_list<std::string> bases) const {
        const auto a = seconds.find(name);
        const std::string* fastest = nullptr;
        for (const std::string& base : bases) {
            const auto b = seconds.find(base);
            if (b != seconds.end() && (fastest == nullptr || b->second < seconds.at(*fastest))) {
                fastest = &base;
            }
        }
        if (a == seconds.end() || fastest == nullptr) return;
        std::printf("  %-50s %6.2f x %s\n", name.c_str(), seconds.at(*fastest) / a->second,
                    fastest->c_str());
    }

private:
    std::map<std::string, double> seconds;
};

std::string Name(const std::string& what, Size size, int32_t n, Placement at) {
    return what + "/" + size.name + "/" + std::to_string(n) + "ch/" + at.name;
}

std::string Name(const std::string& what, Size size, int32_t n, Placement at, MaskKind m,
                 Params p) {
    return Name(what, size, n, at) + "/" + MaskName(m) + "/" + p.name;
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

std::string CopyName(Size size, int32_t threads, int32_t n, Placement at, CopyKind kind) {
    return Name(std::string("copy/") + std::to_string(threads) + "threads/" + CopyName(kind), size,
                n, at);
}

// Wall-clock time: most runs do their work on other threads.
void Timed(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Every case of one pixel size and placement.
void RegisterShape(int32_t n, Placement at, int32_t threads) {
    for (Size size : kSizes) {
        for (int32_t t : {1, threads}) {
            for (CopyKind kind : {CopyKind::Memcpy, CopyKind::Stream}) {
                Timed(benchmark::RegisterBenchmark(CopyName(size, t, n, at, kind).c_str(), Copy,
                                                   size, n, at, t, kind));
            }
        }
    }
    for (const Case& c : kCases) {
        if (n == 1 && c.params.selector != kEqualTables.selector) continue;
        Timed(benchmark::RegisterBenchmark(
            Name("FilterCore/1thread", c.size, n, at, c.mask, c.params).c_str(), Core, c.size, n,
            at, c.mask, c.params, false));
        if (c.size.width == k8K.width && c.mask == MaskKind::None) {
            Timed(benchmark::RegisterBenchmark(
                Name("FilterCore/1thread/streaming", c.size, n, at, c.mask, c.params).c_str(), Core,
                c.size, n, at, c.mask, c.params, true));
        }
        Timed(benchmark::RegisterBenchmark(
            Name("ExecuteFilter", c.size, n, at, c.mask, c.params).c_str(), Execute, c.size, n, at,
            c.mask, c.params));
    }
    for (Size size : kSizes) {
        Timed(benchmark::RegisterBenchmark(Name("cv::LUT/1thread", size, n, at).c_str(), CvLut,
                                           size, n, at, true));
        Timed(benchmark::RegisterBenchmark(Name("cv::LUT/default", size, n, at).c_str(), CvLut,
                                           size, n, at, false));
    }
}

void Register(int32_t threads) {
    Timed(benchmark::RegisterBenchmark(("PoolWake/" + std::to_string(threads) + "threads").c_str(),
                                       PoolWake, threads));
    for (const auto& [name, box, run] :
         {std::tuple<const char*, bool, TaskRunner>{"ExecuteFilterBlock/nothing/pool", false,
                                                    RunOnPoolPerTask},
          std::tuple<const char*, bool, TaskRunner>{"ExecuteFilterBlock/nothing/threadPerTile",
                                                    false, RunWorkers},
          std::tuple<const char*, bool, TaskRunner>{"ExecuteFilterBox/nothing/pool", true,
                                                    RunOnPoolPerTask}}) {
        benchmark::RegisterBenchmark(name, ExecutorCost, box, run)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    for (const auto& [name, w, h] :
         {std::tuple<const char*, int32_t, int32_t>{"sliver110x1", 110, 1},
          {"tile128x128", 128, 128}}) {
        for (int32_t t : {1, threads}) {
            benchmark::RegisterBenchmark(("FilterCore/" + std::string(name) + "/4bytes").c_str(),
                                         SmallTile, w, h)
                ->Threads(t)
                ->Unit(benchmark::kNanosecond)
                ->UseRealTime();
        }
    }
    for (int32_t n : kChannels) {
        for (Placement at : kPlacements)
            RegisterShape(n, at, threads);
    }
}

void PrintSummary(const SummaryReporter& reporter, int32_t threads) {
    std::printf(
        "\nThroughput ratios (%d threads for the multi-threaded runs, best repetition, "
        "against the faster copy):\n",
        threads);
    for (int32_t n : kChannels) {
        for (Placement at : kPlacements) {
            for (const Case& c : kCases) {
                const std::string core =
                    Name("FilterCore/1thread", c.size, n, at, c.mask, c.params);
                const std::string run = Name("ExecuteFilter", c.size, n, at, c.mask, c.params);
                for (int32_t t : {1, threads}) {
                    reporter.Ratio(t == 1 ? core : run,
                                   {CopyName(c.size, t, n, at, CopyKind::Memcpy),
                                    CopyName(c.size, t, n, at, CopyKind::Stream)});
                }
                reporter.Ratio(
                    Name("FilterCore/1thread/streaming", c.size, n, at, c.mask, c.params),
                    {CopyName(c.size, 1, n, at, CopyKind::Memcpy),
                     CopyName(c.size, 1, n, at, CopyKind::Stream)});
                if (c.mask != MaskKind::None) continue;
                reporter.Ratio(core, {Name("cv::LUT/1thread", c.size, n, at)});
                reporter.Ratio(run, {Name("cv::LUT/default", c.size, n, at)});
            }
        }
    }
}

}  // namespace
}  // namespace FilterSpace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("processor", FilterSpace::Get_Processor_Name_Helper());
    benchmark::AddCustomContext(
        "pixel pass", std::string(FilterSpace::SimdLevelName(FilterSpace::ActiveSimdLevel())));
    const int32_t threads = FilterSpace::ProcessorCount();
    FilterSpace::Register(threads);
    FilterSpace::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    FilterSpace::PrintSummary(reporter, threads);
    benchmark::Shutdown();
    return 0;
}
