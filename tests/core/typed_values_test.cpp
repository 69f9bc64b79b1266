// The read of a typed line: values beyond those a prompt reads are named, within 80 columns.
#include "core/typed_values.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "support/shell_fixture.h"

namespace {

using testing_support::ShellTest;

// Checks the notice that names what a typed line holds beyond the values asked for, and the reads
// that print it. The first test calls the text builder directly; the second passes typed lines to
// the readers with arrays filled with -1, so an element the read left alone shows, and compares
// status, console output and contents.
TEST(NotReadText, NamesTheValuesWithinEightyColumns) {
    struct Case {
        std::vector<std::string> values;
        std::string text;
    };
    const std::string long_value(90, '7');
    const Case cases[] = {
        {{"8", "5", "90", "90", "90"}, " Not read: 8 5 90 90 90"},
        {std::vector<std::string>(40, "12"), " Not read: " + std::string("12") +
                                                 [] {
                                                     std::string s;
                                                     // Exactly 80 columns: 11 for the lead with its
                                                     // blank, 2 for the first value, 21 times 3 for these
                                                     // and 4 for the closing dots. A 23rd value would
                                                     // need 83.
                                                     for (int k = 0; k < 21; ++k) s += " 12";
                                                     return s;
                                                 }() +
                                                 " ..."},
        {{long_value}, " Not read: " + long_value.substr(0, 65) + " ..."},
        // A cut within a value falls before a character, not inside one.
        {{std::string(64, 'x') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
         " Not read: " + std::string(64, 'x') + " ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = core::not_read_text(c.values);
        EXPECT_EQ(text, c.text);
        // The limit is in bytes: 64 x's give 79 with lead and dots, and one more two-byte letter
        // would give 81.
        EXPECT_LE(text.size(), 80U);
    }
}

class ReadTypedTest : public ShellTest {};

TEST_F(ReadTypedTest, ALineWithMoreValuesIsNamedAndNothingStored) {
    struct Case {
        const char* line;
        int status;
        const char* said;
        std::array<float, 3> values;
    };
    // A comma separates values, so "1,5 2 3" holds four and the last is left over. A slash ends
    // the line, so the 4 behind it is not named.
    const Case cases[] = {
        {"1 2 3", runtime::READ_OK, "", {1, 2, 3}},
        {"1,5 2 3", runtime::READ_ERROR, " Not read: 3\n", {-1, -1, -1}},
        {"1 2", runtime::READ_END, "", {1, 2, -1}},
        {"1 2 3 / 4", runtime::READ_OK, "", {1, 2, 3}},
        {"1 2 3 abc", runtime::READ_ERROR, " Not read: abc\n", {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::array<float, 3> v{-1, -1, -1};
        // The console keeps the output of earlier cases, so each one compares only what was added
        // since here.
        const std::size_t before = console().size();
        EXPECT_EQ(core::read_typed(c.line, {std::span<float>(v)}), c.status);
        EXPECT_EQ(console().substr(before), c.said);
        EXPECT_EQ(v, c.values);
        std::array<float, 3> w{-1, -1, -1};
        EXPECT_EQ(core::read_typed_given(c.line, {std::span<float>(w)}), c.status);
    }
}

}  // namespace
