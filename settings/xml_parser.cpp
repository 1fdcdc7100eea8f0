/*
 * Converts between a character stream and an xml_node tree. Reading alternates read_tag, which
 * consumes up to and including a ">", with read_value, which consumes the text after it and the
 * "<" of the next tag; the two must stay paired, and interpret_tag therefore accepts tags with
 * that "<" already gone. Writing closes a childless element right after its value and gives others
 * an indented closing tag after their children.
 */
#include <bcgfilter/settings/xml_parser.h>

#include <memory>
#include <vector>

namespace FilterSpace {

namespace {

bool IsLineBreak(int32_t unit) {
    return unit == u'\r' || unit == u'\n';
}

// Appends text with every backslash that is followed by "n" (scanning from the left) turned
// into a line feed.
void AppendValue(std::u16string& value, const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to pair with and is copied as it is.
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
            value += u'\n';
            ++i;
        } else {
            value += text[i];
        }
    }
}

// "<name attributes>value" at the indentation.
void WriteOpening(TextWriter& sw, const xml_node& node, const std::u16string& indent) {
    sw.Write(indent);
    sw.Write(u"<");
    sw.Write(node.name);
    if (!node.attributes.empty()) {
        sw.Write(u" ");
        sw.Write(node.attributes);
    }
    sw.Write(u">");
    sw.Write(node.value);
}

void WriteClosing(TextWriter& sw, const xml_node& node) {
    sw.Write(u"</");
    sw.Write(node.name);
    sw.WriteLine(u">");
}

}  // namespace

// Depth first with an explicit stack of the open elements, each with the index of its next
// child to write; indent always holds tabs plus one tab per open element.
void xml_parser::write_xmltree_into_file(TextWriter* sw, const xml_node* node,
                                         const std::u16string& tabs) {
    if (!sw || !node) return;
    struct OpenElement {
        const xml_node* node;
        size_t next_child;
    };
    std::vector<OpenElement> open;
    std::u16string indent = tabs;
    const xml_node* next = node;
    while (true) {
        if (next) {
            WriteOpening(*sw, *next, indent);
            if (next->children.empty()) {
                WriteClosing(*sw, *next);
            } else {
                sw->WriteLine(u"");
                open.push_back({next, 0});
                indent += u'\t';
            }
        }
        if (open.empty()) return;
        OpenElement& top = open.back();
        // The index moves on before the child is written, so once the child is closed and popped,
        // the same entry goes on with the next sibling.
        if (top.next_child < top.node->children.size()) {
            next = top.node->children[top.next_child++].get();
        } else {
            next = nullptr;
            // Dropping this element's tab first lines its closing tag up with its opening one. The
            // entry is popped last because top refers into the vector.
            indent.pop_back();
            sw->Write(indent);
            WriteClosing(*sw, *top.node);
            open.pop_back();
        }
    }
}

void xml_parser::read_xml_into_xmlsubtree(TextReader* sr, xml_node* node) {
    if (!sr || !node) return;
    xml_node* current = node;
    std::u16string name;
    std::u16string attributes;
    std::u16string value;
    while (sr->Peek() != TextReader::kEnd) {
        const int32_t kind = read_tag(*sr, name, attributes);
        if (kind == kEmptyElement || kind == kOpeningTag) {
            current->children.push_back(
                std::make_unique<xml_node>(current, std::move(name), std::move(attributes), u""));
            if (kind == kOpeningTag) current = current->children.back().get();
        } else if (kind == kClosingTag && current != node) {
            // The test against node stops the climb at the element the caller passed in, so a
            // surplus closing tag does not lead outside its subtree.
            current = current->parent;
        }
        read_value(*sr, value);
        // The text goes to the element that is open after the tag. If a contains x, an empty
        // element b and then y, the value of a becomes "xy".
        if (!value.empty()) AppendValue(current->value, value);
    }
}

int32_t xml_parser::read_tag(TextReader& xml, std::u16string& name, std::u16string& attributes) {
    name.clear();
    attributes.clear();
    std::u16string text;
    for (int32_t unit = xml.Read(); unit != TextReader::kEnd; unit = xml.Read()) {
        if (IsLineBreak(unit)) continue;
        text += static_cast<char16_t>(unit);
        if (unit == u'>') break;
    }
    // Only a "<" and line breaks were left before the end of the stream.
    if (text.empty() || text == u"<") return kNoTag;
    return interpret_tag(text, name, attributes);
}

int32_t xml_parser::interpret_tag(std::u16string& xml_tag, std::u16string& name,
                                  std::u16string& attributes) {
    int32_t kind = kOpeningTag;
    // The marks are peeled from the outside in, so the order matters. An XML declaration loses
    // both question marks and comes out as an empty element named xml, which keeps the elements
    // after it from nesting inside it.
    if (xml_tag.starts_with(u'<')) xml_tag.erase(0, 1);
    if (xml_tag.starts_with(u'?')) xml_tag.erase(0, 1);
    if (xml_tag.starts_with(u'/')) {
        xml_tag.erase(0, 1);
        kind = kClosingTag;
    }
    if (xml_tag.ends_with(u'>')) xml_tag.pop_back();
    if (xml_tag.ends_with(u'?') || xml_tag.ends_with(u'/')) {
        xml_tag.pop_back();
        kind = kEmptyElement;
    }
    // The name ends at the first space after a non-space code unit.
    const size_t name_start = xml_tag.find_first_not_of(u' ');
    const size_t split =
        name_start == std::u16string::npos ? name_start : xml_tag.find(u' ', name_start);
    if (split == std::u16string::npos) {
        name = xml_tag;
        attributes.clear();
    } else {
        name = xml_tag.substr(name_start, split - name_start);
        // For "br /" the slash is already gone and split is 2, the last index of "br "; substr(3)
        // starts exactly at the end, which is valid and gives empty attributes.
        attributes = xml_tag.substr(split + 1);
    }
    return kind;
}

void xml_parser::read_value(TextReader& xml, std::u16string& value) {
    value.clear();
    for (int32_t unit = xml.Read(); unit != TextReader::kEnd && unit != u'<'; unit = xml.Read()) {
        // Tabs and line breaks are dropped so that the layout between elements does not become
        // part of a value; spaces are kept.
        if (unit == u'\t' || IsLineBreak(unit)) continue;
        value += static_cast<char16_t>(unit);
    }
}

}  // namespace FilterSpace
