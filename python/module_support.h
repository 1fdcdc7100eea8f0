// What both of the package's extension modules need: Python text from the plug-in's bytes, the
// default plug-in, and the count of calls under way without the GIL that the interpreter's exit
// stops and waits for. Each module holds its own count: the array module (_native) its runs and
// dialogs, the file module (_files) bcg's file pipeline.
#pragma once

#include <pybind11/pybind11.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <bcgfilter/hostkit/plugin_search.h>
#include <bcgfilter/util/library_file.h>

namespace bcgpython {

namespace py = pybind11;

// Text from the plug-in or bcg as Python text: bytes that are not UTF-8 are replaced (U+FFFD),
// so that no reason is lost to a decoding error.
inline py::str Text(std::string_view text) {
    PyObject* decoded =
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (decoded == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

// A file's name as Python names it (os.fsdecode): the bytes come back with os.fsencode.
inline py::str FileName(const std::string& name) {
    PyObject* decoded =
        PyUnicode_DecodeFSDefaultAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
    if (decoded == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(decoded);
}

// The tone filter as every host finds it (hostkit's search: BCGFILTER_PLUGIN_PATH first), this
// module's own folders standing for the host's: the build tree's <build>/lib beside
// <build>/python/bcgfilter/, and the installed plug-in folder relative to the module.
inline std::string DefaultPluginPath() {
    const auto module =
        FilterSpace::LibraryFile(reinterpret_cast<const void*>(&DefaultPluginPath));
    std::vector<std::filesystem::path> folders;
    if (!module.empty()) {
        const auto folder = module.parent_path();
        folders = {folder / ".." / ".." / "lib",
                   (folder / BCG_PLUGIN_FROM_MODULE).parent_path()};
    }
    return hostkit::FindPlugin(hostkit::kToneFilterFile, folders).lexically_normal().string();
}

// The calls that run without the GIL (runs, dialogs, files), so that the interpreter's exit can
// stop them and wait for them: a thread of the program may still be in one when the main
// thread ends. Once the exit has begun, a call that comes back never takes the GIL again (the
// interpreter is being finalized, and a thread that tried would be ended in the middle of C++
// code); it stays parked until the process ends.
class CallsUnderWay {
public:
    // While it lives, the call is counted and its abort flag (if any) raised at exit.
    class Call {
    public:
        // A call begun once the exit has begun parks its thread at once.
        explicit Call(int32_t* abort = nullptr) : abort_(abort) {
            {
                std::lock_guard lock(mutex_);
                if (!exiting_) {
                    ++active_;
                    if (abort_) flags_.insert(abort_);
                    return;
                }
            }
            PyEval_SaveThread();
            Park();
        }
        ~Call() {
            if (!parked_) Leave();
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        // Runs work without the GIL and takes it again, unless the exit began meanwhile: then
        // it waits for settle (what the call started elsewhere to end) and parks the thread.
        void WithoutGil(const std::function<void()>& work,
                        const std::function<void()>& settle = {}) {
            PyThreadState* state = PyEval_SaveThread();
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            if (Exiting()) {
                if (settle) settle();
                parked_ = true;
                Leave();
                Park();
            }
            PyEval_RestoreThread(state);
            if (failure) std::rethrow_exception(failure);
        }

    private:
        [[noreturn]] static void Park() {
            for (;;)
                pause();
        }

        void Leave() {
            std::lock_guard lock(mutex_);
            if (abort_) flags_.erase(abort_);
            --active_;
            left_.notify_all();
        }

        int32_t* abort_;
        bool parked_ = false;
    };

    // At exit, with the GIL: raises every abort flag, calls stopOthers (which stops what has no
    // flag here), and waits for the calls to end (for kExitWaitSeconds at most: a plug-in that
    // ignores its abort flag is abandoned).
    static void StopAndWait(const std::function<void()>& stopOthers = {}) {
        std::unique_lock lock(mutex_);
        exiting_ = true;
        for (int32_t* flag : flags_)
            std::atomic_ref<int32_t>(*flag).store(1);
        if (stopOthers) stopOthers();
        PyThreadState* state = PyEval_SaveThread();
        left_.wait_for(lock, std::chrono::seconds(kExitWaitSeconds), [] { return active_ == 0; });
        lock.unlock();
        PyEval_RestoreThread(state);
    }

private:
    static constexpr int kExitWaitSeconds = 10;

    static bool Exiting() {
        std::lock_guard lock(mutex_);
        return exiting_;
    }

    static inline std::mutex mutex_;
    static inline std::condition_variable left_;
    static inline std::set<int32_t*> flags_;
    static inline int active_ = 0;
    static inline bool exiting_ = false;
};

}  // namespace bcgpython
