// bcgfilter._files: bcg's file pipeline for Python, in this process: files read, adjusted and
// written as bcg does, and the plan of a batch. It is loaded by the package's file functions
// only, so that a program that adjusts arrays alone loads no image library (libvips). Its
// failures are _native's HostError (a file that cannot be written: WriteFailed, one that exists:
// OutputExists) and UsageError for options bcg refuses.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <bcgfilter/contract/tone_channels.h>
#include <bcgfilter/contract/tone_parameters.h>
#include <bcgfilter/host/abort_signal.h>
#include <bcgfilter/host/batch_plan.h>
#include <bcgfilter/host/cli_options.h>
#include <bcgfilter/host/file_target.h>
#include <bcgfilter/host/host_modes.h>
#include <bcgfilter/host/image_formats.h>
#include <bcgfilter/host/output_file.h>
#include <bcgfilter/host/run_files.h>
#include <bcgfilter/host/vips_image.h>
#include "module_support.h"

namespace py = pybind11;

namespace {

using bcg::UsageError;
using bcgpython::CallsUnderWay;
using bcgpython::DefaultPluginPath;
using bcgpython::Text;

// libvips for the life of the process, started when the first file is adjusted.
void StartImageLibrary() {
    static const auto* library = new bcg::ImageLibrary("python3");
    (void)library;
}

bcg::Options ParseWords(const std::vector<std::string>& words, bcg::Mode mode) {
    bcg::Options options = bcg::ParseOptions(words);
    if (options.mode != mode) throw UsageError("these options do not name what to adjust");
    if (options.plugin.empty()) options.plugin = DefaultPluginPath();
    return options;
}

// bcg loads the plug-in for each run; a process that adjusts file after file keeps every
// plug-in it used loaded, so that the library is not unloaded and loaded again for each
// file, which would double the time of a full-HD photograph.
void KeepLoaded(const std::string& path) {
    static std::mutex mutex;
    static auto* loaded = new std::map<std::string, std::unique_ptr<bcg::Plugin>>;
    std::lock_guard lock(mutex);
    if (!loaded->contains(path)) loaded->emplace(path, std::make_unique<bcg::Plugin>(path, "bcg"));
}

// The tone settings a caller gives as values, which it has checked: the four parameters in the
// order of kToneParameters and, for each adjustment, the channels it is set for.
struct ToneChoice {
    std::array<std::optional<int32_t>, FilterSpace::kToneParameters.size()> params;
    FilterSpace::ChannelChoice channels;
};

// bcg INPUT OUTPUT with these file options and the tone settings given (over any the words
// name), in this process; returns bcg's warning lines. batchTask: one file of a batch (see
// Options::batchTask), where --quality and --compression apply to the outputs whose format
// takes them, as with bcg -o (the plan checked that some output does).
std::vector<std::string> AdjustFile(const std::vector<std::string>& words, const ToneChoice& tone,
                                    bool batchTask) {
    bcg::Options options = ParseWords(words, bcg::Mode::single);
    for (size_t i = 0; i < tone.params.size(); ++i)
        if (tone.params[i]) options.params[i] = tone.params[i];
    for (size_t i = 0; i < tone.channels.size(); ++i)
        if (tone.channels[i]) options.channels[i] = tone.channels[i];
    options.batchTask = batchTask;
    StartImageLibrary();
    if (const bcg::ImageFormat* format = bcg::WriterFor(options.output); batchTask && format) {
        if (format->tuning != bcg::Tuning::quality) options.quality = -1;
        if (format->tuning != bcg::Tuning::compression) options.compression = -1;
    }
    KeepLoaded(options.plugin);
    std::vector<std::string> warnings;
    CallsUnderWay::Call counted;
    counted.WithoutGil([&] { warnings = bcg::AdjustFile(options, nullptr); });
    return warnings;
}

// bcg -o DIR's outputs for its inputs, refusing collisions, outputs that exist (unless
// --overwrite, or --skip-existing passes over them) and formats bcg does not write, and the
// lines saying what the search of folders left out.
std::pair<std::vector<std::pair<std::string, std::string>>, std::vector<std::string>> PlanBatch(
    const std::vector<std::string>& words) {
    const bcg::Options options = ParseWords(words, bcg::Mode::batch);
    StartImageLibrary();
    bcg::BatchPlan batch = bcg::PlanBatch(options);
    std::vector<bcg::Job> written = batch.jobs;
    bcg::CheckBatchWrites(options, written);
    std::vector<std::string> outputs;
    for (const bcg::Job& job : batch.jobs)
        outputs.push_back(job.output);
    bcg::CheckTuning(options, outputs);
    std::vector<std::pair<std::string, std::string>> plan;
    for (const bcg::Job& job : batch.jobs) {
        if (!bcg::WriterFor(job.output) && !std::filesystem::is_directory(job.input))
            throw UsageError(job.output + ": bcg writes no such format (known: " +
                             bcg::WritableExtensions() + ")");
        plan.emplace_back(job.input, job.output);
    }
    return {std::move(plan), std::move(batch.notes)};
}

// bcg's options as (name, the long name it is short for, takes a value, takes a path, use).
std::vector<std::tuple<std::string, std::string, bool, bool, std::string>> OptionTable() {
    constexpr const char* kUses[] = {"file", "plan", "running", "mode"};
    std::vector<std::tuple<std::string, std::string, bool, bool, std::string>> table;
    for (const bcg::OptionInfo& o : bcg::OptionTable())
        table.emplace_back(o.name, o.longName, o.takesValue, o.takesPath,
                           kUses[static_cast<int>(o.use)]);
    return table;
}

std::vector<std::string> ReadableExtensions() {
    StartImageLibrary();
    std::vector<std::string> extensions;
    for (const bcg::ImageFormat* format : bcg::KnownFormats())
        if (bcg::CanRead(*format))
            for (std::string_view extension : format->extensions)
                extensions.emplace_back(extension);
    return extensions;
}

}  // namespace

PYBIND11_MODULE(_files, m) {
    m.doc() = "bcg's file pipeline (see the bcgfilter package)";
    // The plug-in's failures keep the array module's type, so that either module's are caught
    // alike. The messages are the plug-in's and bcg's text, whatever bytes they hold; the types
    // live as long as the process, past the interpreter.
    static const auto* host_error =
        new py::object(py::module_::import("bcgfilter._native").attr("HostError"));
    static const auto* usage_error =
        new py::exception<UsageError>(m, "UsageError", PyExc_ValueError);
    static const auto* output_exists =
        new py::exception<bcg::OutputExists>(m, "OutputExists", PyExc_FileExistsError);
    // A file that could not be written, with the errno of the cause (0 when unknown) as errno.
    static const auto* write_failed =
        new py::exception<bcg::WriteFailed>(m, "WriteFailed", host_error->ptr());
    m.attr("HostError") = *host_error;
    py::register_exception_translator([](std::exception_ptr thrown) {
        const auto raise = [](const py::object& type, const std::exception& e) {
            PyErr_SetObject(type.ptr(), Text(e.what()).ptr());
        };
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const bcg::OutputExists& e) {
            raise(*output_exists, e);
        } catch (const UsageError& e) {
            raise(*usage_error, e);
        } catch (const bcg::WriteFailed& e) {
            py::object error = py::reinterpret_borrow<py::object>(*write_failed)(Text(e.what()));
            error.attr("errno") = e.error;
            PyErr_SetObject(write_failed->ptr(), error.ptr());
        } catch (const bcg::HostError& e) {
            raise(*host_error, e);
        }
    });
    // A thread of the program may be in a call when the interpreter exits: bcg's pipeline stops
    // as it would on a signal.
    py::module_::import("atexit").attr("register")(
        py::cpp_function([] { CallsUnderWay::StopAndWait(bcg::StopAsIfInterrupted); }));

    // Words come as bytes (os.fsencode), as the file system has the names; params and channels
    // as the package's checked values (None where not given).
    m.def(
        "adjust_file",
        [](const std::vector<std::string>& words, const decltype(ToneChoice::params)& params,
           const FilterSpace::ChannelChoice& channels, bool batchTask) {
            py::list lines;
            for (const std::string& line : AdjustFile(words, {params, channels}, batchTask))
                lines.append(Text(line));
            return lines;
        },
        py::arg("words"), py::arg("params") = decltype(ToneChoice::params){},
        py::arg("channels") = FilterSpace::ChannelChoice{}, py::arg("batch_task") = false);
    // The plan as bytes pairs (os.fsdecode gives the names), the notes as text.
    m.def(
        "plan_batch",
        [](const std::vector<std::string>& words) {
            const auto [pairs, notes] = PlanBatch(words);
            py::list plan, lines;
            for (const auto& [input, output] : pairs)
                plan.append(py::make_tuple(py::bytes(input), py::bytes(output)));
            for (const std::string& note : notes)
                lines.append(Text(note));
            return py::make_tuple(plan, lines);
        },
        py::arg("words"));
    m.def("option_table", &OptionTable);
    m.def("readable_extensions", &ReadableExtensions);
    m.def("is_temporary_name", [](const std::string& name) { return bcg::IsTemporaryName(name); });
    m.def("remove_abandoned_temporaries", &bcg::RemoveAbandonedTemporaries, py::arg("folder"));
}
