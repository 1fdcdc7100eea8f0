/*
 * Checks the conversions between UTF-16 strings and byte strings, which work unit by unit and do
 * no character encoding.
 */
#include <bcgfilter/util/string_conversions.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace FilterSpace {
namespace {

TEST(StringConversions, WideToNarrowKeepsLowByte) {
    EXPECT_EQ(StringTostring(u""), "");
    EXPECT_EQ(StringTostring(u"Width"), "Width");
    // U+0141 keeps only 0x41, the letter A, so different characters can give the same byte.
    EXPECT_EQ(StringTostring(u"\u00E9\uFFE9\u0141"), "\xE9\xE9\x41");
}

TEST(StringConversions, NarrowToWideSignExtends) {
    EXPECT_EQ(stringToString(""), u"");
    EXPECT_EQ(stringToString("A\x7F"), u"A\u007F");
    // Bytes from 0x80 up get 0xFF as their high byte.
    EXPECT_EQ(stringToString("\xE9\x80\xFF"), u"\uFFE9\uFF80\uFFFF");

    std::string all_bytes;
    for (int b = 0; b < 256; ++b)
        all_bytes += static_cast<char>(b);
    // Sign extension changes only the high byte, so the way back restores all 256 values.
    EXPECT_EQ(StringTostring(stringToString(all_bytes)), all_bytes);
}

TEST(StringConversions, CharstringIsZeroTerminatedCopyOfLowBytes) {
    std::unique_ptr<char[]> width(StringToCharstring(u"Width"));
    EXPECT_EQ(std::string(width.get(), 6), std::string("Width\0", 6));

    std::unique_ptr<char[]> inner_zero(StringToCharstring(u"a\u0100b"));
    // U+0100 has a zero low byte, which lands inside the copy; reading 4 characters covers it and
    // the terminator.
    EXPECT_EQ(std::string(inner_zero.get(), 4), std::string("a\0b\0", 4));

    std::unique_ptr<char[]> empty(StringToCharstring(u""));
    EXPECT_EQ(empty[0], '\0');
}

}  // namespace
}  // namespace FilterSpace
