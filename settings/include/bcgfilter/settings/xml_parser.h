// The indented XML-like text form of settings trees. One element per node: the attribute text
// is copied verbatim into the opening tag and the value written as plain text; nothing is
// escaped and no comments, declarations or entities are recognised. The reader never reports
// an error: it builds whatever tree the tags describe. Reading, writing and destroying never
// recurse once per level, so files of any depth are safe.
#pragma once

#include <cstdint>
#include <string>

#include <bcgfilter/settings/text_stream.h>
#include <bcgfilter/settings/xml_node.h>

namespace FilterSpace {

// Writes and reads the text form; it keeps no state, every routine is static.
class xml_parser {
public:
    xml_parser() = default;

    // Writes node and its subtree, node's lines indented by tabs and each level below by one
    // more tab: "<name attributes>value", then (with children) a line end, the children and
    // tabs again, then "</name>" and a line end. Does nothing when sw or node is null.
    static void write_xmltree_into_file(TextWriter* sw, const xml_node* node,
                                        const std::u16string& tabs);

    // Appends the elements read from sr below node: the file's top element becomes a new child
    // of node. Text between tags is appended to the value of the enclosing element, with "\n"
    // (backslash, n) turned into a line feed and tabs and line breaks dropped. Closing tags
    // are not matched by name; one that would leave node is ignored, so that nothing outside
    // node's subtree changes. Does nothing when sr or node is null.
    static void read_xml_into_xmlsubtree(TextReader* sr, xml_node* node);

private:
    // Tag kinds; kNoTag stands for a "<" that only line breaks follow at the end of the
    // stream, which adds nothing.
    static constexpr int32_t kEmptyElement = 0;
    static constexpr int32_t kOpeningTag = 1;
    static constexpr int32_t kClosingTag = 2;
    static constexpr int32_t kNoTag = -1;

    // Reads up to and including the next ">" (or to the end), line breaks dropped.
    static int32_t read_tag(TextReader& xml, std::u16string& name, std::u16string& attributes);
    // Strips the markers from xml_tag and splits it into name and attribute text.
    static int32_t interpret_tag(std::u16string& xml_tag, std::u16string& name,
                                 std::u16string& attributes);
    // Reads up to the next "<" (consumed) or the end, tabs and line breaks dropped.
    static void read_value(TextReader& xml, std::u16string& value);
};

}  // namespace FilterSpace
