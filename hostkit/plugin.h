// The plug-in as bcg uses it: bound by PluginBinder, spoken to with settings trees. Every tree
// the plug-in returns is read strictly, so a damaged answer is reported, never read around.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/filter_params.h"
#include "host/plugin_binder.h"
#include "settings/xml_node.h"

namespace bcg {

using FilterSpace::xml_node;

class Plugin {
public:
    // Throws HostError naming the library when it cannot be loaded, lacks an entry point or
    // speaks another interface version.
    explicit Plugin(const std::string& path);

    const std::string& Path() const { return api_.Path(); }
    std::string Name() const { return api_.GetFilterName(); }
    std::string GroupName() const { return api_.GetFilterGroupName(); }
    int32_t FilterVersion() const { return api_.GetFilterVersion(); }
    int32_t ApiVersion() const { return api_.GetAPIVersion(); }
    bool CanLocalize() const { return api_.CanLocalize(); }

    // Each throws HostError with the plug-in's reason when the call fails; a null answer of
    // CreateFilterSettings without a reason comes back null (the user cancelled the dialog).
    std::unique_ptr<xml_node> SupportedFormats() const;
    std::unique_ptr<xml_node> CreateFilterSettings(const xml_node& settings, bool silent) const;
    void ExecuteFilter(const xml_node& settings) const;

private:
    static PluginBinder Bind(const std::string& path);
    std::unique_ptr<xml_node> TakeTree(intptr_t buffer, const char* call) const;
    std::string Reason(const char* call) const;

    PluginBinder api_;
};

}  // namespace bcg
