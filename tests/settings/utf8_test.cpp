/*
 * Checks the conversions between UTF-16 text and UTF-8 bytes. Valid strings go through ToUtf8 and
 * FromUtf8 and must come back equal. Unpaired surrogates and malformed byte runs must turn into
 * U+FFFD instead of failing or vanishing.
 */
#include <bcgfilter/settings/utf8.h>

#include <gtest/gtest.h>

namespace FilterSpace {
namespace {

TEST(Utf8, RoundTripsEveryLengthOfSequence) {
    const std::u16string texts[] = {u"",      u"Width",  u"Lineáris szűrők",
                                    u"€ 100", u"𝄞 clef", u"\u007F\u0080\u07FF\u0800\uFFFF"};
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(ToUtf8(text));
        EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    }
    // Fixed bytes pin the encoding itself, since two conversions wrong in the same way would still
    // round-trip. U+0151 is 101 010001 in binary, which gives C5 and 91.
    EXPECT_EQ(ToUtf8(u"ő"), "\xC5\x91");
    EXPECT_EQ(ToUtf8(u"𝄞"), "\xF0\x9D\x84\x9E");
}

TEST(Utf8, ReplacesWhatHasNoFormOnTheOtherSide) {
    const std::u16string lone_high(1, char16_t{0xD834}), lone_low(1, char16_t{0xDD1E});
    EXPECT_EQ(ToUtf8(lone_high + u"a"),
              "\xEF\xBF\xBD"
              "a");
    EXPECT_EQ(ToUtf8(u"a" + lone_low), "a\xEF\xBF\xBD");
    struct Case {
        const char* bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"a\xE2\x82", u"a\uFFFD"},                // cut short
        {"\xEF\xBB\xBFx", u"x"},                  // a leading byte-order mark is dropped
        {"x\xEF\xBB\xBF", u"x\uFEFF"},            // elsewhere it is a character
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromUtf8(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace FilterSpace
