/*
 * Checks FixedText<N>, a text exactly N characters wide. What is assigned is cut or filled with
 * blanks on the right, so the trimming and column functions work on the padded text. Equality
 * follows from this too: "ab" and "ab  " compare equal once both are stored in four characters.
 */
#include "runtime/fixed_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using runtime::FixedText;

TEST(FixedText, IsBlankFilledOnAssignment) {
    FixedText<6> t;
    EXPECT_EQ(t.view(), "      ");
    EXPECT_TRUE(t.is_blank());
    t = "ab";
    EXPECT_EQ(t.view(), "ab    ");
    t = "abcdefgh";  // cut to its length
    EXPECT_EQ(t.view(), "abcdef");
    t = "x";  // a shorter text leaves no trace of the longer one
    EXPECT_EQ(t.view(), "x     ");
    t.blank();
    EXPECT_TRUE(t.is_blank());
    EXPECT_EQ(FixedText<3>("").view(), "   ");
}

// Only blanks come off, and only from the right: "a\t " keeps its tab and "  a b  " its leading
// blanks. The object holds the text padded to 8, while the free function gets the bare literal,
// yet both must give the same result.
TEST(FixedText, TrimsOnlyTrailingBlanks) {
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {{"  a b  ", "  a b"}, {"abc", "abc"}, {"   ", ""}, {"", ""}, {"a\t ", "a\t"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const FixedText<8> t(c.text);
        EXPECT_EQ(t.trimmed(), c.trimmed);
        EXPECT_EQ(t.used_length(), std::string(c.trimmed).size());
        EXPECT_EQ(t.str(), c.trimmed);
        EXPECT_EQ(runtime::trimmed(c.text), c.trimmed);
    }
}

TEST(FixedText, GivesColumnsCountedFromOne) {
    FixedText<10> t("SGROUP   4");
    EXPECT_EQ(t(1), 'S');
    EXPECT_EQ(t(10), '4');
    EXPECT_EQ(t.columns(1, 6), "SGROUP");
    EXPECT_EQ(t.columns(7, 10), "   4");
    EXPECT_EQ(t.columns(8, 80), "  4");  // cut at the last column
    EXPECT_EQ(t.columns(10, 10), "4");
    EXPECT_EQ(t.columns(11, 20), "");  // past the end
    EXPECT_EQ(t.columns(0, 3), "");    // there is no column 0
    EXPECT_EQ(t.columns(5, 3), "");    // first after last
    t(1) = 's';
    EXPECT_EQ(t.columns(1, 2), "sG");
    EXPECT_EQ(FixedText<10>::size(), 10U);
}

TEST(FixedText, ComparesAllItsCharacters) {
    EXPECT_EQ(FixedText<4>("ab"), FixedText<4>("ab  "));
    EXPECT_NE(FixedText<4>("ab"), FixedText<4>(" ab"));
}

}  // namespace
