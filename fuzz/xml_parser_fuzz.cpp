// Reads arbitrary bytes as a UTF-8 settings file and writes the tree back; checks that the
// decoded characters survive a trip through the UTF-8 writer and reader unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <bcgfilter/settings/text_stream.h>
#include <bcgfilter/settings/xml_parser.h>

using namespace FilterSpace;

namespace {

std::u16string DecodeUtf8(const std::string& bytes) {
    std::istringstream in(bytes);
    Utf8Reader reader(in);
    std::u16string out;
    for (int32_t unit = reader.Read(); unit != TextReader::kEnd; unit = reader.Read()) {
        out += static_cast<char16_t>(unit);
    }
    return out;
}

// Decoded text holds no lone surrogates, so its UTF-8 form decodes to the same code units. A "<"
// goes first so that a leading U+FEFF of the text is not taken for a byte order mark.
void CheckUtf8RoundTrip(const std::string& bytes) {
    const std::u16string text = DecodeUtf8(bytes);
    std::ostringstream encoded;
    Utf8Writer writer(encoded);
    writer.Write(u"<");
    writer.Write(text);
    if (DecodeUtf8(encoded.str()) != u"<" + text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream file(bytes);
    Utf8Reader reader(file);
    xml_node root;
    xml_parser::read_xml_into_xmlsubtree(&reader, &root);

    StringWriter text;
    xml_parser::write_xmltree_into_file(&text, &root, u"");

    CheckUtf8RoundTrip(bytes);
    return 0;
}
