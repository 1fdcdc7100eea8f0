// bcgfilter._native: the plug-in on numpy arrays for Python. Plug-ins are loaded and called
// through the hosts' one plug-in wrapper (hostkit::Plugin); numpy arrays become pin descriptions
// that name their memory, so the plug-in reads and writes the arrays themselves. The Python
// package around it (bcgfilter/__init__.py) checks arrays, packs masks, chooses the output and
// builds the settings from the plug-in's description. It links no image library: files are
// _files's (file_module.cpp), loaded only when a file is first adjusted.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <bcgfilter/contract/range_message.h>
#include <bcgfilter/contract/tone_channels.h>
#include <bcgfilter/contract/tone_parameters.h>
#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/filter_description.h>
#include <bcgfilter/hostkit/host_keys.h>
#include <bcgfilter/hostkit/mask_blend.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/hostkit/plugin.h>
#include <bcgfilter/hostkit/plugin_search.h>
#include <bcgfilter/settings/utf8.h>
#include "module_support.h"

namespace keys = FilterSpace::keys;

namespace py = pybind11;

namespace {

using bcgpython::CallsUnderWay;
using bcgpython::DefaultPluginPath;
using bcgpython::FileName;
using bcgpython::Text;
using FilterSpace::FromUtf8;
using FilterSpace::ToUtf8;
using FilterSpace::xml_node;
using hostkit::HostError;
using hostkit::IsHostKey;
using Settings = std::vector<std::pair<std::string, std::string>>;

// The plug-in refused a request (its settings, an image): the caller's values are at fault.
struct Refused : HostError {
    using HostError::HostError;
};

py::list TextPairs(const Settings& pairs) {
    py::list list;
    for (const auto& [key, value] : pairs)
        list.append(py::make_tuple(Text(key), Text(value)));
    return list;
}

// One run's counters, which the plug-in writes while Python reads and sets them.
struct RunControl {
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t processed = 0;
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t total = 0;
    alignas(std::atomic_ref<int32_t>::required_alignment) int32_t kill = 0;

    int32_t Read(int32_t& location) const { return std::atomic_ref<int32_t>(location).load(); }
    void Abort() { std::atomic_ref<int32_t>(kill).store(1); }
};

// While runs without a progress callback and dialogs go on, SIGINT raises their abort flags and
// then goes on to the handler that was there before: Python's, which raises KeyboardInterrupt
// once the call has returned. A call that finds every slot taken is stopped by Ctrl-C only once
// it ends. A handler the program sets meanwhile is kept when the last call ends.
class InterruptRelay {
public:
    explicit InterruptRelay(int32_t& flag) {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < kSlots && slot_ < 0; ++i) {
            int32_t* empty = nullptr;
            if (slots_[i].compare_exchange_strong(empty, &flag)) slot_ = i;
        }
        if (slot_ >= 0 && active_++ == 0) Install();
    }
    ~InterruptRelay() {
        if (slot_ < 0) return;
        std::lock_guard lock(mutex_);
        slots_[slot_].store(nullptr);
        if (--active_ == 0 && installed_ && StillOurs()) sigaction(SIGINT, &previous_, nullptr);
    }
    InterruptRelay(const InterruptRelay&) = delete;
    InterruptRelay& operator=(const InterruptRelay&) = delete;

private:
    static constexpr int kSlots = 64;

    // Only where a handler catches SIGINT: otherwise Ctrl-C ends the process as it would.
    static void Install() {
        struct sigaction relay {};
        relay.sa_sigaction = Relay;
        // As Python's own: a blocking call returns EINTR rather than going on waiting.
        relay.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&relay.sa_mask);
        sigaction(SIGINT, nullptr, &previous_);
        const bool catches = (previous_.sa_flags & SA_SIGINFO) ||
                             (previous_.sa_handler != SIG_DFL && previous_.sa_handler != SIG_IGN);
        installed_ = catches && sigaction(SIGINT, &relay, nullptr) == 0;
    }

    static bool StillOurs() {
        struct sigaction current {};
        sigaction(SIGINT, nullptr, &current);
        return (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == Relay;
    }

    static void Relay(int signal, siginfo_t* info, void* context) {
        for (auto& slot : slots_)
            if (int32_t* flag = slot.load()) std::atomic_ref<int32_t>(*flag).store(1);
        if (previous_.sa_flags & SA_SIGINFO)
            previous_.sa_sigaction(signal, info, context);
        else
            previous_.sa_handler(signal);
    }

    static inline std::atomic<int32_t*> slots_[kSlots] = {};
    static inline std::mutex mutex_;
    static inline int active_ = 0;
    static inline bool installed_ = false;
    static inline struct sigaction previous_ {};
    int slot_ = -1;
};

// Runs call on the calling thread without the GIL, Ctrl-C raising the abort flag; a
// KeyboardInterrupt that stopped it is raised once it has returned.
void RunRelayed(int32_t& abort, const std::function<void()>& call) {
    std::exception_ptr failure;
    CallsUnderWay::Call counted(&abort);
    counted.WithoutGil([&] {
        const InterruptRelay relay(abort);
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (failure) std::rethrow_exception(failure);
}

// For a progress callback: runs call on a thread of its own while the calling thread, without the
// GIL, looks in every two milliseconds for Python's signals and reports progress. A
// KeyboardInterrupt (or an exception from the progress callback) raises the abort flag, waits for
// the run to stop and is raised then.
class WatchedRun {
public:
    WatchedRun(RunControl& control, py::object progress)
        : control_(control), progress_(std::move(progress)) {}

    void Run(std::function<void()> call) {
        CallsUnderWay::Call counted(&control_.kill);
        std::thread worker([&] {
            try {
                call();
            } catch (...) {
                failure_ = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            finished_ = true;
            done_.notify_all();
        });
        std::optional<py::error_already_set> pythonError;
        while (!WaitAWhile(counted, worker)) {
            if (pythonError) continue;
            try {
                if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                Report();
            } catch (py::error_already_set& e) {
                pythonError.emplace(std::move(e));
                control_.Abort();
            }
        }
        worker.join();
        if (pythonError) throw std::move(*pythonError);
        if (failure_) std::rethrow_exception(failure_);
        Report();
    }

private:
    // True once the run has finished.
    bool WaitAWhile(CallsUnderWay::Call& counted, std::thread& worker) {
        bool finished = false;
        counted.WithoutGil(
            [&] {
                std::unique_lock lock(mutex_);
                finished =
                    done_.wait_for(lock, std::chrono::milliseconds(2), [&] { return finished_; });
            },
            [&] { worker.join(); });
        return finished;
    }

    // Nothing is reported before the plug-in has set the total: (0, 0) would say nothing.
    void Report() {
        if (progress_.is_none()) return;
        const int32_t total = control_.Read(control_.total);
        if (total > 0) progress_(control_.Read(control_.processed), total);
    }

    RunControl& control_;
    py::object progress_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::exception_ptr failure_;
};

using hostkit::SetAddress;
using hostkit::SetNumber;

// A uint8 array of shape (H, W) or (H, W, C) whose pixels are packed (their bytes adjacent,
// pixel after pixel); rows may lie anywhere, upwards too. The Python side makes sure of it.
struct Pixels {
    int64_t width, height, channels, stride;
    void* data;
};

Pixels PixelsOf(const py::array& array) {
    if (!py::isinstance<py::array_t<uint8_t>>(array) || array.ndim() < 2 || array.ndim() > 3)
        throw py::type_error("expected a uint8 array of shape (H, W) or (H, W, C)");
    const int64_t channels = array.ndim() == 3 ? array.shape(2) : 1;
    if (array.strides(1) != channels || (array.ndim() == 3 && array.strides(2) != 1))
        throw py::value_error("the pixels of the array are not packed");
    return {array.shape(1), array.shape(0), channels, array.strides(0),
            const_cast<void*>(array.data())};
}

// adjusted blended into in by mask (one byte a pixel, rows of in's width), into out; any of
// the three images may be the same.
// Large images are shared out in bands of rows over the processors, as the plug-in's runs are.
void Blend(const Pixels& in, const Pixels& adjusted, const uint8_t* mask, const Pixels& out) {
    const auto row = [](const Pixels& p, int64_t y) {
        return static_cast<uint8_t*>(p.data) + y * p.stride;
    };
    const auto band = [&](int64_t from, int64_t to) {
        for (int64_t y = from; y < to; ++y)
            hostkit::BlendRow(row(in, y), row(adjusted, y), mask + y * in.width, row(out, y),
                              static_cast<size_t>(in.width), static_cast<int>(in.channels));
    };
    constexpr int64_t kPixelsPerThread = 1 << 20;
    const int64_t threads = std::clamp<int64_t>(in.width * in.height / kPixelsPerThread, 1,
                                                std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::jthread> workers;
    for (int64_t t = 1; t < threads; ++t)
        workers.emplace_back(band, in.height * t / threads, in.height * (t + 1) / threads);
    band(0, in.height / threads);
}

// The module's blend of arrays the package checked: same shapes, packed pixels, a C-ordered mask.
void BlendArrays(const py::array& input, const py::array& adjusted, const py::array& mask,
                 const py::array& output) {
    if (!output.writeable()) throw py::value_error("the output array is read-only");
    const Pixels in = PixelsOf(input), by = PixelsOf(adjusted), out = PixelsOf(output);
    py::gil_scoped_release release;
    Blend(in, by, static_cast<const uint8_t*>(mask.data()), out);
}

void AddPin(xml_node& root, std::u16string_view pin, const Pixels& p) {
    hostkit::AddPinDescription(root, pin, p.width, p.height, p.stride, p.channels, p.data);
}

// The tree a host starts from: the input pin, the caller's settings, the output in place.
std::unique_ptr<xml_node> InitialTree(const Pixels& input, const Settings& settings) {
    auto root = std::make_unique<xml_node>();
    AddPin(*root, keys::kInputImage0, input);
    for (const auto& [key, value] : settings) {
        if (IsHostKey(key)) throw py::value_error(key + ": the binding sets " + key + " itself");
        root->XmlSetChildValueByName(FromUtf8(key), FromUtf8(value), false);
    }
    SetNumber(*root, keys::kRunLocal, 1);
    AddPin(*root, keys::kOutputImage0, input);
    return root;
}

// The completed tree's own settings: its childless keys that no host sets.
Settings OwnSettings(const xml_node& tree) {
    Settings own;
    for (const auto& child : tree.children) {
        const std::string key = ToUtf8(child->name);
        if (child->children.empty() && !IsHostKey(key)) own.emplace_back(key, ToUtf8(child->value));
    }
    return own;
}

void ReplacePin(xml_node& tree, std::u16string_view pin, const Pixels& p) {
    tree.XmlRemoveChildByName(pin);
    AddPin(tree, pin, p);
}

class PythonPlugin {
public:
    explicit PythonPlugin(const std::optional<std::string>& path)
        : plugin_(path ? *path : DefaultPluginPath(), "bcg") {}

    const hostkit::Plugin& Get() const { return plugin_; }

    // The settings the plug-in completes for a one-pixel image, with their defaults.
    Settings Parameters() const {
        uint8_t pixel[3] = {};
        const Pixels probe{1, 1, 3, 3, pixel};
        return OwnSettings(*plugin_.CreateFilterSettings(*InitialTree(probe, {}), true));
    }

    // value of the described parameter key for pixels that hold red first.
    int32_t RedFirstValue(const std::string& key, int32_t value) const {
        const std::optional<hostkit::FilterDescription>& d = plugin_.Description();
        return d ? d->RedFirstValue(key, value) : value;
    }

    // The plug-in's description as plain Python values, or None when it gives none.
    py::object Description() const {
        const std::optional<hostkit::FilterDescription>& d = plugin_.Description();
        if (!d) return py::none();
        constexpr const char* kKinds[] = {"point", "neighbourhood", "whole image"};
        constexpr const char* kOrders[] = {"bgr", "rgb", "any"};
        constexpr const char* kTypes[] = {"integer", "boolean", "channel set"};
        py::list parameters;
        for (const hostkit::ParameterDescription& p : d->parameters) {
            py::list switches;
            for (const hostkit::ChannelSwitch& s : p.switches)
                switches.append(py::make_tuple(s.bit, s.byte, s.label));
            parameters.append(
                py::dict(py::arg("key") = p.key, py::arg("type") = kTypes[static_cast<int>(p.type)],
                         py::arg("minimum") = p.minimum, py::arg("maximum") = p.maximum,
                         py::arg("default") = p.defaultValue, py::arg("step") = p.step,
                         py::arg("label") = p.label, py::arg("description") = p.description,
                         py::arg("switches") = switches));
        }
        return py::dict(py::arg("kind") = kKinds[static_cast<int>(d->kind)],
                        py::arg("reach_key") = d->reachKey, py::arg("tabulable") = d->tabulable,
                        py::arg("byte_order") = kOrders[static_cast<int>(d->byteOrder)],
                        py::arg("channel_counts") = d->channelCounts,
                        py::arg("parameters") = parameters);
    }

    // Completes the settings for input silently and runs the plug-in from input into output
    // (which may be the same array) on its worker threads. Returns the warning lines bcg would
    // print for the run.
    // blend: a soft mask, one value a pixel in rows of the image's width; the plug-in then runs
    // into a buffer of its own, which is blended into output by it.
    std::vector<std::string> Run(const py::array& input, const py::array& output,
                                 const Settings& settings, const std::optional<py::array>& mask,
                                 const std::optional<py::array>& blend, py::object progress) const {
        if (!output.writeable()) throw py::value_error("the output array is read-only");
        const Pixels in = PixelsOf(input), out = PixelsOf(output);
        std::vector<uint8_t> adjusted;
        const Pixels target = blend ? Copy(in, adjusted) : out;
        std::unique_ptr<xml_node> tree = Complete(*InitialTree(in, settings));
        ReplacePin(*tree, keys::kInputImage0, in);
        ReplacePin(*tree, keys::kOutputImage0, target);
        if (mask) SetAddress(tree->XmlAddTag(keys::kMask), keys::kData, mask->data());
        RunControl control;
        SetNumber(*tree, keys::kVeloxEnabled, 1);
        SetAddress(*tree, keys::kProcessingPtr, &control.processed);
        SetAddress(*tree, keys::kProcessingSize, &control.total);
        SetAddress(*tree, keys::kVeloxKillSignal, &control.kill);
        const auto execute = [&] {
            try {
                plugin_.ExecuteFilter(*tree);
            } catch (const HostError& e) {
                throw Refused(e.what());
            }
        };
        // Handing the run to another thread costs a wake-up (milliseconds on a busy machine),
        // so only a progress callback, which needs a thread that holds the GIL now and then,
        // gets one.
        if (progress.is_none())
            RunRelayed(control.kill, execute);
        else
            WatchedRun(control, std::move(progress)).Run(execute);
        if (blend) {
            py::gil_scoped_release release;
            Blend(in, target, static_cast<const uint8_t*>(blend->data()), out);
        }
        return in.channels == 1 ? GreyWarnings(*tree) : std::vector<std::string>{};
    }

    // The plug-in's dialog over input (packed, in the plug-in's byte order); the settings the
    // user applied, or nothing when the dialog was cancelled.
    std::optional<Settings> Dialog(const py::array& input, const Settings& settings) const {
        const std::unique_ptr<xml_node> initial = InitialTree(PixelsOf(input), settings);
        // Ctrl-C raises the abort flag, which ends the dialog program.
        RunControl control;
        SetAddress(*initial, keys::kVeloxKillSignal, &control.kill);
        std::unique_ptr<xml_node> chosen;
        RunRelayed(control.kill, [&] { chosen = plugin_.CreateFilterSettings(*initial, false); });
        if (!chosen) return std::nullopt;
        return OwnSettings(*chosen);
    }

private:
    // What a grey image makes of the tone parameters of a completed tree (as bcg says it); none
    // for a plug-in without them.
    static std::vector<std::string> GreyWarnings(const xml_node& tree) {
        FilterSpace::ToneParams params;
        for (const FilterSpace::ToneParameter& range : FilterSpace::kToneParameters) {
            const xml_node* node = tree.XmlFindChild(range.key);
            if (!node) return {};
            node->XmlGetIntValue(params.*range.field);
        }
        return FilterSpace::GreyChannelWarnings(params);
    }

    // A packed copy of p's pixels in buffer, which the plug-in may write into.
    static Pixels Copy(const Pixels& p, std::vector<uint8_t>& buffer) {
        const size_t row = static_cast<size_t>(p.width * p.channels);
        buffer.resize(row * p.height);
        for (int64_t y = 0; y < p.height; ++y)
            std::memcpy(buffer.data() + y * row, static_cast<const uint8_t*>(p.data) + y * p.stride,
                        row);
        return {p.width, p.height, p.channels, static_cast<int64_t>(row), buffer.data()};
    }

    std::unique_ptr<xml_node> Complete(const xml_node& initial) const {
        try {
            return plugin_.CreateFilterSettings(initial, true);
        } catch (const HostError& e) {
            throw Refused(e.what());
        }
    }

    hostkit::Plugin plugin_;
};

// The plug-in libraries every host finds: in BCGFILTER_PLUGIN_PATH's folders, then in the
// installed plug-in folders.
py::list FindPlugins() {
    py::list paths;
    for (const std::filesystem::path& path : hostkit::FindPlugins(hostkit::PluginSearchFolders()))
        paths.append(FileName(path.string()));
    return paths;
}

// For each adjustment, the channels the words name for it (letter bits, r 4, g 2, b 1), or None.
FilterSpace::ChannelChoice ParseChannelChoice(const std::string& words) {
    try {
        return FilterSpace::ParseChannelChoice(words);
    } catch (const FilterSpace::ChannelChoiceError& e) {
        throw py::value_error(e.what());
    }
}

}  // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "The bcgfilter plug-in on arrays (see the bcgfilter package)";
    // The messages are the plug-in's text, whatever bytes they hold. The types live as long as
    // the process, past the interpreter.
    static const auto* host_error =
        new py::exception<HostError>(m, "HostError", PyExc_RuntimeError);
    static const auto* refused = new py::exception<Refused>(m, "Refused", PyExc_ValueError);
    py::register_exception_translator([](std::exception_ptr thrown) {
        const auto raise = [](const py::object& type, const std::exception& e) {
            PyErr_SetObject(type.ptr(), Text(e.what()).ptr());
        };
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const Refused& e) {
            raise(*refused, e);
        } catch (const HostError& e) {
            raise(*host_error, e);
        }
    });
    // A thread of the program may be in a call when the interpreter exits.
    py::module_::import("atexit").attr("register")(
        py::cpp_function([] { CallsUnderWay::StopAndWait(); }));

    py::class_<PythonPlugin>(m, "Plugin")
        .def(py::init<const std::optional<std::string>&>(), py::arg("path") = py::none())
        .def_property_readonly("path",
                               [](const PythonPlugin& p) { return FileName(p.Get().Path()); })
        .def_property_readonly("name", [](const PythonPlugin& p) { return Text(p.Get().Name()); })
        .def_property_readonly("group",
                               [](const PythonPlugin& p) { return Text(p.Get().GroupName()); })
        .def_property_readonly("filter_version",
                               [](const PythonPlugin& p) { return p.Get().FilterVersion(); })
        .def_property_readonly("api_version",
                               [](const PythonPlugin& p) { return p.Get().ApiVersion(); })
        .def_property_readonly("can_localize",
                               [](const PythonPlugin& p) { return p.Get().CanLocalize(); })
        .def("parameters", [](const PythonPlugin& p) { return TextPairs(p.Parameters()); })
        .def("description", &PythonPlugin::Description)
        .def("red_first_value", &PythonPlugin::RedFirstValue, py::arg("key"), py::arg("value"))
        .def("run", &PythonPlugin::Run, py::arg("input"), py::arg("output"), py::arg("settings"),
             py::arg("mask"), py::arg("blend"), py::arg("progress"))
        .def(
            "dialog",
            [](const PythonPlugin& p, const py::array& input,
               const Settings& settings) -> py::object {
                const std::optional<Settings> chosen = p.Dialog(input, settings);
                return chosen ? py::object(TextPairs(*chosen)) : py::none();
            },
            py::arg("input"), py::arg("settings"));

    m.def("default_plugin_path", [] { return FileName(DefaultPluginPath()); });
    m.def("find_plugins", &FindPlugins);
    m.def("is_host_key", [](const std::string& key) { return IsHostKey(key); });
    m.def("blend", &BlendArrays, py::arg("input"), py::arg("adjusted"), py::arg("mask"),
          py::arg("output"));
    m.def("out_of_range_message", &FilterSpace::OutOfRangeMessage, py::arg("key"), py::arg("value"),
          py::arg("minimum"), py::arg("maximum"));
    m.def("parse_channel_choice", &ParseChannelChoice, py::arg("words"));
    m.def("apply_channel_choice", &FilterSpace::ApplyChannelChoice, py::arg("choice"),
          py::arg("selector"));
    py::list toneKeys;
    for (const FilterSpace::ToneParameter& parameter : FilterSpace::kToneParameters)
        toneKeys.append(Text(ToUtf8(parameter.key)));
    m.attr("TONE_KEYS") = py::tuple(toneKeys);
}
