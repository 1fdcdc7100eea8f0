#include <bcgfilter/host/host_modes.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/host/abort_signal.h>
#include <bcgfilter/host/batch_plan.h>
#include <bcgfilter/host/file_target.h>
#include <bcgfilter/host/image_formats.h>
#include <bcgfilter/host/output_file.h>
#include <bcgfilter/host/plugin_settings.h>
#include <bcgfilter/host/progress_bar.h>
#include <bcgfilter/host/run_files.h>
#include <bcgfilter/util/cpu_features.h>
#include <bcgfilter/util/processor_count.h>
#include "filter_run.h"
#include "image_io.h"
#include "install_paths.h"
#include "metadata.h"
#include "preset_file.h"
#include "text_metadata.h"

namespace keys = FilterSpace::keys;
using FilterSpace::ProcessorCount;

namespace bcg {

namespace {

// How a run was set up: what every image of it shares.
struct RunSetup {
    // Both are borrowed, so the plug-in and the options must outlive the context and every picture
    // adjusted with it.
    const Plugin& plugin;
    const Options& options;
    // The final values: defaults or preset, then command line, then what WithToneSettings makes of
    // them for a plug-in with tone parameters.
    ToneParams params;
    ProgressBar* bar = nullptr;  // per-phase progress of single images, or none
    // Decides between strips and whole images, and whether grey-channel warnings make sense.
    PluginSettings taken = {};
    std::vector<std::pair<std::string, std::string>> textSettings = {};  // see TextSettings
};

std::unique_ptr<Plugin> LoadPlugin(const Options& options) {
    const std::string path = options.plugin.empty() ? DefaultPluginPath().string() : options.plugin;
    return std::make_unique<Plugin>(path, "bcg");
}

// A preset replaces the defaults as a whole instead of being merged with them; the values named on
// the command line are applied last and so win over either.
ToneParams RunParams(const Options& options, const ToneParams& defaults) {
    const ToneParams base = options.preset.empty() ? defaults : ReadPreset(options.preset);
    return ApplyOptions(options, base);
}

// What the plug-in takes, refusing the options it does not, and the run's parameters.
RunSetup SetUpRun(const Plugin& plugin, const Options& options, const ToneParams& defaults,
                  ProgressBar* bar) {
    PluginSettings taken = ProbeSettings(plugin);
    const bool tone = taken.takesToneParameters;
    const ToneParams params = tone ? RunParams(options, defaults) : ApplyOptions(options, defaults);
    CheckOptionsFit(options, plugin, taken);
    const ToneParams all = tone ? WithToneSettings(options, params) : params;
    auto text = TextSettings(options, taken);
    // Another filter's preset is text settings that --set may override.
    if (!tone && !options.preset.empty()) {
        auto preset = ReadPresetSettings(options.preset, taken.PresetKeys());
        for (const auto& [key, value] : preset)
            if (const auto problem = DescribedValueProblem(taken, key, value))
                throw HostError(options.preset + ": " + *problem);
        text.insert(text.begin(), preset.begin(), preset.end());
    }
    return RunSetup{plugin, options, all, bar, std::move(taken), std::move(text)};
}

// The run was stopped by Ctrl-C before output was complete.
struct Stopped : HostError {
    using HostError::HostError;
};

// Called between the long steps, since a signal does not unwind the work by itself. The exception
// takes the same way out as any failure, so locals are released as usual.
void StopIfInterrupted(const std::string& output) {
    if (Interrupted()) throw Stopped("stopped by a signal; " + output + " not written");
}

void ShowPhase(const RunSetup& run, const std::string& label, const char* phase,
               const PhaseCounter& counter) {
    if (run.bar) run.bar->Show(label + ": " + phase, counter.done, counter.total);
}

// Writes image into file, reporting a failure to read the input as the input's damage.
void Write(const RunSetup& run, const Job& job, PendingFile& file, VipsImage* image,
           ReadFailure& failure, const std::string& label, const char* phase) {
    PhaseCounter counter;
    ShowPhase(run, label, phase, counter);
    const WriteSettings settings{run.options.quality, run.options.compression};
    try {
        SaveImage(file, image, settings, counter);
    } catch (const HostError&) {
        StopIfInterrupted(file.Path());
        std::lock_guard lock(failure.mutex);
        if (failure.reason.empty()) throw;
        throw HostError(job.input + ": damaged image: " + failure.reason);
    }
    StopIfInterrupted(file.Path());
}

// An alpha channel into a format that keeps none is laid on --background, or refused.
void CheckAlphaFits(const Options& options, VipsImage* image, const std::string& path) {
    // Runs as soon as the input is open, before any pixels are adjusted. A picture without alpha,
    // a format that keeps it or a given background each suffices to pass.
    const ImageFormat* format = WriterFor(path);
    if (!format || format->alpha || !vips_image_hasalpha(image) || options.background) return;
    throw HostError(path + ": " + std::string(format->name) +
                    " keeps no alpha channel; give --background R,G,B to lay the picture on a "
                    "colour, or write PNG, TIFF or WebP");
}

// image ready for the file at path: laid on the background where the format keeps no alpha,
// with the metadata the format holds. Adds the warning lines about what was left out.
ImageRef ForFile(const RunSetup& run, const SourceImage& source, VipsImage* image,
                 const std::string& path, std::vector<std::string>& warnings) {
    const ImageFormat& format = *WriterFor(path);
    ImageRef out = FlattenUnlessKept(image, format, run.options.background);
    const MetadataRules rules{run.options.strip,
                              vips_image_get_orientation(source.image.get()) > 1};
    for (std::string& line : FitMetadata(out.get(), path, format, rules))
        warnings.push_back(std::move(line));
    for (std::string& line : FitText(out.get(), path, format, run.options.strip))
        warnings.push_back(std::move(line));
    return out;
}

// The grey image's lines of GreyChannelWarnings, for a plug-in that takes the tone parameters.
std::vector<std::string> GreyImageWarnings(const RunSetup& run, const SourceImage& source) {
    if (!run.taken.takesToneParameters || source.image->Bands > 2) return {};
    std::vector<std::string> lines;
    for (const std::string& line : GreyChannelWarnings(run.params))
        lines.push_back(source.path + ": " + line);
    return lines;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// A folder where an image file is expected, refused with what to give instead.
void RefuseFolders(const Options& options, const Job& job) {
    if (IsFolder(job.input))
        throw HostError(job.input + ": is a folder, not an image file (" +
                        (options.mode == Mode::batch
                             ? "give -r to adjust the images in it and its subfolders)"
                             : "bcg -r -o DIR " + job.input + " adjusts the images in it)"));
    if (options.mode != Mode::batch && IsFolder(job.output))
        throw UsageError(job.output + ": is a folder; to write " + job.input +
                         "'s result into it, give it with -o: bcg -o " + job.output + " " +
                         job.input);
}

// The files a job writes, each a temporary file until the job has succeeded.
struct JobFiles {
    std::unique_ptr<PendingFile> output, compare, preset;
};

JobFiles MakeFiles(const Options& options, const Job& job) {
    RefuseFolders(options, job);
    for (const std::string& target : {job.output, job.compare})
        if (!target.empty()) CheckWritable(target);
    const Existing other = options.overwrite ? Existing::replace : Existing::refuse;
    const bool inPlace = FileIdentity(job.input) == FileIdentity(job.output);
    const Existing output = inPlace                                   ? Existing::replace
                            : options.batchTask && !options.overwrite ? Existing::keepIfSame
                                                                      : other;
    JobFiles files;
    files.output = std::make_unique<PendingFile>(job.output, output);
    if (!job.compare.empty()) files.compare = std::make_unique<PendingFile>(job.compare, other);
    if (!job.savePreset.empty())
        files.preset = std::make_unique<PendingFile>(job.savePreset, other);
    return files;
}

// What a job read, to judge once every image made from it is released and its decoders have
// given their last warnings.
struct JobReads {
    std::shared_ptr<FileWarnings> input;
    std::shared_ptr<FileWarnings> mask = std::make_shared<FileWarnings>();
};

// Decodes, adjusts and encodes one image into files; returns the warning lines so far.
std::vector<std::string> WriteImages(const RunSetup& run, const Job& job, JobFiles& files,
                                     JobReads& reads, const std::string& label) {
    const Options& options = run.options;
    const ReadRules rules{options.allow8bit, options.firstFrame, options.allowDamaged};
    const SourceImage source = OpenImage(job.input, rules);
    reads.input = source.warnings;
    for (const std::string& target : {job.output, job.compare})
        if (!target.empty()) CheckAlphaFits(options, source.image.get(), target);
    std::vector<std::string> warnings;
    if (!source.warning.empty()) warnings.push_back(source.warning);
    if (!options.strip && source.format->name == "TIFF")
        if (std::string lost = TiffExifWarning(job.input); !lost.empty())
            warnings.push_back(std::move(lost));
    if (!options.strip && source.format->name == "JPEG")
        if (std::string lost = JpegCommentWarning(job.input); !lost.empty())
            warnings.push_back(std::move(lost));
    for (std::string& line : GreyImageWarnings(run, source))
        warnings.push_back(std::move(line));
    Mask mask;
    if (!options.mask.empty())
        mask = LoadMask(options.mask, source.width, source.height, rules, reads.mask,
                        options.maskThreshold);
    // The dialog previews the whole image and the comparison reads it a second time; a plug-in
    // that reads around the pixel it writes gets the whole image.
    const bool pointFilter = run.taken.StreamsRows();
    const bool inMemory = options.dialog || !job.compare.empty() || !pointFilter;
    PhaseCounter reading;
    ShowPhase(run, label, "reading", reading);
    // Strips of a plug-in that wants blue first are reordered one by one as they are adjusted.
    const bool blueFirst = options.dialog || (inMemory && !run.taken.TakesRedFirst());
    const PluginPixels input = ToPluginLayout(source, inMemory, blueFirst, reading);
    StopIfInterrupted(job.output);
    const RunRequest request{run.params,
                             options.dialog,
                             mask.bits.empty() ? nullptr : &mask.bits,
                             input.redFirst,
                             run.taken.takesToneParameters,
                             &run.textSettings,
                             &run.taken};
    const std::vector<uint8_t>* blend = mask.values.empty() ? nullptr : &mask.values;
    const std::unique_ptr<xml_node> settings =
        CompleteSettings(run.plugin, input.pixels.get(), request);
    StopIfInterrupted(job.output);
    ReadFailure failure;
    failure.warningsOwner = &job;
    const ImageRef adjusted =
        pointFilter ? FilteredImage(run.plugin, *settings, input.pixels.get(), request.mask, blend,
                                    failure, input.redFirst && !run.taken.TakesRedFirst())
                    : FilteredWholeImage(run.plugin, *settings, input.pixels.get(), blend);
    const ImageRef output = FileLayout(input, adjusted.get());
    const char* phase = inMemory ? "adjusting and writing" : "reading, adjusting and writing";
    Write(run, job, *files.output, ForFile(run, source, output.get(), job.output, warnings).get(),
          failure, label, phase);
    if (files.compare) {
        const ImageRef before = FileLayout(input, input.pixels.get());
        const ImageRef picture = SideBySide(before.get(), output.get());
        Write(run, job, *files.compare,
              ForFile(run, source, picture.get(), job.compare, warnings).get(), failure, label,
              "writing the comparison");
    }
    if (files.preset)
        WriteBytes(*files.preset,
                   PresetText(*SettingsAsChosen(*settings, request), run.taken.PresetKeys()));
    return warnings;
}

// Adjusts one image and writes its files; returns the warnings to print, throws HostError.
// Nothing is put in place before the decoders of the input and the mask are closed: a warning
// any of them gives, however late, refuses the image unless damage is allowed.
std::vector<std::string> AdjustOrFail(const RunSetup& run, const Job& job,
                                      const std::string& label) {
    const Options& options = run.options;
    JobFiles files = MakeFiles(options, job);
    JobReads reads;
    std::vector<std::string> warnings = WriteImages(run, job, files, reads, label);
    const ReadRules rules{options.allow8bit, options.firstFrame, options.allowDamaged};
    for (std::string& line : RefuseDamage(job.input, *reads.input, rules, "written"))
        warnings.push_back(std::move(line));
    for (std::string& line : RefuseDamage(options.mask, *reads.mask, rules, "used"))
        warnings.push_back(std::move(line));
    StopIfInterrupted(job.output);
    for (PendingFile* file : {files.output.get(), files.compare.get(), files.preset.get()})
        if (file)
            for (std::string& line : file->Commit())
                warnings.push_back(std::move(line));
    return warnings;
}

// The same, with the warning lines ready to print: those libvips gave outside any file's
// decoder among them. When Ctrl-C made a step fail, the failure is reported as the stop.
std::vector<std::string> Adjust(const RunSetup& run, const Job& job, const std::string& label) {
    try {
        OwnWarnings(&job);
        std::vector<std::string> warnings = AdjustOrFail(run, job, label);
        for (const std::string& warning : TakeVipsWarnings(&job))
            warnings.push_back(job.input + ": " + warning);
        std::vector<std::string> lines;
        for (const std::string& warning : warnings)
            if (std::ranges::find(lines, "bcg: " + warning) == lines.end())
                lines.push_back("bcg: " + warning);
        return lines;
    } catch (const Stopped&) {
        throw;
    } catch (const HostError&) {
        StopIfInterrupted(job.output);
        throw;
    }
}

// The folders of paths, each once.
std::vector<std::string> FoldersOf(const std::vector<std::string>& paths) {
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        const std::string folder = std::filesystem::path(path).parent_path().string();
        if (!path.empty() && std::ranges::find(folders, folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

// What one file of a batch printed, kept until the files before it have printed theirs.
struct FileReport {
    // Stays false for a file that no worker took, which is how Run recognises the end of a stopped
    // batch.
    bool finished = false;
    bool failed = false;
    std::vector<std::string> lines;
};

// Runs the batch's jobs on `workers` threads and prints their reports in input order.
class BatchRunner {
public:
    BatchRunner(const RunSetup& run, const std::vector<Job>& jobs, ProgressBar& bar)
        : run_(run), jobs_(jobs), reports_(jobs.size()), bar_(bar) {}

    // Returns the number of failed files.
    size_t Run(int workers) {
        // Leaving Run destroys these threads, which joins them, so no worker outlives the call
        // even when the loop below ends early.
        std::vector<std::jthread> threads;
        for (int i = 0; i < workers; ++i)
            threads.emplace_back([this] { Work(); });
        size_t failed = 0;
        for (size_t i = 0; i < jobs_.size(); ++i) {
            std::unique_lock lock(mutex_);
            // Waits for file i to finish, or for certainty that it will never start. If the batch
            // closes with started_ at 3, files 0 to 2 are still awaited and printed, and file 3
            // ends the loop.
            finishedOne_.wait(lock,
                              [&] { return reports_[i].finished || (closed_ && i >= started_); });
            if (!reports_[i].finished) break;  // stopped by a signal before this file began
            failed += reports_[i].failed ? 1 : 0;
            for (const std::string& line : reports_[i].lines)
                bar_.Print(line);
            // The atomic store lets a concurrent atomic reader of the counter see either the old
            // or the new number. After file index 0 it reads 1.
            std::atomic_ref<int32_t>(printed_.done).store(static_cast<int32_t>(i + 1));
        }
        return failed;
    }

    const PhaseCounter& Printed() const { return printed_; }

private:
    void Work() {
        for (;;) {
            size_t index = 0;
            {
                std::lock_guard lock(mutex_);
                if (Interrupted() || !stopCause_.empty() || started_ == jobs_.size()) {
                    closed_ = true;  // no further file starts
                    finishedOne_.notify_all();
                    return;
                }
                index = started_++;
            }
            FileReport report = Process(index);
            std::lock_guard lock(mutex_);
            reports_[index] = std::move(report);
            finishedOne_.notify_all();
        }
    }

    FileReport Process(size_t index) const {
        const Job& job = jobs_[index];
        FileReport report{true, false, {}};
        try {
            report.lines = Adjust(run_, job, job.input);
            if (!run_.options.quiet)
                report.lines.push_back("[" + std::to_string(index + 1) + "/" +
                                       std::to_string(jobs_.size()) + "] " + job.input + " -> " +
                                       job.output);
        } catch (const WriteFailed& e) {
            report.failed = true;
            report.lines.push_back(std::string("bcg: ") + e.what());
            if (FailsEveryFile(e.error)) StopFor(job.output, e.error);
        } catch (const std::exception& e) {  // HostError, or memory ran out for this image
            report.failed = true;
            report.lines.push_back(std::string("bcg: ") + e.what());
        }
        return report;
    }

    // Causes that fail every further file written into the same place.
    static bool FailsEveryFile(int error) {
        return error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES ||
               error == EPERM;
    }

    // No further file starts; the files under way finish.
    void StopFor(const std::string& output, int error) const {
        std::lock_guard lock(mutex_);
        if (!stopCause_.empty()) return;
        const std::string folder = std::filesystem::path(output).parent_path().string();
        stopCause_ = (folder.empty() ? "." : folder) + ": " + WriteFailureCause(error);
    }

public:
    // Why the batch stopped before its last file, or empty.
    const std::string& StopCause() const { return stopCause_; }
    size_t Started() const { return started_; }

private:
    const RunSetup& run_;
    const std::vector<Job>& jobs_;
    std::vector<FileReport> reports_;
    ProgressBar& bar_;
    mutable std::mutex mutex_;
    std::condition_variable finishedOne_;
    size_t started_ = 0;
    bool closed_ = false;
    mutable std::string stopCause_;
    PhaseCounter printed_;
};

ProgressBar MakeBar(const Options& options) {
    return ProgressBar(stderr, !options.quiet && isatty(STDERR_FILENO));
}

// Missing parent folders are created too, and a folder that exists already is no error.
void CreateFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw HostError(folder + ": cannot create the output folder: " + ec.message());
}

// Removes the abandoned temporary files of each folder the first time this process writes
// there: a process that adjusts file after file into one folder reads it once.
void SweepOnce(const std::vector<std::string>& folders) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    for (const std::string& folder : folders) {
        {
            std::lock_guard lock(mutex);
            if (!swept.insert(FileIdentity(folder.empty() ? "." : folder)).second) continue;
        }
        RemoveAbandonedTemporaries(folder);
    }
}

// How bcg hands the plug-in its images, as --info says it.
const char* ImagesLine(const PluginSettings& taken) {
    if (taken.StreamsRows()) return "in strips of rows, as they are decoded (a point filter)";
    if (!taken.description) return "whole, in memory (it does not say that it is a point filter)";
    if (taken.description->kind == hostkit::FilterKind::neighbourhood)
        return "whole, in memory (it reads around each pixel)";
    return "whole, in memory (it reads the whole image)";
}

}  // namespace

// --quality and --compression must change at least one file written.
void CheckTuning(const Options& options, const std::vector<std::string>& outputs) {
    // A path without a known writer counts as not using the tuning. With outputs a.jpg and b.png
    // both options are accepted; with b.png alone --quality is refused.
    const auto used = [&](Tuning tuning) {
        return std::ranges::any_of(outputs, [&](const std::string& path) {
            const ImageFormat* format = WriterFor(path);
            return format && format->tuning == tuning;
        });
    };
    // Unset is -1, so an explicit 0 counts as given.
    if (options.quality >= 0 && !used(Tuning::quality))
        throw UsageError(
            "--quality: no output is JPEG, WebP, HEIF, AVIF or JPEG XL (PNG takes "
            "--compression)");
    if (options.compression >= 0 && !used(Tuning::compression))
        throw UsageError("--compression: no output is PNG (lossy formats take --quality)");
}

// The manual is printed before the plug-in is loaded, so help works without one: the failure
// becomes the last line and the status stays 0.
int RunHelp(const Options& options) {
    std::fputs(HelpText().c_str(), stdout);
    try {
        const std::unique_ptr<Plugin> plugin = LoadPlugin(options);
        std::printf("\nPlug-in: %s, version %d (%s)\n  settings: %s\n", plugin->Name().c_str(),
                    static_cast<int>(plugin->FilterVersion()), plugin->Path().c_str(),
                    ProbeSettings(*plugin).Text().c_str());
    } catch (const HostError& e) {
        std::printf("\nPlug-in: %s\n", e.what());
    }
    return 0;
}

int RunVersion(const Options& options) {
    // Printed before loading, so these two versions appear even if the plug-in cannot be loaded
    // and the exception leaves this function.
    std::printf("bcg %s\nlibvips %s\n", BCG_VERSION, vips_version_string());
    const std::unique_ptr<Plugin> plugin = LoadPlugin(options);
    std::printf("plug-in %s: filter version %d, interface version %d\n", plugin->Path().c_str(),
                static_cast<int>(plugin->FilterVersion()), static_cast<int>(plugin->ApiVersion()));
    // The plug-in runs in this process, so it takes the pass chosen here.
    std::printf("pixel pass: %s\n",
                std::string(FilterSpace::SimdLevelName(FilterSpace::ProcessSimdLevel())).c_str());
    return 0;
}

int RunInfo(const Options& options) {
    const std::unique_ptr<Plugin> plugin = LoadPlugin(options);
    const std::unique_ptr<xml_node> formats = plugin->SupportedFormats();
    formats->name = keys::kSupportedFormats;
    std::printf("Plug-in:        %s\n", plugin->Path().c_str());
    std::printf("Name:           %s\n", plugin->Name().c_str());
    std::printf("Group:          %s\n", plugin->GroupName().c_str());
    std::printf("Filter version: %d\n", static_cast<int>(plugin->FilterVersion()));
    std::printf("API version:    %d\n", static_cast<int>(plugin->ApiVersion()));
    std::printf("Can localize:   %s\n", plugin->CanLocalize() ? "yes" : "no");
    const PluginSettings taken = ProbeSettings(*plugin);
    std::printf("Settings:       %s\n", taken.Text().c_str());
    if (const std::string lines = ParameterLines(taken); !lines.empty())
        std::printf("Parameters:\n%s", lines.c_str());
    std::printf("Images:         %s\n", ImagesLine(taken));
    std::printf("Supported formats:\n%s", XmlText(*formats).c_str());
    std::printf("Image files (libvips %s):\n%s", vips_version_string(), FormatTable().c_str());
    return 0;
}

std::vector<std::string> AdjustFile(const Options& options, ProgressBar* bar) {
    CheckTuning(options, {options.output});
    const Job job{options.inputs[0], options.output, options.compare, options.savePreset};
    RefuseFolders(options, job);
    std::vector<ReadFile> reads = SharedReads(options);
    reads.insert(reads.begin(), {options.inputs[0], "the input"});
    CheckWrites(reads,
                {{options.output, "the output", options.inputs[0]},
                 {options.compare, "--compare", ""},
                 {options.savePreset, "--save-preset", ""}},
                options.overwrite || options.batchTask);
    if (!options.batchTask)
        SweepOnce(FoldersOf({options.output, options.compare, options.savePreset}));
    const std::unique_ptr<Plugin> plugin = LoadPlugin(options);
    const int threads = options.threads ? options.threads : ProcessorCount();
    ImageLibrary::SetThreads(threads);
    const RunSetup run = SetUpRun(*plugin, options, ToneParams{}, bar);
    return Adjust(run, job, std::filesystem::path(job.input).filename().string());
}

int RunSingle(const Options& options) {
    ProgressBar bar = MakeBar(options);
    const std::vector<std::string> warnings = AdjustFile(options, &bar);
    // The bar ends before the warnings are printed, as both go to standard error.
    bar.Finish(false);
    for (const std::string& line : warnings)
        std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
}

int RunUsage(const Options&) {
    std::fputs(("bcg: no INPUT files given\n" + UsageText()).c_str(), stderr);
    return kExitUsage;
}

namespace {

// The output folders of the jobs, made where missing and checked once each, so that a folder
// bcg cannot write into stops the batch with one line instead of one line for every file.
void PrepareFolders(const std::vector<std::string>& outputs) {
    for (const std::string& folder : FoldersOf(outputs)) {
        if (folder.empty()) continue;
        CreateFolder(folder);
        if (access(folder.c_str(), W_OK) != 0)
            throw HostError(folder + ": cannot write into the folder: " + WriteFailureCause(errno) +
                            "; nothing was adjusted");
    }
}

}  // namespace

int RunBatch(const Options& options) {
    BatchPlan plan = PlanBatch(options);
    for (const std::string& note : plan.notes)
        std::fprintf(stderr, "bcg: %s\n", note.c_str());
    std::vector<Job>& jobs = plan.jobs;
    if (jobs.empty()) throw UsageError("no image files found in " + options.inputs[0]);
    const size_t planned = jobs.size();
    CheckBatchWrites(options, jobs);
    const size_t skipped = planned - jobs.size();
    std::vector<std::string> outputs;
    for (const Job& job : jobs)
        outputs.push_back(job.output);
    if (!options.format.empty() && !WriterFor("x." + options.format))
        throw UsageError("--format " + options.format +
                         ": bcg writes no such format (known: " + WritableExtensions() + ")");
    CheckTuning(options, outputs);
    const std::unique_ptr<Plugin> plugin = LoadPlugin(options);
    const RunSetup run = SetUpRun(*plugin, options, ToneParams{}, nullptr);
    PrepareFolders(outputs);
    for (const std::string& folder : FoldersOf(outputs))
        RemoveAbandonedTemporaries(folder);
    const int processors = ProcessorCount();
    const int workers =
        options.jobs ? options.jobs
                     : static_cast<int>(std::clamp<size_t>(
                           jobs.size(), 1, static_cast<size_t>(std::min(processors, kMaxJobs))));
    const int threads = options.threads ? options.threads : std::max(1, processors / workers);
    ImageLibrary::SetThreads(threads);
    ProgressBar bar = MakeBar(options);
    BatchRunner runner(run, jobs, bar);
    const PhaseCounter& printed = runner.Printed();
    const int32_t count = static_cast<int32_t>(jobs.size());
    bar.Show("files", printed.done, count);
    const size_t failed = runner.Run(workers);
    bar.Finish(false);
    if (Interrupted()) return kExitInterrupted;
    const size_t notStarted = jobs.size() - runner.Started();
    if (!runner.StopCause().empty())
        std::fprintf(stderr,
                     "bcg: stopped: %s; %zu images not started (the files written are "
                     "complete: make room, then run again with --skip-existing)\n",
                     runner.StopCause().c_str(), notStarted);
    if (!options.quiet || failed) {
        const std::string passedOver =
            skipped ? ", " + std::to_string(skipped) + " passed over (--skip-existing)" : "";
        std::fprintf(stderr, "bcg: %zu of %zu images adjusted, %zu failed%s\n",
                     runner.Started() - failed, planned, failed, passedOver.c_str());
    }
    return failed || notStarted ? kExitFailure : 0;
}

int RunDemo(const Options& options) {
    const std::optional<std::filesystem::path> folder = DemoFolder();
    if (!folder) {
        std::fputs(UsageText().c_str(), stderr);
        return kExitUsage;
    }
    const std::unique_ptr<Plugin> plugin = LoadPlugin(options);
    CreateFolder(folder->string());
    const Job job{SamplePath().string(), (*folder / "coffee-bcg.png").string(),
                  (*folder / "coffee-compare.png").string(), options.savePreset};
    const int threads = options.threads ? options.threads : ProcessorCount();
    ImageLibrary::SetThreads(threads);
    ProgressBar bar = MakeBar(options);
    // The demonstration's own folder: each run replaces the files of the one before.
    Options replacing = options;
    replacing.overwrite = true;
    const RunSetup run = SetUpRun(*plugin, replacing, ToneParams{10, 25, 10, 511}, &bar);
    Adjust(run, job, "coffee.png");
    bar.Finish(false);
    std::printf("bcg: adjusted the sample photograph %s\n", job.input.c_str());
    std::printf("bcg: result written to %s\n", job.output.c_str());
    std::printf("bcg: comparison (before | after) written to %s\n", job.compare.c_str());
    return 0;
}

}  // namespace bcg
