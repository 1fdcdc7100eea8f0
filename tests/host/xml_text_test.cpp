/*
 * Checks the conversion between trees and indented XML text. Writing is regular: a leaf takes one
 * line, and children go one tab deeper. Reading is lenient, and it adds the elements it finds as
 * children of the node passed in, so the tests look under root for the result.
 */
#include "host/xml_text.h"

#include <gtest/gtest.h>

namespace FilterSpace {
namespace {

TEST(XmlTextTest, WritesOneElementPerNodeWithTabIndentation) {
    HostNode pin{"InputImage0", "", "", {}};
    pin.Add("Width", "640");
    pin.Add("ChannelsBitAllocation").Add("Channel0", "8");
    EXPECT_EQ(WriteXmlText(pin),
              "<InputImage0>\n\t<Width>640</Width>\n\t<ChannelsBitAllocation>\n"
              "\t\t<Channel0>8</Channel0>\n\t</ChannelsBitAllocation>\n</InputImage0>\n");
    // Attributes are one raw string, written after the name with their double and trailing spaces
    // intact.
    EXPECT_EQ(WriteXmlText(HostNode{"Width", "a  b ", "640", {}}), "<Width a  b >640</Width>\n");
}

TEST(XmlTextTest, ReadsBackWhatItWrites) {
    HostNode top{"FilterSettings", "", "", {}};
    top.Add("InputImage0", "").Add("Width", "640");
    top.Add("Brightness", "-20");
    top.children[0].attributes = "a  b ";
    HostNode root;
    ReadXmlText(WriteXmlText(top), root);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(WriteXmlText(root.children[0]), WriteXmlText(top));
}

TEST(XmlTextTest, ReadsLenientlyAsThePluginDoes) {
    // Text on both sides of a child is joined (1 and 3 give 13), a backslash followed by n becomes
    // a line break, and real tabs and line breaks vanish. A closing tag ends the innermost open
    // element whatever its name, surplus ones are ignored, and the end of input closes the rest.
    const struct {
        const char* text;
        const char* rewritten;  // root's children written back
    } cases[] = {
        {"<a>1<b>2</b>3</a>", "<a>13\n\t<b>2</b>\n</a>\n"},
        {"<a>x\\ny</a>", "<a>x\ny</a>\n"},
        {"<a>x\ty\r\n</a>", "<a>xy</a>\n"},
        {"<a\n>1</c></a></a>", "<a>1</a>\n"},
        {"<?xml version=\"1.0\"?><a/>", "<xml version=\"1.0\"></xml>\n<a></a>\n"},
        {"<a><b>1</a>", "<a>\n\t<b>1</b>\n</a>\n"},
        {"<>", "<></>\n"},
    };
    for (const auto& c : cases) {
        HostNode root;
        ReadXmlText(c.text, root);
        std::string written;
        // One text can yield several top-level elements, as the XML declaration becomes an element
        // of its own beside a.
        for (const HostNode& child : root.children)
            written += WriteXmlText(child);
        EXPECT_EQ(written, c.rewritten) << c.text;
    }
}

}  // namespace
}  // namespace FilterSpace
