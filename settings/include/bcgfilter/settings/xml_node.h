// The settings tree: named text nodes that carry image descriptions, addresses and filter
// parameters between host and plug-in, with its marshalled byte form.
//
// Shared rules for every lookup and setter below:
// - only direct children are searched, in list order, and the first match wins;
// - names match when they are equal after upper-casing each UTF-16 code unit;
// - absence is never an error: getters return false and leave their out-argument alone,
//   setters append what is missing.
// Reading, sizing, writing and destroying never recurse once per level, so trees of any depth
// are safe.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace FilterSpace {

// One node of a settings tree: a name, raw attribute text, a text value and the children it owns.
class xml_node {
public:
    xml_node* parent = nullptr;  // non-owning back link; null for a root
    std::u16string name;  // the key hosts and plug-ins look nodes up by
    std::u16string attributes;  // raw attribute text, kept verbatim
    std::u16string value;  // the node's text; numbers and addresses are decimal
    std::vector<std::unique_ptr<xml_node>> children;  // owned, in order

    // An empty root.
    xml_node() = default;
    // Records the parent link but does not append the node to the parent's children.
    xml_node(xml_node* parent, std::u16string name, std::u16string attrs, std::u16string value);
    // A new root rebuilt from a marshalled tree; the buffer is only read.
    explicit xml_node(const void* marshalled);
    ~xml_node();
    xml_node(const xml_node&) = delete;
    xml_node& operator=(const xml_node&) = delete;

    // Whether a child named tag exists.
    bool XmlIsChildExist(std::u16string_view tag) const;
    // Sets node to the child named tag; false (node untouched) when there is none.
    bool XmlGetChildByName(xml_node*& node, std::u16string_view tag) const;
    // The child named tag, or null when none matches.
    const xml_node* XmlFindChild(std::u16string_view tag) const;
    // The child named tag, or null when none matches.
    xml_node* XmlFindChild(std::u16string_view tag);
    // Copies the text of the child named tag into value; false when there is none.
    bool XmlGetChildValueByName(std::u16string_view tag, std::u16string& value) const;
    // Reads the child named tag as an int32; false when there is none. Throws
    // std::invalid_argument for malformed text and std::out_of_range for a value outside
    // int32; the message names the key and quotes the text.
    bool XmlGetChildValueByName(std::u16string_view tag, int32_t& value) const;
    // The same for an address (pointer-sized signed decimal text).
    bool XmlGetChildIntPtrValueByName(std::u16string_view tag, intptr_t& value) const;
    // The text of the child named tag, empty when there is none.
    std::u16string XmlGetChildStringValueByName(std::u16string_view tag) const;

    // Sets the text of the child named tag, appending the child when it is missing;
    // keepprevious true sets a default: an existing child is left alone.
    void XmlSetChildValueByName(std::u16string_view tag, std::u16string_view value,
                                bool keepprevious);
    // The same with the decimal text of value.
    void XmlSetChildValueByName(std::u16string_view tag, int32_t value, bool keepprevious);
    // Sets the child named tag to the decimal text of value, appending it when it is missing.
    void XmlSetChildValueByName(std::u16string_view tag, int32_t value);
    // Appends a new empty child named tag (duplicates allowed) and returns it.
    xml_node& XmlAddTag(std::u16string_view tag);
    // Removes the first child named tag, if any.
    void XmlRemoveChildByName(std::u16string_view tag);

    // Reads this node's value as an int32; false on malformed or out-of-range text.
    bool XmlGetIntValue(int32_t& ivalue) const;
    // Sets this node's value to the decimal text of ivalue.
    void XmlSetIntValue(const int32_t& ivalue);
    // Reads this node's value as an address; false on malformed or out-of-range text.
    bool XmlGetIntPtrValue(intptr_t& ip) const;
    // Sets this node's value to the decimal text of the address ip.
    void XmlSetIntPtrValue(intptr_t ip);

    // Size of this subtree's marshalled record, without the 4-byte total size field.
    // Throws std::length_error when the whole buffer would not fit in int32.
    int32_t DangerousGetSize() const;
    // A new buffer (new[], released with delete[]) holding this subtree, this node as root.
    uint8_t* XML_Tree_Marshal() const;
    // Replaces name, attributes, value and children from a marshalled tree; keeps parent.
    void XML_Tree_DeMarshal(const uint8_t* source);
    // Destroys the subtree below this node; the node itself stays usable.
    void Dispose();
    // A deep copy of this subtree as a new root (null parent link).
    std::unique_ptr<xml_node> Clone() const;
};

// A new root rebuilt from a marshalled tree that another program wrote, refusing a malformed one
// where the constructor reads what it can: throws std::runtime_error ("malformed marshalled
// tree: a string runs past the end of the buffer") for a negative total size, length or count,
// a field, string or child past the total size, or bytes left over after the last node. The
// buffer is never read beyond 4 + its total size either way.
std::unique_ptr<xml_node> ReadMarshalledStrictly(const void* marshalled);

// Name matching of the tree: equal after upper-casing each code unit.
bool XmlNamesMatch(std::u16string_view a, std::u16string_view b);

}  // namespace FilterSpace
