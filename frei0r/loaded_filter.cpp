#include "loaded_filter.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include <bcgfilter/hostkit/plugin_search.h>
#include <bcgfilter/util/library_file.h>

namespace bcgfrei0r {

namespace {

// The folder of the library this code is linked into: the frei0r module.
std::filesystem::path ModuleFolder() {
    return FilterSpace::LibraryFile(reinterpret_cast<const void*>(&ModuleFolder)).parent_path();
}

std::string PluginPath(const ModuleIdentity& module) {
    const std::filesystem::path plugin(module.plugin);
    if (plugin.is_absolute()) return plugin.string();
    return (ModuleFolder() / plugin).lexically_normal().string();
}

std::unique_ptr<hostkit::Plugin> LoadPlugin(const ModuleIdentity& module) {
    try {
        return std::make_unique<hostkit::Plugin>(PluginPath(module), "the frei0r filter");
    } catch (const hostkit::HostError& e) {
        Report(module.name, std::string(e.what()) + "; frames pass unchanged");
        return nullptr;
    }
}

// What every instance and call of the module shares. When the module goes, a plug-in that no
// f0r_deinit let go goes with it.
struct ModuleState {
    std::mutex mutex;
    std::shared_ptr<const LoadedFilter> filter;
    int inits = 0;
    std::mutex reportMutex;  // of its own: loading the filter may report
    std::set<std::string> reported;
};

ModuleState& State() {
    static ModuleState state;
    return state;
}

// Why the plug-in cannot filter frei0r's frames in place, or "".
std::string Unsuitable(const hostkit::FilterDescription& description) {
    if (description.kind != hostkit::FilterKind::point)
        return "it is not a point filter, which frames need";
    if (!description.TakesChannelCount(4)) return "it does not take pixels of 4 channels";
    return {};
}

}  // namespace

LoadedFilter::LoadedFilter(const ModuleIdentity& module)
    : name_(module.name), plugin_(LoadPlugin(module)) {
    if (!plugin_) {
        explanation_ = "bcgfilter plug-in " + std::string(module.plugin) + ", not installed";
        return;
    }
    const std::optional<hostkit::FilterDescription>& description = plugin_->Description();
    if (!description) {
        // Without a description its colour order is the interface's, blue first.
        mapping_.exchangeRedAndBlue = true;
        Report(name_, plugin_->Path() + " describes no parameters; frames get its defaults");
    } else if (const std::string why = Unsuitable(*description); !why.empty()) {
        Report(name_, plugin_->Path() + ": " + why + "; frames pass unchanged");
        explanation_ = plugin_->Name() + " (bcgfilter plug-in " + plugin_->Path() +
                       "), which cannot filter frames";
        plugin_.reset();
        return;
    } else {
        mapping_ = MappingOf(*description);
    }
    explanation_ = plugin_->Name() + " (bcgfilter plug-in " + plugin_->Path() + ")";
    version_ = plugin_->FilterVersion();
}

std::shared_ptr<const LoadedFilter> SharedFilter(const ModuleIdentity& module) {
    ModuleState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.filter) state.filter = std::make_shared<const LoadedFilter>(module);
    return state.filter;
}

void CountInit(const ModuleIdentity& module) {
    SharedFilter(module);
    ModuleState& state = State();
    std::lock_guard lock(state.mutex);
    ++state.inits;
}

void CountDeinit() {
    ModuleState& state = State();
    std::shared_ptr<const LoadedFilter> last;  // unloaded after the lock is left
    std::lock_guard lock(state.mutex);
    if (state.inits > 0 && --state.inits == 0) last = std::move(state.filter);
}

void Report(const std::string& name, const std::string& line) {
    ModuleState& state = State();
    {
        std::lock_guard lock(state.reportMutex);
        if (!state.reported.insert(line).second) return;
    }
    std::fprintf(stderr, "frei0r %s: %s\n", name.c_str(), line.c_str());
}

}  // namespace bcgfrei0r
