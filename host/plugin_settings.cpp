/*
 * Learns which settings a loaded plug-in accepts by letting it complete a probe tree, then holds
 * the command line's settings against that answer. ProbeSettings fills the PluginSettings that the
 * other functions read, so it comes first. CheckOptionsFit stops with a UsageError at the first
 * setting that does not fit. What passes is split in two: WithToneSettings turns tone keys into
 * numbers, and TextSettings returns the remaining settings as text.
 */
#include <bcgfilter/host/plugin_settings.h>

#include <algorithm>

#include <bcgfilter/contract/range_message.h>
#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/hostkit/pin_writer.h>
#include <bcgfilter/settings/number_text.h>
#include <bcgfilter/settings/utf8.h>

namespace keys = FilterSpace::keys;

namespace bcg {

namespace {

using FilterSpace::FromUtf8;
using FilterSpace::ToUtf8;

// A one-pixel image of three channels without pixels: enough for any filter to complete a tree.
void AddProbePin(xml_node& root, std::u16string_view name) {
    hostkit::AddPinDescription(root, name, 1, 1, 3, 3, nullptr);
}

}  // namespace

// XmlNamesMatch decides whether two names are equal, so both are brought to UTF-16 first. Only the
// keys found by the probe count; the description is not consulted.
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

// A description, when there is one, decides the keys and their order. Without one the keys found
// by the probe stand in, in the order of the completed tree.
std::vector<std::string> PluginSettings::PresetKeys() const {
    std::vector<std::string> keys;
    if (description) {
        for (const hostkit::ParameterDescription& p : description->parameters)
            keys.push_back(p.key);
    } else {
        for (const auto& parameter : parameters)
            keys.push_back(parameter.first);
    }
    return keys;
}

// A plug-in without a description is never taken for a point filter, so the answer for it is
// false.
bool PluginSettings::StreamsRows() const {
    return description && description->kind == hostkit::FilterKind::point;
}

bool PluginSettings::TakesRedFirst() const {
    return description && description->byteOrder != hostkit::ByteOrder::blueFirst;
}

// Without a description nothing is known about byte order, and the value passes through unchanged.
int32_t PluginSettings::RedFirstValue(std::string_view key, int32_t value) const {
    return description ? description->RedFirstValue(key, value) : value;
}

namespace {

// Indexed by the numeric value of ParameterType, so the order here has to follow that enum.
constexpr const char* kTypeNames[] = {"integer", "boolean", "channel set"};

std::string ParameterLine(const hostkit::ParameterDescription& p, size_t keyWidth) {
    // Pads the key so that the type names line up: with keyWidth 10, a key of 6 bytes gets 6
    // spaces and the type starts after 14 characters. The subtraction is unsigned, so a key longer
    // than keyWidth + 2 would wrap to a huge count; ParameterLines passes the longest key's size.
    std::string line = "  " + p.key + std::string(keyWidth + 2 - p.key.size(), ' ') +
                       kTypeNames[static_cast<int>(p.type)] + " " + std::to_string(p.minimum) +
                       ".." + std::to_string(p.maximum) + ", default " +
                       std::to_string(p.defaultValue);
    if (p.type == hostkit::ParameterType::integer && p.step != 1)
        line += ", step " + std::to_string(p.step);
    line += ": " + p.label;
    if (!p.description.empty()) line += " - " + p.description;
    // Each switch gets its own line, indented by keyWidth + 4 to stand under the type name.
    for (const hostkit::ChannelSwitch& s : p.switches)
        line += "\n" + std::string(keyWidth + 4, ' ') + std::to_string(s.bit) + " " + s.label;
    return line + "\n";
}

}  // namespace

std::string ParameterLines(const PluginSettings& taken) {
    std::string lines;
    if (!taken.description) return lines;
    // The first pass finds the longest key, because the padding of even the first line depends on
    // it.
    size_t width = 0;
    for (const hostkit::ParameterDescription& p : taken.description->parameters)
        width = std::max(width, p.key.size());
    for (const hostkit::ParameterDescription& p : taken.description->parameters)
        lines += ParameterLine(p, width);
    return lines;
}

// The probe holds only an input pin, the run-local flag and an output pin, so other plain values
// in the completed tree come from the plug-in. Passing true asks for a silent call, without a
// dialog.
PluginSettings ProbeSettings(const Plugin& plugin) {
    xml_node probe;
    AddProbePin(probe, keys::kInputImage0);
    probe.XmlSetChildValueByName(keys::kRunLocal, 1);
    AddProbePin(probe, keys::kOutputImage0);
    const std::unique_ptr<xml_node> completed = plugin.CreateFilterSettings(probe, true);
    PluginSettings taken;
    for (const auto& child : completed->children) {
        const std::string key = ToUtf8(child->name);
        // An element with children of its own is not a single value, and host keys are set by bcg,
        // so neither may become a parameter that --set can name.
        if (child->children.empty() && !IsHostKey(key))
            taken.parameters.emplace_back(key, ToUtf8(child->value));
    }
    taken.description = plugin.Description();
    // Has to follow the loop above, since Takes searches the parameters collected there. One
    // missing tone key is enough to make this false: a plug-in with just Gamma is not the tone
    // filter.
    taken.takesToneParameters = std::ranges::all_of(
        kToneParameters, [&](const ToneParameter& r) { return taken.Takes(ToUtf8(r.key)); });
    return taken;
}

namespace {

// Runs parallel to kToneParameters and Options::params: CheckOptionsFit uses one index for all
// three, so their order must agree.
constexpr const char* kToneOptions[] = {"--brightness", "--contrast", "--gamma", "--selector"};

std::string Key(const ToneParameter& range) {
    return ToUtf8(range.key);
}

// The tone parameter that key names, or null.
const ToneParameter* ToneKey(std::string_view key) {
    for (const ToneParameter& range : kToneParameters)
        if (FilterSpace::XmlNamesMatch(FromUtf8(key), range.key)) return &range;
    return nullptr;
}

}  // namespace

// An empty result means either an acceptable value or a key without a description. It is therefore
// no proof that the key exists; CheckOptionsFit asks Takes first.
std::optional<std::string> DescribedValueProblem(const PluginSettings& taken, std::string_view key,
                                                 std::string_view value) {
    const hostkit::ParameterDescription* p =
        taken.description ? taken.description->Find(key) : nullptr;
    if (!p) return std::nullopt;
    int32_t number = 0;
    if (FilterSpace::ParseInt32(FromUtf8(value), number) != FilterSpace::NumberParse::ok)
        return "\"" + p->key + "\" takes a whole number " + std::to_string(p->minimum) + ".." +
               std::to_string(p->maximum) + ", not \"" + std::string(value) + "\"";
    if (!p->Accepts(number))
        return FilterSpace::OutOfRangeMessage(p->key, number, p->minimum, p->maximum);
    return std::nullopt;
}

void CheckOptionsFit(const Options& options, const Plugin& plugin, const PluginSettings& taken) {
    const std::string who = plugin.Name() + " (" + plugin.Path() + ")";
    for (const auto& [key, value] : options.settings) {
        if (!taken.Takes(key))
            throw UsageError("--set " + key + ": " + who + " has no setting " + key +
                             "; its settings are " + taken.Text());
        if (const auto problem = DescribedValueProblem(taken, key, value))
            throw UsageError("--set " + key + "=" + value + ": " + *problem);
    }
    // A plug-in with the full tone set has a key for each tone option and can honour --channels,
    // so the remaining checks concern only other plug-ins.
    if (taken.takesToneParameters) return;
    for (size_t i = 0; i < options.params.size(); ++i)
        if (options.params[i] && !taken.Takes(Key(kToneParameters[i])))
            throw UsageError(std::string(kToneOptions[i]) + ": " + who + " has no setting " +
                             Key(kToneParameters[i]) + "; its settings are " + taken.Text() +
                             " (set them with --set KEY=VALUE)");
    // Channel choices need the whole tone set, not just one key of it. For a plug-in that has only
    // Gamma, --gamma passes the loop above, while --channels is refused here.
    if (std::ranges::none_of(options.channels, [](auto& c) { return c.has_value(); })) return;
    throw UsageError("--channels: " + who +
                     " takes no brightness, contrast and gamma together; its settings are " +
                     taken.Text() + " (set them with --set KEY=VALUE)");
}

std::vector<std::pair<std::string, std::string>> TextSettings(const Options& options,
                                                              const PluginSettings& taken) {
    std::vector<std::pair<std::string, std::string>> text;
    // Tone options come before the --set pairs and duplicates stay: if --gamma and --set both name
    // Gamma, the list holds both, the --set one later.
    if (!taken.takesToneParameters) {
        for (size_t i = 0; i < options.params.size(); ++i)
            if (options.params[i])
                text.emplace_back(Key(kToneParameters[i]), std::to_string(*options.params[i]));
    }
    // For the tone filter, --set pairs with tone keys are left out because WithToneSettings
    // carries them as numbers; its other keys still go as text.
    for (const auto& setting : options.settings)
        if (!taken.takesToneParameters || !ToneKey(setting.first)) text.push_back(setting);
    return text;
}

// Works on its own copy of params, so --set overrides whatever value the caller passed in, and
// tone keys not named keep theirs. Other keys are skipped without complaint, as they belong to
// TextSettings.
ToneParams WithToneSettings(const Options& options, ToneParams params) {
    for (const auto& [key, value] : options.settings) {
        const ToneParameter* range = ToneKey(key);
        if (!range) continue;
        int32_t number = 0;
        if (auto problem = RangeProblem(value, range->min, range->max, number))
            throw UsageError("--set " + key + ": " + *problem);
        params.*range->field = number;
    }
    return params;
}

}  // namespace bcg
