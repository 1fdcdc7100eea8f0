/*
 * Checks the XML reader and writer against fixed text and against each other. Trees are built with
 * Add, written through a text writer into a string, a file or a counter, and read back through a
 * text reader; Describe then turns a tree into one string that can be compared. The read tables
 * also hold broken input, for which a tree and not an error is expected. Both directions must also
 * cope with depths that rule out recursion.
 */
#include <bcgfilter/settings/xml_parser.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <bcgfilter/settings/utf8.h>

namespace FilterSpace {
namespace {

// Builds a child with its value and attributes in one call. The node constructor only stores the
// parent link, so the push is what makes the child part of the tree. The reference stays valid
// when more children follow, since the list holds pointers.
xml_node& Add(xml_node& parent, std::u16string name, std::u16string value = u"",
              std::u16string attributes = u"") {
    parent.children.push_back(std::make_unique<xml_node>(&parent, std::move(name),
                                                         std::move(attributes), std::move(value)));
    return *parent.children.back();
}

std::u16string Written(const xml_node& node, const std::u16string& tabs = u"") {
    StringWriter writer;
    xml_parser::write_xmltree_into_file(&writer, &node, tabs);
    return writer.Text();
}

// A compact picture of a subtree: name[attributes]=value{children}, parts left out when empty.
std::string Describe(const xml_node& node) {
    // A node a with attributes b and one child c of value 1 comes out as a[b]{c=1}. The order of
    // children shows, parent links do not; ExpectParentLinks covers those.
    std::string out = ToUtf8(node.name);
    if (!node.attributes.empty()) out += "[" + ToUtf8(node.attributes) + "]";
    if (!node.value.empty()) out += "=" + ToUtf8(node.value);
    if (node.children.empty()) return out;
    out += "{";
    for (size_t i = 0; i < node.children.size(); ++i) {
        if (i) out += ",";
        out += Describe(*node.children[i]);
    }
    return out + "}";
}

std::string ReadIntoRoot(const std::u16string& text) {
    xml_node root;
    StringReader reader(text);
    xml_parser::read_xml_into_xmlsubtree(&reader, &root);
    return Describe(root);
}

void ExpectParentLinks(const xml_node& node) {
    for (const auto& child : node.children) {
        EXPECT_EQ(child->parent, &node) << ToUtf8(child->name);
        ExpectParentLinks(*child);
    }
}

// The pin description of the six-line example.
void BuildInputImage(xml_node& root) {
    xml_node& image = Add(root, u"InputImage0");
    Add(image, u"Width", u"640");
    Add(Add(image, u"ChannelsBitAllocation"), u"Channel0", u"8");
}

TEST(XmlParserWrite, IndentsOneTabPerLevel) {
    xml_node root;
    BuildInputImage(root);
    EXPECT_EQ(Written(*root.children[0]),
              u"<InputImage0>\n"
              u"\t<Width>640</Width>\n"
              u"\t<ChannelsBitAllocation>\n"
              u"\t\t<Channel0>8</Channel0>\n"
              u"\t</ChannelsBitAllocation>\n"
              u"</InputImage0>\n");

    xml_node width(nullptr, u"Width", u"", u"640");
    EXPECT_EQ(Written(width), u"<Width>640</Width>\n");
    EXPECT_EQ(Written(width, u"\t\t"), u"\t\t<Width>640</Width>\n");
}

TEST(XmlParserWrite, KeepsAttributesAndValuesVerbatim) {
    // Neither values nor attributes are escaped: the backslash, the less-than sign and the tab go
    // out as they are. The single space passed as tabs stands in front of the indentation at each
    // level, while the line break inside the value of w gets none.
    xml_node top(nullptr, u"top", u"a  b ", u"v\\n<\t");
    xml_node& deep = Add(Add(top, u"x", u"1"), u"y", u"2", u"k=\"v\"");
    Add(deep, u"z");
    Add(top, u"w", u"line\nbreak");
    EXPECT_EQ(Written(top, u" "),
              u" <top a  b >v\\n<\t\n"
              u" \t<x>1\n"
              u" \t\t<y k=\"v\">2\n"
              u" \t\t\t<z></z>\n"
              u" \t\t</y>\n"
              u" \t</x>\n"
              u" \t<w>line\nbreak</w>\n"
              u" </top>\n");

    xml_node unnamed;
    Add(unnamed, u"");
    EXPECT_EQ(Written(unnamed), u"<>\n\t<></>\n</>\n");
}

TEST(XmlParserWrite, IgnoresMissingStreamOrNode) {
    xml_node node(nullptr, u"a", u"", u"");
    StringWriter writer;
    xml_parser::write_xmltree_into_file(nullptr, &node, u"");
    xml_parser::write_xmltree_into_file(&writer, nullptr, u"");
    EXPECT_EQ(writer.Text(), u"");
    xml_parser::read_xml_into_xmlsubtree(nullptr, &node);
    StringReader reader(u"<b/>");
    xml_parser::read_xml_into_xmlsubtree(&reader, nullptr);
    EXPECT_TRUE(node.children.empty());
}

TEST(XmlParserRead, BuildsWhatTheTagsDescribe) {
    struct Case {
        std::u16string text;
        std::string tree;
    };
    // Text is gathered per element across its children, so 1, then b, then 3 gives a the value 13.
    // After leading blanks a name ends at the next blank, and the rest up to the closing bracket
    // is attributes. That is why text in front of the first tag becomes an element named junk.
    const std::vector<Case> cases = {
        {u"<a>1<b>2</b>3</a>", "{a=13{b=2}}"},
        {u"<a>x\\ny\\\\n\\</a>", "{a=x\ny\\\n\\}"},  // backslash n is a line feed
        {u"<a> x\ty\r\nz </a>", "{a= xyz }"},        // tabs and line breaks dropped
        {u"<a b=\"1\"  c/>", "{a[b=\"1\"  c]}"},     // empty element, attributes kept
        {u"<  a  b >", "{a[ b ]}"},
        {u"<a\r\n b=\"1\">v</a\n>", "{a[b=\"1\"]=v}"},  // tags split over lines
        {u"<Wid\nth>640</Width>", "{Width=640}"},
        {u"<a><b></x><c/>", "{a{b,c}}"},          // names of closing tags ignored
        {u"</x></y><a/>", "{a}"},                 // extra closing tags at the top
        {u"<a><b>open", "{a{b=open}}"},           // never closed
        {u"<a/>tail<b/>more", "=tailmore{a,b}"},  // text after the top element
        {u"junk <a>1</a>", "{junk[<a]=1}"},       // text before the first "<"
        {u"<a>x<y</a>", "{a=x{y</a}}"},           // "<" in a value starts a tag
        {u"<?xml version=\"1.0\"?>\r\n<a/>", "{xml[version=\"1.0\"],a}"},
        {u"<!-- note --><a/>", "{!--[note --]{a}}"},
        {u"<a>&amp;&#65;</a>", "{a=&amp;&#65;}"},
        {u"<a>\U0001F600</a>", "{a=\U0001F600}"},
        {u"", ""},
        {u"\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadIntoRoot(c.text), c.tree) << ToUtf8(c.text);
}

TEST(XmlParserRead, TakesEmptyNamesAsTags) {
    struct Case {
        std::u16string text;
        std::string tree;
    };
    const std::vector<Case> cases = {
        {u"<>", "{}"},  // one child with an empty name
        {u"<></>x", "=x{}"},
        {u"<>\n\t<a/></>\n<b/>", "{{a},b}"},
        {u"</>", ""},
        {u"<a/>\r\n<\r\n", "{a}"},  // a final "<" with only line breaks after it adds nothing
        {u"<", ""},
        {u"<a>x<", "{a=x}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadIntoRoot(c.text), c.tree) << ToUtf8(c.text);
}

TEST(XmlParserRead, StaysInsideTheGivenSubtree) {
    xml_node root;
    xml_node& target = Add(root, u"target", u"v");
    Add(root, u"other");
    // The two closing tags find nothing open and are skipped. Then a is added with value 1, its
    // first closing tag ends it and the next two are skipped as well. So 2 is appended to the v of
    // target, giving v2, and b lands beside a, not under root.
    StringReader reader(u"</up></up><a>1</a></a></a>2<b/>");
    xml_parser::read_xml_into_xmlsubtree(&reader, &target);
    EXPECT_EQ(Describe(root), "{target=v2{a=1,b},other}");
    ExpectParentLinks(root);
}

TEST(XmlParser, WrittenTreesReadBackIntoTheSameShape) {
    xml_node original;
    BuildInputImage(original);
    Add(*original.children[0], u"Data", u"-2147483648", u"a  b ");
    Add(original, u"Second", u"\u00E9\U0001F600");

    xml_node unnamed;  // an empty-named root with a child, as the plug-in builds them
    Add(unnamed, u"Width", u"640");

    for (const xml_node* tree : {&original, &unnamed}) {
        xml_node copy;
        // Each read adds to what copy already has, so writing and reading the children one at a
        // time rebuilds the full list without the root's own tag.
        for (const auto& child : tree->children) {
            StringReader reader(Written(*child));
            xml_parser::read_xml_into_xmlsubtree(&reader, &copy);
        }
        EXPECT_EQ(Describe(copy), Describe(*tree));
        ExpectParentLinks(copy);

        // Here the root is written too, as an element with an empty name, and comes back as the
        // single child of whole.
        xml_node whole;
        StringReader reader(Written(*tree));
        xml_parser::read_xml_into_xmlsubtree(&reader, &whole);
        ASSERT_EQ(whole.children.size(), 1u);
        EXPECT_EQ(Describe(*whole.children[0]), Describe(*tree));
    }
}

// The process id in the path keeps test processes that run at the same time off each other's file,
// and the removal after each test leaves nothing for the next.
class XmlParserFile : public testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path_); }

    std::string ReadFile() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const std::string& bytes) const {
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    std::string ReadTree() const {
        std::ifstream in(path_, std::ios::binary);
        Utf8Reader reader(in);
        xml_node root;
        xml_parser::read_xml_into_xmlsubtree(&reader, &root);
        return Describe(root);
    }

    std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                  ("xml_parser_test_" + std::to_string(::getpid()) + ".xml");
};

TEST_F(XmlParserFile, StoresUtf8AndReadsWindowsLineEnds) {
    xml_node root;
    xml_node& pin = Add(root, u"Pin", u"\U0001F600", u"k=\"\u00E9\"");
    Add(pin, u"\u20AC", u"\U00010437x");
    {
        // The inner block destroys the stream, which flushes it, before ReadFile opens the same
        // path.
        std::ofstream out(path_, std::ios::binary);
        Utf8Writer writer(out);
        xml_parser::write_xmltree_into_file(&writer, &pin, u"");
    }
    const std::string lf =
        "<Pin k=\"\xC3\xA9\">\xF0\x9F\x98\x80\n"
        "\t<\xE2\x82\xAC>\xF0\x90\x90\xB7x</\xE2\x82\xAC>\n"
        "</Pin>\n";
    EXPECT_EQ(ReadFile(), lf);
    EXPECT_EQ(ReadTree(), Describe(root));

    // Each line feed becomes a carriage return plus line feed, and a byte-order mark goes in
    // front; the reader must drop both and give the same tree.
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFile("\xEF\xBB\xBF" + crlf);
    EXPECT_EQ(ReadTree(), Describe(root));

    // FF can start no sequence and C3 lacks its second byte, so each becomes one U+FFFD, and the
    // less-than sign after C3 must still begin the closing tag.
    WriteFile("<a>\xFF\xC3</a>");
    EXPECT_EQ(ReadTree(), "{a=\xEF\xBF\xBD\xEF\xBF\xBD}");
}

// Counts what the writer produces without storing it: the text of a deep tree grows with the
// square of its depth.
class CountingWriter : public TextWriter {
public:
    void Write(std::u16string_view text) override { units += text.size(); }
    void WriteLine(std::u16string_view text) override {
        units += text.size() + 1;
        ++lines;
    }
    uint64_t units = 0;
    uint64_t lines = 0;
};

TEST(XmlParser, HandlesAMillionLevelsWithoutRecursion) {
    constexpr uint64_t kDepth = 1000000;
    std::u16string text;
    for (uint64_t i = 0; i < kDepth; ++i)
        text += u"<a>";
    for (uint64_t i = 0; i < kDepth; ++i)
        text += u"</a>";

    auto root = std::make_unique<xml_node>();
    StringReader reader(std::move(text));
    xml_parser::read_xml_into_xmlsubtree(&reader, root.get());

    uint64_t depth = 0;
    const xml_node* node = root.get();
    for (; !node->children.empty(); node = node->children[0].get()) {
        ASSERT_EQ(node->children.size(), 1u);
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);

    // Levels 0 to depth - 2 take an opening and a closing line of k tabs each ("<a>" and "</a>"
    // plus line ends); the deepest takes one line "<a></a>".
    CountingWriter writer;
    xml_parser::write_xmltree_into_file(&writer, root->children[0].get(), u"");
    // The deepest level has kDepth - 1 tabs, seven characters and a line end. Level k above it
    // takes k + 4 for the opening line and k + 5 for the closing one, together 2k + 9. A depth of
    // 2 gives 9 + 9 = 18. At a million levels the sum is about 10 to the power 12, hence the
    // 64-bit counters.
    uint64_t expected_units = (kDepth - 1) + 8;
    for (uint64_t k = 0; k + 1 < kDepth; ++k)
        expected_units += 2 * k + 9;
    EXPECT_EQ(writer.lines, 2 * kDepth - 1);
    EXPECT_EQ(writer.units, expected_units);

    // Destroying the million levels is part of the test and must not recurse per level either.
    root.reset();
}

}  // namespace
}  // namespace FilterSpace
