// Test images, pixel access at any bit depth and a log of core-function calls, shared by the
// tests of the task record and the executors.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <bcgfilter.h>
#include <bcgfilter/contract/core_function.h>

namespace FilterSpace::test {

inline int32_t RowBytes(int32_t width, int32_t bits) {
    return static_cast<int32_t>((static_cast<int64_t>(width) * bits + 7) / 8);
}

// Separate input and output images with padded rows; the output starts as a byte pattern so
// that bytes nobody writes are recognisable.
struct TestImage {
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    filtersettings f{};

    TestImage(int32_t width, int32_t height, int32_t inBits, int32_t outBits,
              int32_t executionSize = 1, int32_t padding = 3) {
        f.width = width;
        f.height = height;
        f.inStride = RowBytes(width, inBits) + padding;
        f.outStride = RowBytes(width, outBits) + padding;
        f.inPixelSize = inBits;
        f.outPixelSize = outBits;
        f.inChannelCount = inBits >= 8 ? inBits / 8 : 1;
        f.outChannelCount = outBits >= 8 ? outBits / 8 : 1;
        f.multiCoreEnabled = 1;
        f.executionSize = executionSize;
        in.resize(static_cast<size_t>(f.inStride) * height);
        out.resize(static_cast<size_t>(f.outStride) * height);
        FillPattern(in, 251, 131);
        FillPattern(out, 241, 17);
        f.inData = in.data();
        f.outData = out.data();
    }
    // A second image with the same input and the same starting output.
    TestImage(const TestImage& other) : in(other.in), out(other.out), f(other.f) {
        f.inData = in.data();
        f.outData = out.data();
    }
    TestImage& operator=(const TestImage&) = delete;

private:
    // Repeats a pattern of `period` bytes, copied in blocks: byte loops are slow under TSan.
    static void FillPattern(std::vector<uint8_t>& bytes, size_t period, uint8_t step) {
        std::vector<uint8_t> pattern(period);
        for (size_t i = 0; i < period; ++i)
            pattern[i] = static_cast<uint8_t>(i * step + i / 7);
        for (size_t at = 0; at < bytes.size(); at += period) {
            std::memcpy(bytes.data() + at, pattern.data(), std::min(period, bytes.size() - at));
        }
    }
};

// Pixel x of a row: sub-byte pixels from the most significant bit, wider ones little-endian.
inline uint32_t GetPixel(const uint8_t* row, int32_t x, int32_t bits) {
    if (bits < 8) {
        const int32_t bit = x * bits;
        const int32_t shift = 8 - bits - bit % 8;
        return (row[bit / 8] >> shift) & ((1u << bits) - 1);
    }
    uint32_t value = 0;
    for (int32_t b = 0; b < bits / 8; ++b)
        value |= uint32_t{row[x * (bits / 8) + b]} << (8 * b);
    return value;
}

inline void SetPixel(uint8_t* row, int32_t x, int32_t bits, uint32_t value) {
    if (bits < 8) {
        const int32_t bit = x * bits;
        const int32_t shift = 8 - bits - bit % 8;
        const uint32_t mask = ((1u << bits) - 1) << shift;
        row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
        return;
    }
    for (int32_t b = 0; b < bits / 8; ++b)
        row[x * (bits / 8) + b] = uint8_t(value >> (8 * b));
}

struct CoreCall {
    int32_t x, y, w, h;
    filtersettings task;  // the task copy as the core function saw it
    Updater* updater;
    std::thread::id thread;
    int64_t started, ended;  // positions in the log's sequence of starts and ends
};

// Core functions are plain function pointers, so they log into this one global.
class CallLog {
public:
    int64_t Begin(const filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h,
                  Updater* updater) {
        std::lock_guard lock(mutex);
        calls.push_back({x, y, w, h, *f, updater, std::this_thread::get_id(), sequence++, -1});
        return static_cast<int64_t>(calls.size()) - 1;
    }
    void End(int64_t call) {
        std::lock_guard lock(mutex);
        calls[call].ended = sequence++;
    }
    std::vector<CoreCall> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
    void Clear() {
        std::lock_guard lock(mutex);
        calls.clear();
        sequence = 0;
    }

private:
    std::mutex mutex;
    std::vector<CoreCall> calls;
    int64_t sequence = 0;
};

inline CallLog& Log() {
    static CallLog log;
    return log;
}

// Logs its call and changes nothing.
inline bool RecordingCore(filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h,
                          Updater* updater) {
    Log().End(Log().Begin(f, x, y, w, h, updater));
    return true;
}

// Every pixel of the rectangle becomes a function of the input pixel at the same place, at any
// pair of bit depths; writes relative to outData like every core function.
inline bool TransformCore(filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h,
                          Updater* updater) {
    const int64_t call = Log().Begin(f, x, y, w, h, updater);
    if (w < 1) w = f->width - x;  // the contract: up to the image edge
    if (h < 1) h = f->height - y;
    const uint32_t outMask = f->outPixelSize >= 32 ? 0xFFFFFFFFu : (1u << f->outPixelSize) - 1;
    for (int32_t r = 0; r < h; ++r) {
        const uint8_t* inRow = f->inData + static_cast<ptrdiff_t>(y + r) * f->inStride;
        uint8_t* outRow = f->outData + static_cast<ptrdiff_t>(r) * f->outStride;
        for (int32_t j = 0; j < w; ++j) {
            const uint32_t v = GetPixel(inRow, x + j, f->inPixelSize);
            SetPixel(outRow, j, f->outPixelSize, (v * 5u + 3u + uint32_t(y + r)) & outMask);
        }
    }
    Log().End(call);
    return true;
}

// Threads that have ended after calling CountThreadEnd(): a thread-local object's destructor runs
// as its thread ends, so after a join the count includes that thread.
inline std::atomic<int32_t>& EndedThreads() {
    static std::atomic<int32_t> count{0};
    return count;
}

inline void CountThreadEnd() {
    struct Counter {
        ~Counter() { ++EndedThreads(); }
    };
    thread_local Counter counter;
    (void)counter;
}

// The task whose core call ThrowingCore fails, after the others have had time to be slow.
inline std::atomic<int32_t>& FailingTask() {
    static std::atomic<int32_t> task{-1};
    return task;
}

// On a worker thread: throws in the failing task at once and finishes the others only after a
// while, so that the executor must wait for them before it passes the failure on.
inline bool ThrowingCore(filtersettings* f, int32_t x, int32_t y, int32_t w, int32_t h,
                         Updater* updater) {
    CountThreadEnd();
    const int64_t call = Log().Begin(f, x, y, w, h, updater);
    if (f->taskIndex == FailingTask()) {
        throw std::runtime_error("core failed in task " + std::to_string(f->taskIndex));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Log().End(call);
    return true;
}

// Runs `executor` on `f` with ThrowingCore failing in `failingTask` and checks that the worker's
// exception comes out of it; the log and the count of ended threads start from zero.
template <class Executor>
void ExpectWorkerFailure(Executor executor, filtersettings* f, int32_t failingTask) {
    Log().Clear();
    EndedThreads() = 0;
    FailingTask() = failingTask;
    try {
        executor(f, ThrowingCore);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "core failed in task " + std::to_string(failingTask));
    }
    FailingTask() = -1;
}

// Fields compared one by one: the record has padding that copies need not keep.
inline bool SameRecord(const filtersettings& a, const filtersettings& b) {
    return a.width == b.width && a.height == b.height && a.inStride == b.inStride &&
           a.outStride == b.outStride && a.inChannelCount == b.inChannelCount &&
           a.outChannelCount == b.outChannelCount && a.inPixelSize == b.inPixelSize &&
           a.outPixelSize == b.outPixelSize && a.mask == b.mask && a.inData == b.inData &&
           a.outData == b.outData && a.processedPtr == b.processedPtr &&
           a.processingSizePtr == b.processingSizePtr && a.multiCoreEnabled == b.multiCoreEnabled &&
           a.killSignalPtr == b.killSignalPtr && a.executionSize == b.executionSize &&
           a.taskIndex == b.taskIndex && a.pendingProgress == b.pendingProgress &&
           a.brightness == b.brightness && a.contrast == b.contrast && a.gamma == b.gamma &&
           a.selector == b.selector;
}

}  // namespace FilterSpace::test
