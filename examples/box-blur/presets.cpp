// Presets in the XML text form of settings trees:
//   <BoxBlur>
//   	<Radius>3</Radius>
//   </BoxBlur>
#include <fstream>

#include <bcgfilter/settings/text_stream.h>
#include <bcgfilter/settings/xml_parser.h>
#include "box_blur.h"

namespace BoxBlur {

using FilterSpace::xml_node;
using FilterSpace::xml_parser;

// Replaces an existing file at that path.
void SavePreset(const std::string& path, int32_t radius) {
    xml_node preset;
    preset.name = u"BoxBlur";
    preset.XmlSetChildValueByName(u"Radius", radius);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    FilterSpace::Utf8Writer text(file);
    xml_parser::write_xmltree_into_file(&text, &preset, u"");
    // Closing flushes the buffered text, so the test below catches a failed open as well as a
    // write that fails only at the end.
    file.close();
    if (!file) throw FilterError("cannot write the preset file " + path);
}

// The parser hangs the file's elements under an empty root, so the preset is looked up as its
// child. ReadRadius then applies the same rules as for a settings tree: no "Radius" gives 1, and
// 60 throws.
int32_t LoadPreset(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw FilterError("cannot read the preset file " + path);
    FilterSpace::Utf8Reader text(file);
    xml_node root;
    xml_parser::read_xml_into_xmlsubtree(&text, &root);
    const xml_node* preset = root.XmlFindChild(u"BoxBlur");
    if (!preset) throw FilterError(path + " is not a box blur preset (no \"BoxBlur\" element)");
    return ReadRadius(*preset);
}

}  // namespace BoxBlur
