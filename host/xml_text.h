// The text form of a settings tree that the plug-in's settings files use: one element per
// node, the attribute text verbatim in the opening tag, the value as plain text with nothing
// escaped, children indented by one tab per level, "\n" line ends, UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "host/host_tree.h"

namespace FilterSpace {

std::string WriteXmlText(const HostNode& node);
// Appends the elements of the text below root, as the plug-in's reader does: tags may be
// unbalanced, line breaks and tabs outside values are dropped, "\n" (backslash, n) in a value
// becomes a line feed.
void ReadXmlText(std::string_view text, HostNode& root);

}  // namespace FilterSpace
