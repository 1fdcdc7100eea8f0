/*
 * Turns chosen settings into XML text and reads them back from such files. Both ways of reading go
 * through ParseSettingsFile, which rejects text that is not XML before the parser sees it, and
 * then look among the top elements for one that holds wanted keys. ParsePreset yields
 * range-checked numbers for the tone parameters, while ReadPresetSettings hands back unchecked
 * text for the caller's keys.
 */
#include "preset_file.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/settings/utf8.h>
#include <bcgfilter/settings/xml_parser.h>
#include "input_file.h"

namespace keys = FilterSpace::keys;

namespace bcg {

namespace {

using FilterSpace::ToUtf8;

bool LooksLikeXml(std::string_view text) {
    // Shortens only this local view; the caller's text, byte order mark included, is what later
    // reaches the reader.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Empty or blank text gives npos and is refused. Leading blanks are fine, so "\n <a/>" passes,
    // while "a <b/>" fails on its first letter.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const bool opensTag = first != std::string_view::npos && text[first] == '<';
    const bool binary = text.find('\0') != std::string_view::npos;
    // The length is passed because a string_view need not end in a null character.
    return opensTag && !binary &&
           g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// One tone key is enough, since ReadParams leaves the defaults for those that are absent.
bool HoldsParams(const std::unique_ptr<xml_node>& node) {
    return std::ranges::any_of(
        kToneParameters, [&](const ToneParameter& r) { return node->XmlIsChildExist(r.key); });
}

ToneParams ReadParams(const std::string& path, const xml_node& top) {
    ToneParams params;
    for (const ToneParameter& range : kToneParameters) {
        const xml_node* node = top.XmlFindChild(range.key);
        if (!node) continue;
        // The number is written straight into params; if a later parameter is bad, the exception
        // discards the partly filled result.
        if (auto problem =
                RangeProblem(ToUtf8(node->value), range.min, range.max, params.*range.field))
            throw HostError(path + ": " + ToUtf8(range.key) + " " + *problem);
    }
    return params;
}

std::string ReadWholeFile(const std::string& path) {
    return InputFile(path, "a preset file", "cannot read the preset").ReadAll();
}

// Copies just the text values of the named children, in the order of names and with their
// spelling. A name that settings lacks is skipped, so the preset may hold fewer keys than asked
// for.
std::unique_ptr<xml_node> PresetTree(const xml_node& settings,
                                     const std::vector<std::string>& names) {
    auto top = std::make_unique<xml_node>(nullptr, keys::kFilterSettings, u"", u"");
    for (const std::string& name : names) {
        const std::u16string key = FilterSpace::FromUtf8(name);
        if (const xml_node* node = settings.XmlFindChild(key))
            top->XmlAddTag(key).value = node->value;
    }
    return top;
}

// The settings file's tree; throws HostError when the text is not XML.
std::unique_ptr<xml_node> ParseSettingsFile(const std::string& path, std::string_view text) {
    if (!LooksLikeXml(text)) throw HostError(path + ": not an XML settings file");
    std::istringstream bytes{std::string(text)};
    FilterSpace::Utf8Reader reader(bytes);
    // An unnamed root collects the file's top elements as children, which is why callers search
    // root->children and not the root itself.
    auto root = std::make_unique<xml_node>();
    FilterSpace::xml_parser::read_xml_into_xmlsubtree(&reader, root.get());
    return root;
}

}  // namespace

std::string XmlText(const xml_node& tree) {
    std::ostringstream bytes;
    FilterSpace::Utf8Writer text(bytes);
    FilterSpace::xml_parser::write_xmltree_into_file(&text, &tree, u"");
    return std::move(bytes).str();
}

std::string PresetText(const xml_node& settings, const std::vector<std::string>& keys) {
    return XmlText(*PresetTree(settings, keys));
}

ToneParams ParsePreset(const std::string& path, std::string_view text) {
    const std::unique_ptr<xml_node> root = ParseSettingsFile(path, text);
    // The first top element with a tone key wins; later ones are not read, even if they hold keys
    // this one lacks.
    auto top = std::ranges::find_if(root->children, HoldsParams);
    if (top == root->children.end())
        throw HostError(path +
                        ": holds no filter settings (Brightness, Contrast, Gamma, Selector)");
    return ReadParams(path, **top);
}

ToneParams ReadPreset(const std::string& path) {
    return ParsePreset(path, ReadWholeFile(path));
}

std::vector<std::pair<std::string, std::string>> ReadPresetSettings(
    const std::string& path, const std::vector<std::string>& keys) {
    const std::unique_ptr<xml_node> root = ParseSettingsFile(path, ReadWholeFile(path));
    std::vector<std::pair<std::string, std::string>> settings;
    for (const auto& top : root->children) {
        // Pairs come out in the order of keys, and a key the element lacks is left out.
        for (const std::string& key : keys)
            if (const xml_node* node = top->XmlFindChild(FilterSpace::FromUtf8(key)))
                settings.emplace_back(key, ToUtf8(node->value));
        // Stops at the first element that gave anything, so values from different top elements are
        // never mixed.
        if (!settings.empty()) return settings;
    }
    std::string names;
    for (const std::string& key : keys)
        names += (names.empty() ? "" : ", ") + key;
    throw HostError(path + ": holds none of the plug-in's settings (" + names + ")");
}

}  // namespace bcg
