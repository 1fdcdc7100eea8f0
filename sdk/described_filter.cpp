/*
 * Turns a host's settings tree into a completed one for a filter known only by its declaration.
 * Values flow from the tree, with a preset laid over it, through the range and filter checks,
 * optionally through a dialog, and back into the tree before it is marshalled. Refusals leave as
 * exceptions, while a cancelled dialog is an ordinary return of 0.
 */
#include <bcgfilter/sdk/described_filter.h>

#include <string>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/sdk/record_check.h>
#include <bcgfilter/sdk/settings_dialog.h>
#include <bcgfilter/settings/utf8.h>

namespace FilterSpace {
namespace {

std::string PathValue(const xml_node& tree, std::u16string_view key) {
    return ToUtf8(tree.XmlGetChildStringValueByName(key));
}

// Settings may be asked for before the image exists (addresses 0).
void CheckRecord(const xml_node& tree) {
    filtersettings f = ReadRunRecord(tree);
    const std::optional<std::string> problem =
        f.inData && f.outData ? FindRecordProblem(&f) : FindGeometryProblem(&f);
    if (problem) throw RecordError(*problem);
}

}  // namespace

const uint8_t* NeedTree(const uint8_t* fs) {
    if (!fs) throw SettingsError("no settings tree");
    return fs;
}

SettingValues RunSettings(const xml_node& tree, const FilterDeclaration& declared) {
    SettingValues values = ReadSettingValues(tree, declared.parameters);
    if (declared.check) declared.check(values);
    return values;
}

int32_t ExecutionSizeOf(const FilterDeclaration& declared, const SettingValues& values) {
    if (declared.traits.kind != FilterKind::Neighbourhood) return 1;
    // The lookup throws std::out_of_range when reachKey names no entry of the parameter table.
    return values[declared.traits.reachKey];
}

intptr_t CompleteSettings(const uint8_t* fs, bool silent, const FilterDeclaration& declared) {
    xml_node tree(NeedTree(fs));
    SetOutputPinLikeInput(tree);
    // The preset goes into the tree before the values are read, so its values meet the same checks
    // as the host's own.
    if (tree.XmlIsChildExist(kLoadPresetKey))
        LoadPresetFile(PathValue(tree, kLoadPresetKey), declared.parameters, tree);
    SettingValues values = RunSettings(tree, declared);
    if (!silent) {
        std::optional<SettingValues> chosen = RunDescribedDialog(ReadRunRecord(tree), values);
        if (!chosen) {
            SetLastErrorMessage("the dialog was cancelled");
            SetLastResult(BCG_RESULT_CANCELLED);
            return 0;
        }
        values = std::move(*chosen);
        // The dialog may have changed any value, so the filter's rule among them is applied again.
        if (declared.check) declared.check(values);
    }
    WriteSettingValues(tree, values);
    tree.XmlSetChildValueByName(keys::kVeloxExecutionSize, ExecutionSizeOf(declared, values));
    CheckRecord(tree);
    // Saving comes last, so settings refused by an earlier check never reach the preset file.
    if (tree.XmlIsChildExist(kSavePresetKey))
        SavePresetFile(PathValue(tree, kSavePresetKey), values);
    return reinterpret_cast<intptr_t>(tree.XML_Tree_Marshal());
}

}  // namespace FilterSpace
