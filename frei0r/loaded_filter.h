// The plug-in of one frei0r module, loaded once and shared by every instance.
//
// f0r_init loads it (the first call; later ones count), the last f0r_deinit lets it go; each
// instance holds it, so a host that ends the module before its instances does no harm, and a
// host that skips f0r_init gets it on the first call that needs it. It never changes once
// loaded, so instances on any threads share it without locks.
#pragma once

#include <memory>
#include <string>

#include <bcgfilter/frei0r/frei0r_module.h>
#include <bcgfilter/hostkit/plugin.h>
#include "parameter_map.h"

namespace bcgfrei0r {

class LoadedFilter {
public:
    explicit LoadedFilter(const ModuleIdentity& module);

    // Null when the plug-in could not be loaded or cannot filter frames; then there are no
    // parameters.
    const hostkit::Plugin* Plugin() const { return plugin_.get(); }
    const ParameterList& Parameters() const { return mapping_.parameters; }
    bool ExchangeRedAndBlue() const { return mapping_.exchangeRedAndBlue; }
    const std::string& Name() const { return name_; }
    const std::string& Explanation() const { return explanation_; }
    int FilterVersion() const { return version_; }

private:
    std::string name_;
    std::unique_ptr<hostkit::Plugin> plugin_;
    FrameMapping mapping_;
    std::string explanation_;
    int version_ = 0;
};

// The module's filter, loaded if it is not.
std::shared_ptr<const LoadedFilter> SharedFilter(const ModuleIdentity& module);
// f0r_init and f0r_deinit.
void CountInit(const ModuleIdentity& module);
void CountDeinit();

// Writes "frei0r <name>: <line>" to standard error, the host's log, once per process for each
// line, so that a failure repeated on every frame is said once.
void Report(const std::string& name, const std::string& line);

}  // namespace bcgfrei0r
