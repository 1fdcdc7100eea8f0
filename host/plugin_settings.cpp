#include "host/plugin_settings.h"

#include <algorithm>

#include "settings/utf8.h"

namespace bcg {

namespace {

using FilterSpace::FromUtf8;
using FilterSpace::ToUtf8;

void AddProbePin(xml_node& root, std::u16string_view name) {
    xml_node& pin = root.XmlAddTag(name);
    for (const auto& [key, value] : {std::pair{u"Width", u"1"},
                                     {u"Height", u"1"},
                                     {u"Stride", u"3"},
                                     {u"Packed", u"1"},
                                     {u"Interleaved", u"1"},
                                     {u"ChannelCount", u"3"},
                                     {u"PixelSize", u"24"},
                                     {u"Data", u"0"}})
        pin.XmlAddTag(key).value = value;
    pin.XmlAddTag(u"ChannelsBitAllocation").XmlAddTag(u"Channel0").value = u"8";
}

}  // namespace

bool IsHostKey(std::string_view key) {
    const std::u16string name = FromUtf8(key);
    for (std::u16string_view host : {u"InputImage0", u"OutputImage0", u"Mask", u"Run_Local",
                                     u"Processing_Ptr", u"Processing_Size"})
        if (FilterSpace::XmlNamesMatch(name, host)) return true;
    return FilterSpace::XmlNamesMatch(name.substr(0, 6), u"Velox!");
}

bool PluginSettings::Takes(std::string_view key) const {
    const std::u16string name = FromUtf8(key);
    return std::ranges::any_of(parameters, [&](const auto& p) {
        return FilterSpace::XmlNamesMatch(FromUtf8(p.first), name);
    });
}

std::string PluginSettings::Text() const {
    std::string text;
    for (const auto& [key, value] : parameters)
        text += (text.empty() ? "" : ", ") + key + "=" + value;
    return text.empty() ? "none" : text;
}

PluginSettings ProbeSettings(const Plugin& plugin) {
    xml_node probe;
    AddProbePin(probe, u"InputImage0");
    probe.XmlAddTag(u"Run_Local").value = u"1";
    AddProbePin(probe, u"OutputImage0");
    const std::unique_ptr<xml_node> completed = plugin.CreateFilterSettings(probe, true);
    PluginSettings taken;
    for (const auto& child : completed->children) {
        const std::string key = ToUtf8(child->name);
        if (child->children.empty() && !IsHostKey(key))
            taken.parameters.emplace_back(key, ToUtf8(child->value));
    }
    taken.takesToneParameters = std::ranges::all_of(
        kParamRanges, [&](const ParamRange& r) { return taken.Takes(ToUtf8(r.key)); });
    return taken;
}

void CheckOptionsFit(const Options& options, const Plugin& plugin, const PluginSettings& taken) {
    if (taken.takesToneParameters) return;
    std::string given;
    static constexpr const char* kOptions[] = {"--brightness", "--contrast", "--gamma",
                                               "--selector"};
    for (size_t i = 0; i < options.params.size(); ++i)
        if (options.params[i]) given = kOptions[i];
    if (std::ranges::any_of(options.channels, [](auto& c) { return c.has_value(); }))
        given = "--channels";
    if (!options.preset.empty()) given = "--preset";
    if (!options.savePreset.empty()) given = "--save-preset";
    if (given.empty()) return;
    throw UsageError(given + ": " + plugin.Name() + " (" + plugin.Path() +
                     ") takes no brightness, contrast or gamma; its settings are " + taken.Text() +
                     " (set them with --set KEY=VALUE)");
}

}  // namespace bcg
