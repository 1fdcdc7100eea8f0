/*
 * Converts between a HostNode tree and its tagged text. The writer recurses through the tree; the
 * reader walks the text once, with TakeTag and TakeValue shortening the same string_view in turn.
 * Each tag moves the reader's place in the tree, and the text after it goes to the element then
 * open.
 */
#include "host/xml_text.h"

namespace FilterSpace {

namespace {

enum class TagKind { empty, opening, closing };

void WriteNode(std::string& out, const HostNode& node, const std::string& tabs) {
    out += tabs + "<" + node.name;
    if (!node.attributes.empty()) out += " " + node.attributes;
    out += ">" + node.value;
    // A leaf closes on the line it opened. The line breaks and tabs written around children are
    // dropped again by TakeValue, so the layout does not end up in a value.
    if (!node.children.empty()) {
        out += "\n";
        for (const HostNode& child : node.children)
            WriteNode(out, child, tabs + "\t");
        out += tabs;
    }
    out += "</" + node.name + ">\n";
}

// Splits the text of one tag (without "<" and ">") into its kind, name and attributes.
TagKind InterpretTag(std::string_view tag, HostNode& node) {
    TagKind kind = TagKind::opening;
    if (tag.starts_with('<')) tag.remove_prefix(1);
    if (tag.starts_with('?')) tag.remove_prefix(1);
    if (tag.starts_with('/')) {
        tag.remove_prefix(1);
        kind = TagKind::closing;
    }
    if (tag.ends_with('>')) tag.remove_suffix(1);
    // An XML declaration ends in "?" and so becomes a childless node named xml.
    if (tag.ends_with('?') || tag.ends_with('/')) {
        tag.remove_suffix(1);
        kind = TagKind::empty;
    }
    const size_t start = tag.find_first_not_of(' ');
    const size_t space = start == std::string_view::npos ? start : tag.find(' ', start);
    node.name = std::string(tag.substr(0, space));
    if (space != std::string_view::npos) node.attributes = std::string(tag.substr(space + 1));
    return kind;
}

// Text up to and including the next ">", line breaks dropped.
std::string TakeTag(std::string_view& text) {
    std::string tag;
    while (!text.empty()) {
        const char c = text.front();
        text.remove_prefix(1);
        if (c != '\r' && c != '\n') tag += c;
        if (c == '>') break;
    }
    return tag;
}

// Text up to the next "<" (consumed), tabs and line breaks dropped, then every backslash-n
// turned into a line feed.
std::string TakeValue(std::string_view& text) {
    std::string raw;
    while (!text.empty()) {
        const char c = text.front();
        text.remove_prefix(1);
        if (c == '<') break;
        if (c != '\t' && c != '\r' && c != '\n') raw += c;
    }
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
        const bool escape = raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n';
        value += escape ? '\n' : raw[i];
        i += escape ? 1 : 0;
    }
    return value;
}

}  // namespace

std::string WriteXmlText(const HostNode& node) {
    std::string out;
    WriteNode(out, node, "");
    return out;
}

void ReadXmlText(std::string_view text, HostNode& root) {
    std::vector<HostNode*> path{&root};
    while (!text.empty()) {
        HostNode element;
        const TagKind kind = InterpretTag(TakeTag(text), element);
        if (kind == TagKind::closing) {
            // The closing name is not compared; a surplus closing tag is ignored, so root stays on
            // the path.
            if (path.size() > 1) path.pop_back();
        } else {
            path.back()->children.push_back(std::move(element));
            // Only the deepest open element gains children, so if its container moves them while
            // growing, no pointer in path refers to a moved node.
            if (kind == TagKind::opening) path.push_back(&path.back()->children.back());
        }
        // After a closing or empty tag this is the parent, whose pieces of text are joined: x
        // before a child and y after it give xy.
        path.back()->value += TakeValue(text);
    }
}

}  // namespace FilterSpace
