// bcg: runs the bcgfilter plug-in on image files.
#include <cstdio>
#include <exception>

#include <bcgfilter/host/abort_signal.h>
#include <bcgfilter/host/cli_options.h>
#include <bcgfilter/host/host_modes.h>
#include <bcgfilter/host/vips_image.h>

using namespace bcg;

namespace {

int Dispatch(const Options& options) {
    switch (options.mode) {
        case Mode::usage:
            return RunUsage(options);
        case Mode::help:
            return RunHelp(options);
        case Mode::version:
            return RunVersion(options);
        case Mode::info:
            return RunInfo(options);
        case Mode::single:
            return RunSingle(options);
        case Mode::batch:
            return RunBatch(options);
        case Mode::demo:
            return RunDemo(options);
    }
    // Reached only when mode holds a value without a case, as each case returns.
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    InstallAbortHandlers();
    try {
        // Lives until the try block is left, so it outlasts the whole run of the mode; when an
        // exception is thrown, it is destroyed before the handler prints.
        const ImageLibrary images(argv[0]);
        return Dispatch(ParseOptions(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const UsageError& e) {
        // A usage error keeps its own exit code, whether or not the run was interrupted.
        std::fprintf(stderr, "bcg: %s\n", e.what());
        return kExitUsage;
    } catch (const HostError& e) {
        std::fprintf(stderr, "bcg: %s\n", e.what());
        // An interruption can surface as an ordinary error, so the exit code is chosen by asking
        // Interrupted(), not by the exception's type.
        return Interrupted() ? kExitInterrupted : kExitFailure;
    } catch (const std::exception& e) {  // the file system or memory failed under bcg
        std::fprintf(stderr, "bcg: %s\n", e.what());
        return Interrupted() ? kExitInterrupted : kExitFailure;
    }
}
