/*
 * Turns the settings tree in which a plug-in describes itself into a FilterDescription, refusing
 * values a host could not use. ReadFilterDescription reads the top-level values, the channel
 * counts and the parameters, then runs the checks that need the whole description. The small
 * readers Child, Number and Choice refuse a missing key or, where the last two are given one,
 * return a fallback. Faults travel as DescriptionError, gain the parameter's position on the way
 * and leave as std::runtime_error. Find, TakesChannelCount and RedFirstValue then answer questions
 * about the finished description.
 */
#include <bcgfilter/hostkit/filter_description.h>

#include <algorithm>
#include <stdexcept>

#include <bcgfilter/contract/tree_keys.h>
#include <bcgfilter/settings/utf8.h>

namespace hostkit {
namespace {

namespace keys = FilterSpace::keys;
using FilterSpace::xml_node;

// A type of its own, so that the catch blocks below add context only to faults found in the tree;
// anything else, such as std::bad_alloc, passes through unchanged.
struct DescriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Text(const xml_node& node, std::u16string_view key) {
    return FilterSpace::ToUtf8(node.XmlGetChildStringValueByName(key));
}

const xml_node& Child(const xml_node& node, std::u16string_view key) {
    const xml_node* child = node.XmlFindChild(key);
    if (!child) throw DescriptionError("no \"" + FilterSpace::ToUtf8(key) + "\"");
    return *child;
}

// The number under key, `fallback` when there is none; a text that is no int32 is refused.
int32_t Number(const xml_node& node, std::u16string_view key, std::optional<int32_t> fallback) {
    const xml_node* child = node.XmlFindChild(key);
    // The fallback covers only a missing key: one that is present with a bad text is refused even
    // where a fallback exists.
    if (!child) {
        if (fallback) return *fallback;
        throw DescriptionError("no \"" + FilterSpace::ToUtf8(key) + "\"");
    }
    int32_t value = 0;
    if (!child->XmlGetIntValue(value))
        throw DescriptionError("\"" + FilterSpace::ToUtf8(key) + "\" \"" +
                               FilterSpace::ToUtf8(child->value) + "\" is not a number");
    return value;
}

// The enumerator whose name matches the value of key.
template <typename Enum, std::size_t N>
Enum Choice(const xml_node& node, std::u16string_view key,
            const std::pair<const char16_t*, Enum> (&names)[N], std::optional<Enum> fallback) {
    const xml_node* child = node.XmlFindChild(key);
    // Without a fallback, a missing key goes on to Child, which throws and names it.
    if (!child && fallback) return *fallback;
    const std::u16string& value = Child(node, key).value;
    for (const auto& [name, choice] : names)
        if (FilterSpace::XmlNamesMatch(value, name)) return choice;
    throw DescriptionError("\"" + FilterSpace::ToUtf8(key) + "\" \"" + FilterSpace::ToUtf8(value) +
                           "\" is none the interface knows");
}

constexpr std::pair<const char16_t*, FilterKind> kKinds[] = {
    {keys::kKindPoint, FilterKind::point},
    {keys::kKindNeighbourhood, FilterKind::neighbourhood},
    {keys::kKindWholeImage, FilterKind::wholeImage}};
constexpr std::pair<const char16_t*, ByteOrder> kOrders[] = {
    {keys::kBlueFirst, ByteOrder::blueFirst},
    {keys::kRedFirst, ByteOrder::redFirst},
    {keys::kAnyOrder, ByteOrder::any}};
constexpr std::pair<const char16_t*, ParameterType> kTypes[] = {
    {keys::kTypeInteger, ParameterType::integer},
    {keys::kTypeBoolean, ParameterType::boolean},
    {keys::kTypeChannelSet, ParameterType::channelSet}};

std::string Range(int32_t minimum, int32_t maximum) {
    return std::to_string(minimum) + ".." + std::to_string(maximum);
}

// A missing list gives no switches, and children of other names are skipped. Their order is kept,
// because RedFirstValue pairs switches by position.
std::vector<ChannelSwitch> ReadSwitches(const xml_node& node) {
    std::vector<ChannelSwitch> switches;
    const xml_node* list = node.XmlFindChild(keys::kSwitches);
    if (!list) return switches;
    for (const auto& entry : list->children) {
        if (!FilterSpace::XmlNamesMatch(entry->name, keys::kSwitch)) continue;
        ChannelSwitch s{Number(*entry, keys::kBit, std::nullopt),
                        Number(*entry, keys::kByte, std::nullopt), Text(*entry, keys::kLabel)};
        // A single bit has nothing in common with the number below it: 4 & 3 is 0 and passes, 6 &
        // 5 is 4 and is refused. Testing for zero and negatives first also keeps bit - 1 from
        // overflowing at the lowest int32.
        if (s.bit <= 0 || (s.bit & (s.bit - 1)) != 0)
            throw DescriptionError("a switch's \"Bit\" " + std::to_string(s.bit) +
                                   " is not one bit");
        // 0..3 covers the four channels that ReadChannelCounts allows at most.
        if (s.byte < 0 || s.byte > 3)
            throw DescriptionError("a switch's \"Byte\" " + std::to_string(s.byte) +
                                   " is outside 0..3");
        switches.push_back(std::move(s));
    }
    return switches;
}

void CheckRange(const ParameterDescription& p) {
    // Comes before the default's check: an inverted range accepts no value, so the default would
    // be blamed instead.
    if (p.minimum > p.maximum)
        throw DescriptionError("\"Minimum\" " + std::to_string(p.minimum) +
                               " is above \"Maximum\" " + std::to_string(p.maximum));
    if (!p.Accepts(p.defaultValue))
        throw DescriptionError("\"Default\" " + std::to_string(p.defaultValue) + " is outside " +
                               Range(p.minimum, p.maximum));
    if (p.step < 1) throw DescriptionError("\"Step\" " + std::to_string(p.step) + " is below 1");
    if (p.type == ParameterType::boolean && (p.minimum != 0 || p.maximum != 1))
        throw DescriptionError("a Boolean's range is " + Range(p.minimum, p.maximum) +
                               ", not 0..1");
}

ParameterDescription ReadParameter(const xml_node& node) {
    ParameterDescription p;
    p.key = FilterSpace::ToUtf8(Child(node, keys::kKey).value);
    if (p.key.empty()) throw DescriptionError("an empty \"Key\"");
    p.type = Choice(node, keys::kType, kTypes, std::optional<ParameterType>());
    // The range and default have no fallback and must be given; only the step may be left out, and
    // is then 1.
    p.minimum = Number(node, keys::kMinimum, std::nullopt);
    p.maximum = Number(node, keys::kMaximum, std::nullopt);
    p.defaultValue = Number(node, keys::kDefault, std::nullopt);
    p.step = Number(node, keys::kStep, 1);
    p.label = Text(node, keys::kLabel);
    if (p.label.empty()) p.label = p.key;
    p.description = Text(node, keys::kDescription);
    if (p.type == ParameterType::channelSet) p.switches = ReadSwitches(node);
    // Has to come last, as it compares the type, range, default and step with one another.
    CheckRange(p);
    return p;
}

std::vector<int32_t> ReadChannelCounts(const xml_node& tree) {
    std::vector<int32_t> counts;
    const xml_node* list = tree.XmlFindChild(keys::kChannelCounts);
    // No list at all means every count from 1 to 4; once there is one, only the counts it names
    // are taken.
    if (!list) return {1, 2, 3, 4};
    for (const auto& entry : list->children) {
        if (!FilterSpace::XmlNamesMatch(entry->name, keys::kCount)) continue;
        int32_t count = 0;
        if (!entry->XmlGetIntValue(count) || count < 1 || count > 4)
            throw DescriptionError("\"ChannelCounts\" holds \"" +
                                   FilterSpace::ToUtf8(entry->value) + "\", not a count of 1 to 4");
        counts.push_back(count);
    }
    return counts;
}

std::vector<ParameterDescription> ReadParameters(const xml_node& tree) {
    std::vector<ParameterDescription> parameters;
    const xml_node* list = tree.XmlFindChild(keys::kParameters);
    if (!list) return parameters;
    for (const auto& node : list->children) {
        if (!FilterSpace::XmlNamesMatch(node->name, keys::kParameter)) continue;
        // Counts Parameter elements only, from 1, as children of other names were skipped above.
        const std::string where = "Parameter " + std::to_string(parameters.size() + 1);
        try {
            parameters.push_back(ReadParameter(*node));
        } catch (const DescriptionError& e) {
            // Read again from the node, since the half-filled description was lost with the throw.
            // The message grows outwards, for example to: the description is unusable: Parameter 2
            // "Radius": "Default" 60 is outside 0..50.
            const std::string key = Text(*node, keys::kKey);
            throw DescriptionError(where + (key.empty() ? "" : " \"" + key + "\"") + ": " +
                                   e.what());
        }
    }
    return parameters;
}

// Compares each pair by the same name match that Find uses, not byte for byte. Find returns the
// first match, so a second parameter of a matching key could never be reached.
void CheckKeysOnce(const FilterDescription& d) {
    for (std::size_t i = 0; i < d.parameters.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (FilterSpace::XmlNamesMatch(FilterSpace::FromUtf8(d.parameters[i].key),
                                           FilterSpace::FromUtf8(d.parameters[j].key)))
                throw DescriptionError("\"" + d.parameters[i].key + "\" is described twice");
}

void CheckReach(const FilterDescription& d) {
    if (d.kind != FilterKind::neighbourhood) return;
    const ParameterDescription* reach = d.Find(d.reachKey);
    // Find gives null when ReachKey names no parameter; a Boolean or channel set cannot serve as a
    // reach either.
    if (!reach || reach->type != ParameterType::integer)
        throw DescriptionError("a neighbourhood filter's \"ReachKey\" \"" + d.reachKey +
                               "\" is not one of its integer parameters");
    // Checking the minimum is enough: Accepts refuses anything lower, and CheckRange has already
    // held the default to that range.
    if (reach->minimum < 0)
        throw DescriptionError("its reach \"" + d.reachKey + "\" may be negative (Minimum " +
                               std::to_string(reach->minimum) + ")");
}

}  // namespace

const ParameterDescription* FilterDescription::Find(std::string_view key) const {
    const std::u16string wanted = FilterSpace::FromUtf8(key);
    for (const ParameterDescription& p : parameters)
        if (FilterSpace::XmlNamesMatch(FilterSpace::FromUtf8(p.key), wanted)) return &p;
    return nullptr;
}

bool FilterDescription::TakesChannelCount(int32_t count) const {
    for (const int32_t c : channelCounts)
        if (c == count) return true;
    return false;
}

// With switches of bits 1, 2 and 4 for bytes 0, 1 and 2, the value 3 (bits 1 and 2) becomes 6
// (bits 4 and 2), and 6 becomes 3 again. Unknown keys, other types and filters of a fixed byte
// order get their value back unchanged.
int32_t FilterDescription::RedFirstValue(std::string_view key, int32_t value) const {
    const ParameterDescription* p = byteOrder == ByteOrder::any ? Find(key) : nullptr;
    if (!p || p->type != ParameterType::channelSet) return value;
    std::vector<int32_t> first, third;  // the bits of byte 0's and of byte 2's switches
    for (const ChannelSwitch& s : p->switches) {
        if (s.byte == 0) first.push_back(s.bit);
        if (s.byte == 2) third.push_back(s.bit);
    }
    int32_t out = value;
    // Stops at the shorter list, so a switch without a partner keeps its bit, as do the bits of
    // bytes 1 and 3.
    for (size_t k = 0; k < std::min(first.size(), third.size()); ++k) {
        // Both bits are cleared in out and then set from value, which stays untouched; testing out
        // instead would lose the bits just cleared.
        out &= ~(first[k] | third[k]);
        if (value & first[k]) out |= third[k];
        if (value & third[k]) out |= first[k];
    }
    return out;
}

FilterDescription ReadFilterDescription(const xml_node& tree) {
    try {
        FilterDescription d;
        d.kind = Choice(tree, keys::kKind, kKinds, std::optional<FilterKind>());
        d.reachKey = Text(tree, keys::kReachKey);
        // Any number other than 0 counts as true.
        d.tabulable = Number(tree, keys::kTabulable, 0) != 0;
        d.byteOrder = Choice(tree, keys::kByteOrder, kOrders, std::optional(ByteOrder::blueFirst));
        d.channelCounts = ReadChannelCounts(tree);
        d.parameters = ReadParameters(tree);
        // Runs before CheckReach, so that the parameter Find returns for ReachKey is the only one
        // of that key.
        CheckKeysOnce(d);
        CheckReach(d);
        return d;
    } catch (const DescriptionError& e) {
        throw std::runtime_error(std::string("the description is unusable: ") + e.what());
    }
}

}  // namespace hostkit
