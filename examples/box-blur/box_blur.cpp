// Who the filter is, the settings it completes for a host, and its runs.
#include "box_blur.h"

#include <optional>
#include <string>
#include <utility>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/sdk/pin_formats.h>
#include <bcgfilter/sdk/record_check.h>
#include <bcgfilter/sdk/run_contract.h>
#include <bcgfilter/sdk/run_record.h>
#include <bcgfilter/settings/utf8.h>

namespace BoxBlur {
namespace {

using FilterSpace::xml_node;

// Throws FilterError with the problem of a record, when it has one.
void Check(const std::optional<std::string>& problem) {
    if (problem) throw FilterError(*problem);
}

// The record of one run, with the radius as the execution size.
filtersettings ReadRecord(const xml_node& tree) {
    filtersettings f = FilterSpace::ReadRunRecord(tree);
    // BoxMean takes its radius from this field, so both the settings check and the run go through
    // here.
    f.executionSize = ReadRadius(tree);
    return f;
}

std::string PathValue(const xml_node& tree, std::u16string_view key) {
    return FilterSpace::ToUtf8(tree.XmlGetChildStringValueByName(key));
}

}  // namespace

int32_t ReadRadius(const xml_node& tree) {
    // The default stands when the tree has no "Radius". Both limits are allowed: 0 and 50 pass, 51
    // throws.
    int32_t radius = kRadiusDefault;
    tree.XmlGetChildValueByName(u"Radius", radius);
    if (radius < kRadiusMin || radius > kRadiusMax)
        throw FilterError("\"Radius\" " + std::to_string(radius) + " is outside " +
                          std::to_string(kRadiusMin) + ".." + std::to_string(kRadiusMax));
    return radius;
}

intptr_t BoxBlurFilter::GetSupportedFormats() {
    return FilterSpace::MarshalledFormatsOf8BitChannels();
}

// Each step builds on the one before: the output pin and the radius must be in the tree before the
// record is read from it, and the record must pass its check before a preset is written or the
// tree is marshalled.
intptr_t BoxBlurFilter::CreateFilterSettings(const uint8_t* fs, bool silent) {
    if (!fs) throw FilterError("no settings tree");
    if (!silent) throw FilterError("Box blur has no dialog: ask for silent settings");
    xml_node tree(fs);
    FilterSpace::SetOutputPinLikeInput(tree);
    // A preset's radius replaces the one already in the tree, so it is loaded before ReadRadius
    // looks there.
    if (tree.XmlIsChildExist(u"LoadPreset"))
        tree.XmlSetChildValueByName(u"Radius", LoadPreset(PathValue(tree, u"LoadPreset")));
    const int32_t radius = ReadRadius(tree);
    // Written back so that a defaulted radius is stated in the settings the host gets.
    tree.XmlSetChildValueByName(u"Radius", radius);
    tree.XmlSetChildValueByName(FilterSpace::keys::kVeloxExecutionSize, radius);
    // Settings may be asked for before the image exists (addresses 0).
    filtersettings f = ReadRecord(tree);
    // The full check needs both pixel addresses; if either is 0, only the geometry is checked.
    Check(f.inData && f.outData ? FilterSpace::FindRecordProblem(&f)
                                : FilterSpace::FindGeometryProblem(&f));
    // Comes after the checks, so rejected settings leave no preset file behind.
    if (tree.XmlIsChildExist(u"SavePreset")) SavePreset(PathValue(tree, u"SavePreset"), radius);
    return reinterpret_cast<intptr_t>(tree.XML_Tree_Marshal());
}

bool BoxBlurFilter::ExecuteFilter(const uint8_t* fs) {
    if (!fs) throw FilterError("no settings tree");
    filtersettings f = ReadRecord(xml_node(fs));
    return FilterSpace::RunFilter(f, {.core = BoxMean, .executor = FilterSpace::Executor::Box});
}

// Runs one tile directly, without an executor. The radius is whatever f->executionSize holds, as
// no tree is read. The check comes first because BoxMean would only return false, whereas this
// throws the reason.
bool BoxBlurFilter::FilterCore(filtersettings* f, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    Check(FilterSpace::FindRecordProblem(f, sx, sy, sw, sh));
    return BoxMean(f, sx, sy, sw, sh, nullptr);
}

}  // namespace BoxBlur
