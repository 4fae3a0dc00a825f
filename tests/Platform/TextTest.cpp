/*
 * Checks the conversions between UTF-8, UTF-16 and wide strings, with characters of one to four
 * UTF-8 bytes and with broken sequences.
 */
#include "Platform/Text.h"

#include <gtest/gtest.h>

TEST(TextTest, ConvertsEveryLengthOfSequence) {
    EXPECT_EQ(ToUtf16("aé€😀"), u"aé€😀");
    EXPECT_EQ(ToWide("aé€😀"), L"aé€😀");
    EXPECT_EQ(ToUtf8(u"aé€😀"), "aé€😀");
    EXPECT_EQ(ToUtf8(L"aé€😀"), "aé€😀");
}

TEST(TextTest, MalformedTextBecomesReplacementCharacters) {
    // A whole broken sequence gives one replacement character, and the z after it must survive.
    for (const char* malformed : {"\x80z", "\xC0\xAFz", "\xE2\x82z", "\xED\xA0\x80z", "\xF4\x90\x80\x80z", "\xFFz"})
        EXPECT_EQ(ToUtf16(malformed), u"\uFFFDz");
    EXPECT_EQ(ToUtf8(std::u16string{0xD83D, u'z'}), "\uFFFDz");
}
