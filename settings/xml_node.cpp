/*
 * Keeps a tree of named nodes in which a node owns its children and points back to its parent
 * without owning it. Lookups by tag go through the const XmlFindChild, which takes the first
 * direct child whose name matches regardless of case; XmlRemoveChildByName picks its node by the
 * same rule. Numbers are held as text in value, so they are formatted on writing and parsed on
 * reading.
 */
#include <bcgfilter/settings/xml_node.h>

#include <cwctype>
#include <limits>
#include <stdexcept>
#include <utility>

#include <bcgfilter/settings/number_text.h>
#include <bcgfilter/settings/utf8.h>

namespace FilterSpace {

// Compares one UTF-16 code unit at a time after upper-casing, so "Width" matches "WIDTH". The size
// check comes first because the loop indexes b by the length of a.
bool XmlNamesMatch(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && std::towupper(a[i]) != std::towupper(b[i])) return false;
    }
    return true;
}

xml_node::xml_node(xml_node* parent_, std::u16string name_, std::u16string attrs,
                   std::u16string value_)
    : parent(parent_),
      name(std::move(name_)),
      attributes(std::move(attrs)),
      value(std::move(value_)) {}

xml_node::~xml_node() {
    Dispose();
}

// Takes the whole subtree apart with an explicit list, so that every node is destroyed with no
// children left and the depth of the tree never reaches the call stack.
void xml_node::Dispose() {
    std::vector<std::unique_ptr<xml_node>> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<xml_node> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children)
            pending.push_back(std::move(child));
        // The slots hold null pointers after the moves. With them gone, the destructor of node,
        // run at the end of this pass, finds an empty list and Dispose does not nest.
        node->children.clear();
    }
}

// Copies with an explicit list of (original, copy) pairs, for the same reason.
std::unique_ptr<xml_node> xml_node::Clone() const {
    // The copied root gets a null parent even when the original sits inside a larger tree, so the
    // clone stands alone and belongs to the caller.
    auto root = std::make_unique<xml_node>(nullptr, name, attributes, value);
    std::vector<std::pair<const xml_node*, xml_node*>> pending{{this, root.get()}};
    while (!pending.empty()) {
        auto [original, copy] = pending.back();
        pending.pop_back();
        copy->children.reserve(original->children.size());
        for (const auto& child : original->children) {
            copy->children.push_back(
                std::make_unique<xml_node>(copy, child->name, child->attributes, child->value));
            pending.push_back({child.get(), copy->children.back().get()});
        }
    }
    return root;
}

const xml_node* xml_node::XmlFindChild(std::u16string_view tag) const {
    for (const auto& child : children) {
        if (XmlNamesMatch(child->name, tag)) return child.get();
    }
    return nullptr;
}

xml_node* xml_node::XmlFindChild(std::u16string_view tag) {
    return const_cast<xml_node*>(std::as_const(*this).XmlFindChild(tag));
}

bool xml_node::XmlIsChildExist(std::u16string_view tag) const {
    return XmlFindChild(tag);
}

// The routine hands out a node to change, as its callers expect, from a const tree.
bool xml_node::XmlGetChildByName(xml_node*& node, std::u16string_view tag) const {
    xml_node* found = const_cast<xml_node*>(XmlFindChild(tag));
    if (found) node = found;
    return found;
}

bool xml_node::XmlGetChildValueByName(std::u16string_view tag, std::u16string& value_) const {
    const xml_node* found = XmlFindChild(tag);
    if (found) value_ = found->value;
    return found;
}

namespace {

template <typename Int>
void RaiseParseError(NumberParse result, std::u16string_view tag, std::u16string_view text) {
    const std::string where = "\"" + ToUtf8(tag) + "\": \"" + ToUtf8(text) + "\" ";
    if (result == NumberParse::out_of_range) {
        throw std::out_of_range(where + "is out of range (" +
                                std::to_string(std::numeric_limits<Int>::min()) + " to " +
                                std::to_string(std::numeric_limits<Int>::max()) + ")");
    }
    throw std::invalid_argument(where + "is not a decimal integer");
}

// Returns false for an absent child but throws for one whose text does not parse, so the caller
// can tell a missing setting from a malformed one. out is assigned last and keeps its old value in
// both cases.
template <typename Int>
bool GetChildNumber(const xml_node& node, std::u16string_view tag, Int& out,
                    NumberParse (*parse)(std::u16string_view, Int&)) {
    const xml_node* found = node.XmlFindChild(tag);
    if (!found) return false;
    Int parsed{};
    const NumberParse result = parse(found->value, parsed);
    if (result != NumberParse::ok) RaiseParseError<Int>(result, tag, found->value);
    out = parsed;
    return true;
}

}  // namespace

bool xml_node::XmlGetChildValueByName(std::u16string_view tag, int32_t& value_) const {
    return GetChildNumber(*this, tag, value_, ParseInt32);
}

bool xml_node::XmlGetChildIntPtrValueByName(std::u16string_view tag, intptr_t& value_) const {
    return GetChildNumber(*this, tag, value_, ParseIntPtr);
}

std::u16string xml_node::XmlGetChildStringValueByName(std::u16string_view tag) const {
    const xml_node* found = XmlFindChild(tag);
    return found ? found->value : std::u16string();
}

void xml_node::XmlSetChildValueByName(std::u16string_view tag, std::u16string_view value_,
                                      bool keepprevious) {
    if (xml_node* found = XmlFindChild(tag)) {
        // With keepprevious set, a present child is left alone even if its value is empty; an
        // absent one is added with value_ either way.
        if (!keepprevious) found->value = value_;
        return;
    }
    XmlAddTag(tag).value = value_;
}

void xml_node::XmlSetChildValueByName(std::u16string_view tag, int32_t value_, bool keepprevious) {
    XmlSetChildValueByName(tag, Int32Text(value_), keepprevious);
}

void xml_node::XmlSetChildValueByName(std::u16string_view tag, int32_t value_) {
    XmlSetChildValueByName(tag, value_, false);
}

// Appends without looking for an existing tag, so names can repeat and lookups go on returning the
// earlier node. The reference survives later additions, as the vector moves pointers rather than
// nodes.
xml_node& xml_node::XmlAddTag(std::u16string_view tag) {
    children.push_back(std::make_unique<xml_node>(this, std::u16string(tag), u"", u""));
    return *children.back();
}

void xml_node::XmlRemoveChildByName(std::u16string_view tag) {
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (XmlNamesMatch((*it)->name, tag)) {
            // Erasing destroys the child with its subtree and invalidates the iterator, hence the
            // return right after. A later child of the same name stays and becomes the one lookups
            // find.
            children.erase(it);
            return;
        }
    }
}

// Reports unparsable text by returning false, where the numeric getters by tag throw.
bool xml_node::XmlGetIntValue(int32_t& ivalue) const {
    return ParseInt32(value, ivalue) == NumberParse::ok;
}

void xml_node::XmlSetIntValue(const int32_t& ivalue) {
    value = Int32Text(ivalue);
}

bool xml_node::XmlGetIntPtrValue(intptr_t& ip) const {
    return ParseIntPtr(value, ip) == NumberParse::ok;
}

void xml_node::XmlSetIntPtrValue(intptr_t ip) {
    value = IntPtrText(ip);
}

}  // namespace FilterSpace
