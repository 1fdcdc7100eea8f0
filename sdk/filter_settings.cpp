/*
 * Reads a filter's parameters from a settings tree into checked integers, writes them back, and
 * keeps them in preset files. Values are held by position, the value at an index belonging to the
 * parameter at that index, and key lookups rely on that pairing. Loading a preset only copies text
 * into the tree, so ReadSettingValues has to run afterwards to check it.
 */
#include <bcgfilter/sdk/filter_settings.h>

#include <algorithm>
#include <fstream>

#include <bcgfilter/contract/range_message.h>
#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/settings/text_stream.h>
#include <bcgfilter/settings/utf8.h>
#include <bcgfilter/settings/xml_parser.h>

namespace FilterSpace {
namespace {

int32_t ReadValue(const xml_node& tree, const Parameter& p) {
    int32_t value = p.fallback;
    try {
        tree.XmlGetChildValueByName(p.key, value);
    } catch (const std::exception& e) {
        // Rethrown as SettingsError so that a value that cannot be read is refused with the same
        // type as one out of range.
        throw SettingsError(e.what());
    }
    if (value < p.minimum || value > p.maximum)
        throw SettingsError(OutOfRangeMessage(ToUtf8(p.key), value, p.minimum, p.maximum));
    // The range alone does not catch stray bits. With switches 1 and 4 the maximum is 5, and 2
    // lies within 0 to 5, yet 2 & ~5 is 2, so it is refused.
    if (p.type == ParameterType::ChannelSet && (value & ~p.maximum) != 0)
        throw SettingsError("\"" + ToUtf8(p.key) + "\" " + std::to_string(value) +
                            " holds bits none of its switches has (they sum to " +
                            std::to_string(p.maximum) + ")");
    return value;
}

bool NamesAny(const xml_node& node, std::span<const Parameter> parameters) {
    return std::ranges::any_of(parameters,
                               [&](const Parameter& p) { return node.XmlIsChildExist(p.key); });
}

}  // namespace

// The span does not own the table, so the parameters must outlive this object.
SettingValues::SettingValues(std::span<const Parameter> parameters, std::vector<int32_t> values)
    : parameters_(parameters), values_(std::move(values)) {}

int32_t SettingValues::operator[](std::u16string_view key) const {
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (XmlNamesMatch(parameters_[i].key, key)) return values_[i];
    throw std::out_of_range("the filter has no parameter \"" + ToUtf8(key) + "\"");
}

SettingValues ReadSettingValues(const xml_node& tree, std::span<const Parameter> parameters) {
    std::vector<int32_t> values;
    values.reserve(parameters.size());
    for (const Parameter& p : parameters)
        values.push_back(ReadValue(tree, p));
    return {parameters, std::move(values)};
}

void WriteSettingValues(xml_node& tree, const SettingValues& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        tree.XmlSetChildValueByName(values.Parameters()[i].key, values[i]);
}

void SavePresetFile(const std::string& path, const SettingValues& values) {
    xml_node preset(nullptr, keys::kFilterSettings, u"", u"");
    WriteSettingValues(preset, values);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    Utf8Writer text(file);
    xml_parser::write_xmltree_into_file(&text, &preset, u"");
    // Closing flushes what is still buffered, so the test below also catches a failed last write,
    // as well as a file that never opened.
    file.close();
    if (!file) throw SettingsError("cannot write the preset file " + path);
}

void LoadPresetFile(const std::string& path, std::span<const Parameter> parameters,
                    xml_node& tree) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw SettingsError("cannot read the preset file " + path);
    Utf8Reader text(file);
    xml_node root;
    xml_parser::read_xml_into_xmlsubtree(&text, &root);
    // The settings are taken from the first top-level node with a child named like one of the
    // parameters, whatever that node itself is called.
    const auto top = std::ranges::find_if(
        root.children, [&](const auto& node) { return NamesAny(*node, parameters); });
    if (top == root.children.end())
        throw SettingsError(path + " holds none of the filter's settings");
    // Parameters the preset leaves out keep what the tree already holds.
    for (const Parameter& p : parameters)
        if (const xml_node* node = (*top)->XmlFindChild(p.key))
            tree.XmlSetChildValueByName(p.key, node->value, false);
}

}  // namespace FilterSpace
