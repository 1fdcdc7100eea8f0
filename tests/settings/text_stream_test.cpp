/*
 * Checks the streams that carry text as UTF-16 code units. Utf8Reader and Utf8Writer convert from
 * and to UTF-8 bytes, while StringReader and StringWriter work on text in memory. The helpers
 * below run a whole text through one stream, and ReadAll serves both readers through TextReader.
 * In the cases here, ill-formed input comes out as U+FFFD instead of raising an error.
 */
#include <bcgfilter/settings/text_stream.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace FilterSpace {
namespace {

std::u16string ReadAll(TextReader& reader) {
    std::u16string out;
    // The unit stays an int32_t until it has been compared with kEnd, and is narrowed to char16_t
    // only afterwards.
    for (int32_t unit = reader.Read(); unit != TextReader::kEnd; unit = reader.Read()) {
        out += static_cast<char16_t>(unit);
    }
    return out;
}

std::u16string DecodeUtf8(const std::string& bytes) {
    std::istringstream in(bytes);
    Utf8Reader reader(in);
    return ReadAll(reader);
}

std::string EncodeUtf8(std::u16string_view text) {
    std::ostringstream out;
    Utf8Writer writer(out);
    writer.Write(text);
    // The text is taken while the writer still exists, so Write itself must have passed everything
    // to the stream.
    return out.str();
}

TEST(Utf8Reader, DecodesWellFormedTextIntoCodeUnits) {
    struct Case {
        std::string bytes;
        std::u16string units;
    };
    // For example E2 82 AC carries the bits 2, 02 and 2C, which join to U+20AC. A carriage return
    // passes through unchanged.
    const std::vector<Case> cases = {
        {"", u""},
        {"Width", u"Width"},
        {"Line\r\nend", u"Line\r\nend"},
        {"\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"\xF0\x9F\x98\x80!", u"\U0001F600!"},      // surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},        // highest code point
        {"\xEF\xBB\xBFx\xEF\xBB\xBF", u"x\uFEFF"},  // only a leading mark is dropped
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeUtf8(c.bytes), c.units) << c.bytes;
}

TEST(Utf8Reader, ReplacesEachIllFormedSequenceWithOneReplacementCharacter) {
    struct Case {
        std::string bytes;
        std::u16string units;
    };
    // The number of marks shows where decoding resumes. E2 82 is a valid start, so both bytes
    // share one mark; 80 cannot follow E0, so E0 gets its own mark and each 80 after it another.
    const std::vector<Case> cases = {
        {"\x80z", u"\uFFFDz"},                              // stray continuation byte
        {"\xE2\x82z", u"\uFFFDz"},                          // truncated, next byte kept
        {"\xF0\x9F\x98", u"\uFFFD"},                        // truncated at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong lead byte
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xFF\xFE"
         "a",
         u"\uFFFD\uFFFDa"},
        {"\xC3\xC3\xA9", u"\uFFFD\u00E9"},  // a lead byte where a continuation belongs
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeUtf8(c.bytes), c.units) << c.bytes;
}

TEST(Utf8Reader, PeekLooksAheadWithoutConsuming) {
    std::istringstream in(
        "\xF0\x9F\x98\x80"
        "a");
    // One four-byte character gives two units, so after the first Read the reader must still hold
    // the second half, DE00, for Peek.
    Utf8Reader reader(in);
    EXPECT_EQ(reader.Peek(), 0xD83D);
    EXPECT_EQ(reader.Peek(), 0xD83D);
    EXPECT_EQ(reader.Read(), 0xD83D);
    EXPECT_EQ(reader.Peek(), 0xDE00);
    EXPECT_EQ(reader.Read(), 0xDE00);
    EXPECT_EQ(reader.Read(), u'a');
    EXPECT_EQ(reader.Peek(), TextReader::kEnd);
    EXPECT_EQ(reader.Read(), TextReader::kEnd);
    // Reading past the end keeps returning kEnd.
    EXPECT_EQ(reader.Read(), TextReader::kEnd);
}

TEST(Utf8Writer, EncodesPairsAndReplacesLoneSurrogates) {
    EXPECT_EQ(EncodeUtf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The unit after a lone high surrogate is not swallowed: x is still written.
    EXPECT_EQ(EncodeUtf8(u"\xD83Dx"), "\xEF\xBF\xBDx");
    EXPECT_EQ(EncodeUtf8(u"\xDE00"), "\xEF\xBF\xBD");

    std::ostringstream out;
    Utf8Writer writer(out);
    writer.Write(u"<a>");
    writer.WriteLine(u"\u00E9");
    // An empty line still writes its line feed, and no carriage return is added.
    writer.WriteLine(u"");
    EXPECT_EQ(out.str(), "<a>\xC3\xA9\n\n");

    std::u16string every_character;
    // Samples the whole range. A step of 63 lowers the last six bits by one each time, so the
    // final UTF-8 byte takes many different values.
    for (char32_t cp = 1; cp <= 0x10FFFF; cp += 0x3F) {
        // Surrogates are not characters: alone they would come back as U+FFFD and break the round
        // trip.
        if (cp >= 0xD800 && cp < 0xE000) continue;
        if (cp < 0x10000) {
            every_character += static_cast<char16_t>(cp);
        } else {
            // Subtracting 0x10000 leaves 20 bits, ten for each half: U+1F600 gives F600, hence
            // D800 + 3D and DC00 + 200.
            every_character += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            every_character += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(every_character)), every_character);
}

TEST(StringStreams, ReadAndCollectCodeUnits) {
    StringReader reader(u"a\U0001F600");
    EXPECT_EQ(reader.Peek(), u'a');
    EXPECT_EQ(ReadAll(reader), u"a\U0001F600");
    EXPECT_EQ(reader.Peek(), TextReader::kEnd);

    StringWriter writer;
    writer.Write(u"x");
    writer.WriteLine(u"y");
    writer.WriteLine(u"");
    EXPECT_EQ(writer.Text(), u"xy\n\n");
}

}  // namespace
}  // namespace FilterSpace
