// Reads arbitrary bytes as a UTF-8 settings file, writes the tree back and checks that the
// written text survives a trip through the UTF-8 adapters unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "settings/text_stream.h"
#include "settings/xml_parser.h"

using namespace FilterSpace;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
    Utf8Reader reader(file);
    xml_node root;
    xml_parser::read_xml_into_xmlsubtree(&reader, &root);

    StringWriter text;
    xml_parser::write_xmltree_into_file(&text, &root, u"");

    // Decoded text holds no lone surrogates, so its UTF-8 form decodes to the same code units.
    std::ostringstream bytes;
    Utf8Writer writer(bytes);
    writer.Write(text.Text());
    std::istringstream again(bytes.str());
    Utf8Reader reread(again);
    for (char16_t unit : text.Text()) {
        if (reread.Read() != unit) std::abort();
    }
    if (reread.Read() != TextReader::kEnd) std::abort();
    return 0;
}
