/*
 * Builds the tree that tells a host what a filter is and which parameters it takes, then marshals
 * it. The traits come first as tags under the root, followed by one list of channel counts and one
 * of parameters. Small helpers append a tag and fill it, so the order of the calls is the order of
 * the tags.
 */
#include <bcgfilter/sdk/filter_description.h>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/settings/utf8.h>

namespace FilterSpace {
namespace {

// The names of the enumerators, in their order.
constexpr const char16_t* kKindNames[] = {keys::kKindPoint, keys::kKindNeighbourhood,
                                          keys::kKindWholeImage};
constexpr const char16_t* kOrderNames[] = {keys::kBlueFirst, keys::kRedFirst, keys::kAnyOrder};
constexpr const char16_t* kTypeNames[] = {keys::kTypeInteger, keys::kTypeBoolean,
                                          keys::kTypeChannelSet};

// The enumerator's value is used directly as an index, without a bounds check. A new enumerator
// therefore needs its name at the same position in the table: the second kind, Neighbourhood with
// value 1, picks the second entry of kKindNames.
template <std::size_t N, typename Enum>
std::u16string_view NameOf(const char16_t* const (&names)[N], Enum value) {
    return names[static_cast<std::size_t>(value)];
}

void AddText(xml_node& node, std::u16string_view key, std::u16string_view text) {
    node.XmlAddTag(key).value = text;
}

void AddNumber(xml_node& node, std::u16string_view key, int32_t number) {
    node.XmlAddTag(key).XmlSetIntValue(number);
}

void AddSwitches(xml_node& node, std::span<const ChannelSwitch> switches) {
    xml_node& list = node.XmlAddTag(keys::kSwitches);
    for (const ChannelSwitch& s : switches) {
        xml_node& entry = list.XmlAddTag(keys::kSwitch);
        AddNumber(entry, keys::kBit, s.bit);
        AddNumber(entry, keys::kByte, s.byte);
        AddText(entry, keys::kLabel, FromUtf8(s.label));
    }
}

// Keys are stored as UTF-16 already, while label and description are UTF-8 and have to be
// converted. Numbers are written for every type, so a boolean also carries its minimum, maximum
// and step.
void AddParameter(xml_node& list, const Parameter& p) {
    xml_node& node = list.XmlAddTag(keys::kParameter);
    AddText(node, keys::kKey, p.key);
    AddText(node, keys::kType, NameOf(kTypeNames, p.type));
    AddNumber(node, keys::kMinimum, p.minimum);
    AddNumber(node, keys::kMaximum, p.maximum);
    AddNumber(node, keys::kDefault, p.fallback);
    AddNumber(node, keys::kStep, p.step);
    AddText(node, keys::kLabel, FromUtf8(p.label));
    AddText(node, keys::kDescription, FromUtf8(p.description));
    // Only a channel set gets the list of switches; for other types the tag is absent, not empty.
    if (p.type == ParameterType::ChannelSet) AddSwitches(node, p.switches);
}

}  // namespace

std::unique_ptr<xml_node> DescriptionTree(const FilterTraits& traits,
                                          std::span<const Parameter> parameters) {
    auto root = std::make_unique<xml_node>();
    root->name = keys::kFilterDescription;
    AddText(*root, keys::kKind, NameOf(kKindNames, traits.kind));
    // The reach key is written under the same condition by which ExecutionSizeOf reads it, so
    // other kinds carry no such tag.
    if (traits.kind == FilterKind::Neighbourhood) AddText(*root, keys::kReachKey, traits.reachKey);
    AddNumber(*root, keys::kTabulable, traits.tabulable ? 1 : 0);
    AddText(*root, keys::kByteOrder, NameOf(kOrderNames, traits.byteOrder));
    xml_node& counts = root->XmlAddTag(keys::kChannelCounts);
    for (const int32_t count : traits.channelCounts)
        AddNumber(counts, keys::kCount, count);
    xml_node& list = root->XmlAddTag(keys::kParameters);
    for (const Parameter& p : parameters)
        AddParameter(list, p);
    return root;
}

// The temporary tree lives until the end of this statement, long enough to be marshalled, and is
// then freed.
intptr_t MarshalledDescription(const FilterTraits& traits, std::span<const Parameter> parameters) {
    return reinterpret_cast<intptr_t>(DescriptionTree(traits, parameters)->XML_Tree_Marshal());
}

}  // namespace FilterSpace
