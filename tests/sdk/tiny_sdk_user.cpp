// The smallest SDK user: a settings tree and Base64, linked through bcgfilter-sdk.pc.
#include <cstdio>
#include <memory>

#include <bcgfilter/settings/utf8.h>
#include <bcgfilter/settings/xml_node.h>
#include <bcgfilter/util/base64.h>

// Sends a width of 640 through the marshalled form into a second tree, then prints the text read
// from that copy and its Base64. The caller owns the marshalled array, hence the unique_ptr.
// "Width=640" is nine bytes, so twelve Base64 characters.
int main() {
    FilterSpace::xml_node tree;
    tree.XmlSetChildValueByName(u"Width", 640);
    const auto marshalled = std::unique_ptr<uint8_t[]>(tree.XML_Tree_Marshal());
    const FilterSpace::xml_node copy(marshalled.get());
    const std::string text =
        "Width=" + FilterSpace::ToUtf8(copy.XmlGetChildStringValueByName(u"Width"));
    std::printf("%s as Base64: %s\n", text.c_str(),
                FilterSpace::base64(reinterpret_cast<const uint8_t*>(text.data()),
                                    static_cast<int32_t>(text.size()))
                    .c_str());
    return 0;
}
