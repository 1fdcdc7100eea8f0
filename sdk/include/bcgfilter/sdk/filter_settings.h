// A described filter's settings in a tree, read and written from its one parameter table
// (filter_description.h): the values with their defaults, refusals of values outside their
// ranges in the one wording of contract/range_message.h, and presets in the XML text form of
// settings files, which bcg's presets share:
//
//   <FilterSettings>
//   	<Radius>3</Radius>
//   </FilterSettings>
#pragma once

#include <bcgfilter/contract/cxx20_required.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <bcgfilter/sdk/filter_description.h>
#include <bcgfilter/settings/xml_node.h>

namespace FilterSpace {

// Why a tree's settings cannot be taken; the entry points' boundary reports its what().
struct SettingsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The values of a filter's parameters, in the order of its table.
class SettingValues {
public:
    // values[i] is the value of parameters[i].
    SettingValues(std::span<const Parameter> parameters, std::vector<int32_t> values);

    // The value of the parameter at that place of the table.
    int32_t operator[](std::size_t index) const { return values_[index]; }
    // The value of the parameter of that key; throws std::out_of_range for a key not in the table.
    int32_t operator[](std::u16string_view key) const;
    // Whether the boolean parameter at that place is on.
    bool Flag(std::size_t index) const { return values_[index] != 0; }
    // How many parameters the table has.
    std::size_t size() const { return values_.size(); }
    // The table the values belong to.
    std::span<const Parameter> Parameters() const { return parameters_; }

private:
    std::span<const Parameter> parameters_;
    std::vector<int32_t> values_;
};

// Each parameter's value in the tree, its default where the tree names none. Throws
// SettingsError for a value outside its range ("\"Radius\" 60 is outside 0..50"), a channel set
// with a bit none of its switches has, or a text that is no whole number.
SettingValues ReadSettingValues(const xml_node& tree, std::span<const Parameter> parameters);

// Sets every parameter's key in the tree to its value (in place, or appended when missing).
void WriteSettingValues(xml_node& tree, const SettingValues& values);

// The key that names a preset file to read before the settings are taken ("LoadPreset") and the
// one that names a file to write them to ("SavePreset").
inline constexpr char16_t kLoadPresetKey[] = u"LoadPreset";
inline constexpr char16_t kSavePresetKey[] = u"SavePreset";

// Writes the values as a preset file; throws SettingsError naming the file when it cannot.
void SavePresetFile(const std::string& path, const SettingValues& values);
// Sets each parameter the preset file names in the tree (values are checked when the tree is
// read). Throws SettingsError naming the file when it cannot be read or names none of them.
void LoadPresetFile(const std::string& path, std::span<const Parameter> parameters, xml_node& tree);

}  // namespace FilterSpace
