#include "runtime/characters.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/fixed_text.h"

namespace {

// "é" is two bytes in UTF-8, "€" three, "𝛼" four.
struct CutCase {
    const char* text;
    std::size_t n;
    const char* characters;  // leading_characters(text, n)
    const char* bytes;       // leading_bytes(text, n)
};

const CutCase CUTS[] = {
    {"abcdef", 3, "abc", "abc"},
    {"abc", 10, "abc", "abc"},
    {"", 4, "", ""},
    {"ab\xC3\xA9"
     "cd",
     3, "ab\xC3\xA9", "ab"},  // é would be split at byte 3
    {"ab\xC3\xA9"
     "cd",
     4,
     "ab\xC3\xA9"
     "c",
     "ab\xC3\xA9"},
    {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC", ""},  // €€
    {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC\xE2\x82\xAC", "\xE2\x82\xAC"},
    {"x\xF0\x9D\x9B\xBCy", 2, "x\xF0\x9D\x9B\xBC", "x"},  // x𝛼y
    {"x\xF0\x9D\x9B\xBCy", 5, "x\xF0\x9D\x9B\xBCy", "x\xF0\x9D\x9B\xBC"},
    // bytes of another 8-bit code, and a stray continuation byte, count one each
    {"\xE9t\xE9", 2, "\xE9t", "\xE9t"},
    {"\x80\x80z", 2, "\x80\x80", "\x80\x80"},
};

TEST(CharactersTest, CutsFallBetweenCharacters) {
    for (const CutCase& c : CUTS) {
        SCOPED_TRACE(std::string(c.text) + " cut at " + std::to_string(c.n));
        EXPECT_EQ(runtime::leading_characters(c.text, c.n), c.characters);
        EXPECT_EQ(runtime::leading_bytes(c.text, c.n), c.bytes);
    }
}

TEST(CharactersTest, CountsCharactersNotBytes) {
    EXPECT_EQ(runtime::character_count(""), 0U);
    EXPECT_EQ(runtime::character_count("abc"), 3U);
    EXPECT_EQ(runtime::character_count("Kristall_\xC3\xBC"
                                       "ber"),
              13U);  // Kristall_über
    EXPECT_EQ(runtime::character_count("\xE2\x82\xAC\xF0\x9D\x9B\xBC"), 2U);
    EXPECT_EQ(runtime::character_count("\xC3"), 1U);  // a lead byte at the end
}

TEST(CharactersTest, AFixedTextLeavesOutALetterThatDoesNotFitWhole) {
    const runtime::FixedText<4> text("abc\xC3\xA9");
    EXPECT_EQ(text.view(), "abc ");
    const runtime::FixedText<5> whole("abc\xC3\xA9xyz");
    EXPECT_EQ(whole.view(), "abc\xC3\xA9");
}

}  // namespace
