#include "runtime/free_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace {

using runtime::READ_END;
using runtime::READ_ERROR;
using runtime::READ_OK;

// Three integers that start at -11, -22, -33.
struct IntCase {
    const char* line;
    int status;
    std::array<int, 3> values;
};

TEST(FreeFormat, ReportsTheStatusOfEveryKindOfLine) {
    const IntCase cases[] = {
        {"1 2 3", READ_OK, {1, 2, 3}},             // complete
        {"1,2,3", READ_OK, {1, 2, 3}},             // commas
        {"1 , 2 ,3", READ_OK, {1, 2, 3}},          // a comma with blanks is one separator
        {"\t1\t2\t3\r", READ_OK, {1, 2, 3}},       // tabs and a carriage return are blanks
        {"1 2 3 4 5", READ_OK, {1, 2, 3}},         // extra items are not looked at
        {"1 2 3 junk", READ_OK, {1, 2, 3}},        // not even when they are not numbers
        {"1 2", READ_END, {1, 2, -33}},            // short line
        {"", READ_END, {-11, -22, -33}},           // empty line
        {"    ", READ_END, {-11, -22, -33}},       // blanks only
        {"1,,3", READ_OK, {1, -22, 3}},            // empty item
        {"1, ,3", READ_OK, {1, -22, 3}},           // empty item between blanks
        {",5,6", READ_OK, {-11, 5, 6}},            // leading comma: the first item is empty
        {",5", READ_END, {-11, 5, -33}},           // leading comma, then a short line
        {",,,", READ_OK, {-11, -22, -33}},         // all empty
        {"1,2,", READ_END, {1, 2, -33}},           // a trailing comma closes the 2 only
        {"1 /", READ_OK, {1, -22, -33}},           // slash: the rest unchanged
        {"1 2/3", READ_OK, {1, 2, -33}},           // slash right after a value
        {"/", READ_OK, {-11, -22, -33}},           // slash alone
        {"3*7", READ_OK, {7, 7, 7}},               // r*v
        {"2*7", READ_END, {7, 7, -33}},            // r*v, then a short line
        {"2*7 8 9", READ_OK, {7, 7, 8}},           // r*v then more
        {"3*", READ_OK, {-11, -22, -33}},          // r*: r empty items
        {"2* 9", READ_OK, {-11, -22, 9}},          // r* then a value
        {"2*,9", READ_OK, {-11, -22, 9}},          // r* closed by a comma
        {"1 2*", READ_OK, {1, -22, -33}},          // r* at the end
        {"0*5", READ_ERROR, {-11, -22, -33}},      // a repeat count of 0
        {"5 0*3", READ_ERROR, {5, -22, -33}},      // error after a good item
        {"1.5 2 3", READ_ERROR, {-11, -22, -33}},  // an integer given 1.5
        {"1 2 3.", READ_ERROR, {1, 2, -33}},       // an integer given 3.
        {"1e3", READ_ERROR, {-11, -22, -33}},      // no exponent in an integer
        {"'1' 2 3", READ_ERROR, {-11, -22, -33}},  // a quoted item is never a number
        {"abc", READ_ERROR, {-11, -22, -33}},      // letters
        {"+5 -0 +0", READ_OK, {5, 0, 0}},          // signs
        {"+-5", READ_ERROR, {-11, -22, -33}},      // two signs
        {"1;2;3", READ_ERROR, {-11, -22, -33}},    // only blanks and commas separate
        {"2147483647 -2147483648 0", READ_OK, {2147483647, -2147483648, 0}},
        {"2147483648", READ_ERROR, {-11, -22, -33}},  // beyond the range of an integer
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.line);
        int a = -11, b = -22, d = -33;
        EXPECT_EQ(runtime::read_list(c.line, {a, b, d}), c.status);
        EXPECT_EQ((std::array<int, 3>{a, b, d}), c.values);
    }
}

// A value a command cannot do without is given only by a value item: an empty item or a slash
// before it leaves it untyped, as a short line does.
TEST(FreeFormat, ReadGivenCountsEmptyItemsAndSlashesAsMissing) {
    const IntCase cases[] = {
        {"1 2 3", READ_OK, {1, 2, 3}},         // complete
        {"1,2,3,", READ_OK, {1, 2, 3}},        // a trailing comma after the last value
        {"1 2 3 /", READ_OK, {1, 2, 3}},       // a slash after the last value
        {"1 2 3 , ,", READ_OK, {1, 2, 3}},     // empty items after the last value
        {"3*4", READ_OK, {4, 4, 4}},           // r*v gives values
        {"1 2", READ_END, {1, 2, -33}},        // short line
        {"1 2 /", READ_END, {1, 2, -33}},      // a slash before the last value
        {"/", READ_END, {-11, -22, -33}},      // slash alone
        {"1,,3", READ_END, {1, -22, -33}},     // an empty item
        {",2,3", READ_END, {-11, -22, -33}},   // a leading comma
        {"1 2*", READ_END, {1, -22, -33}},     // r*: empty items
        {"1 x 3", READ_ERROR, {1, -22, -33}},  // an item that cannot be converted
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.line);
        int a = -11, b = -22, d = -33;
        EXPECT_EQ(runtime::read_given(c.line, {a, b, d}), c.status);
        EXPECT_EQ((std::array<int, 3>{a, b, d}), c.values);
    }
}

TEST(FreeFormat, ReadsOnlyAsFarAsTheVariablesAsk) {
    int n = -1;
    EXPECT_EQ(runtime::read_list("5 0*3 'x'y", {n}), READ_OK);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(runtime::read_list("", {}), READ_OK);  // nothing asked, nothing missing
}

struct RealCase {
    const char* text;
    int status;
    float value;  // after a read into a variable that held -1.5
};

TEST(FreeFormat, ReadsRealsInEveryTypedForm) {
    const RealCase cases[] = {
        {"1", READ_OK, 1.0F},
        {"1.", READ_OK, 1.0F},
        {".5", READ_OK, 0.5F},
        {"-.5", READ_OK, -0.5F},
        {"+2.5", READ_OK, 2.5F},
        {"1e3", READ_OK, 1000.0F},
        {"1E3", READ_OK, 1000.0F},
        {"1d3", READ_OK, 1000.0F},
        {"1D-3", READ_OK, 0.001F},
        {"1.5+3", READ_OK, 1500.0F},  // an exponent given by its sign
        {"1.5-3", READ_OK, 0.0015F},
        {"0.1", READ_OK, 0.1F},  // the float nearest to one tenth
        {"1e-50", READ_OK, 0.0F},
        {"1.5/", READ_OK, 1.5F},
        {"'1.5'", READ_ERROR, -1.5F},
        {".", READ_ERROR, -1.5F},
        {"-", READ_ERROR, -1.5F},
        {"1e", READ_ERROR, -1.5F},
        {"1.5e+", READ_ERROR, -1.5F},
        {"e3", READ_ERROR, -1.5F},
        {"1.2.3", READ_ERROR, -1.5F},
        {"0x10", READ_ERROR, -1.5F},
        {"1,5", READ_OK, 1.0F},
        {"", READ_END, -1.5F},
        {" ,", READ_OK, -1.5F},
        // No infinity or NaN reaches a setting: these are conversion errors.
        {"1e39", READ_ERROR, -1.5F},
        {"3.4028236e38", READ_ERROR, -1.5F},
        {"inf", READ_ERROR, -1.5F},
        {"Infinity", READ_ERROR, -1.5F},
        {"nan", READ_ERROR, -1.5F},
        {"NaN", READ_ERROR, -1.5F},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.text);
        float x = -1.5F;
        EXPECT_EQ(runtime::read_list(c.text, {x}), c.status);
        EXPECT_EQ(x, c.value);
    }
}

TEST(FreeFormat, KeepsTheSignOfAnUnderflowAndReadsDoubles) {
    float f = 1.0F;
    ASSERT_EQ(runtime::read_list("-1e-50", {f}), READ_OK);
    EXPECT_TRUE(f == 0.0F && std::signbit(f));
    double d = 0.0, e = 0.0;
    ASSERT_EQ(runtime::read_list("0.1D0 1e300", {d, e}), READ_OK);
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(e, 1e300);
    EXPECT_EQ(runtime::read_list("1e400", {d}), READ_ERROR);
    EXPECT_EQ(d, 0.1);
}

struct TextCase {
    const char* line;
    int status;
    const char* word;  // a FixedText<4> that held "----"
    const char* text;  // a std::string that held "--"
};

TEST(FreeFormat, ReadsQuotedAndUnquotedTexts) {
    const TextCase cases[] = {
        {"exit now", READ_OK, "exit", "now"},
        {"abcdef", READ_END, "abcd", "--"},  // cut to the variable's length
        {"ab", READ_END, "ab  ", "--"},      // blank-filled
        {"'it''s ok' x", READ_OK, "it's", "x"},
        {"\"ab,c\" 'd e/f'", READ_OK, "ab,c", "d e/f"},  // separators inside quotes
        {"\"it\"\"s\" ''", READ_OK, "it\"s", ""},        // doubled quote; empty text
        {"'abc", READ_END, "abc ", "--"},      // a missing closing quote ends at the line's end
        {"'ab'cd", READ_ERROR, "----", "--"},  // a quoted text must be followed by a separator
        {"'ab'/ x", READ_OK, "ab  ", "--"},
        {"a/b", READ_OK, "a   ", "--"},     // a slash ends an unquoted text
        {"ab'cd e", READ_OK, "ab'c", "e"},  // a quote inside an unquoted text is a character
        {",x", READ_OK, "----", "x"},
        {"2*ab", READ_OK, "ab  ", "ab"},
        {"2*'a b'", READ_OK, "a b ", "a b"},  // a quoted text repeated
        {"2*3*4", READ_OK, "3*4 ", "3*4"},
        {"a*b", READ_END, "a*b ", "--"},    // not a repeat count: a text
        {"+2*xy", READ_END, "+2*x", "--"},  // a signed count is no count
        {"0*ab", READ_ERROR, "----", "--"},
        {"12 1.5", READ_OK, "12  ", "1.5"},
        {"", READ_END, "----", "--"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.line);
        runtime::FixedText<4> word("----");
        std::string text = "--";
        EXPECT_EQ(runtime::read_list(c.line, {word, text}), c.status);
        EXPECT_EQ(word.view(), c.word);
        EXPECT_EQ(text, c.text);
    }
}

TEST(FreeFormat, FillsSpansElementByElement) {
    int hkl[3] = {9, 9, 9};
    float angles[4] = {-1, -1, -1, -1};
    int on = -1;
    EXPECT_EQ(runtime::read_list("1 -2 3 10.5 20 2*30.25 1",
                                 {std::span<int>(hkl), std::span<float>(angles), on}),
              READ_OK);
    EXPECT_EQ((std::array<int, 3>{hkl[0], hkl[1], hkl[2]}), (std::array<int, 3>{1, -2, 3}));
    EXPECT_EQ((std::array<float, 4>{angles[0], angles[1], angles[2], angles[3]}),
              (std::array<float, 4>{10.5F, 20.0F, 30.25F, 30.25F}));
    EXPECT_EQ(on, 1);

    // A repeat runs across the end of one span into the next variable.
    int pair[2] = {0, 0};
    int third = 0;
    EXPECT_EQ(runtime::read_list("3*4", {std::span<int>(pair), third}), READ_OK);
    EXPECT_EQ(pair[0] + pair[1] + third, 12);

    // A short line leaves the rest of a span as it was; earlier elements keep their values.
    float cell[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(runtime::read_list("5 6 ,, 90", {std::span<float>(cell)}), READ_END);
    EXPECT_EQ((std::array<float, 6>{cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]}),
              (std::array<float, 6>{5, 6, 0, 90, 0, 0}));

    double pair_d[2] = {0, 0};
    EXPECT_EQ(runtime::read_list("1.25 x", {std::span<double>(pair_d)}), READ_ERROR);
    EXPECT_EQ(pair_d[0], 1.25);
    EXPECT_EQ(pair_d[1], 0.0);
}

}  // namespace

namespace {

// What a read of six reals leaves of the line: the values it does not take, as typed.
TEST(FreeFormat, NamesTheValuesBeyondTheTargets) {
    struct Case {
        const char* line;
        std::vector<std::string> beyond;
    };
    const Case cases[] = {
        {"8.5 8.5 8.5 90 90 90", {}},
        {"8,5 8,5 8,5 90 90 90", {"90", "90", "90"}},  // decimal commas
        {"1 2 3 4 5 6 7", {"7"}},
        {"1 2 3 4 5 6,,", {}},           // empty items are no values
        {"1 2 3 4 5 6 / 7 8", {}},       // nothing after a slash is read
        {"1 2 3", {}},                   // a short line
        {"1 2 3 4 5 6 junk", {"junk"}},  // not even a number
        {"8*1", {"1", "1"}},             // the copies of r*v the targets do not take
        {"6*1 2*", {}},
        {"1 2 3 4 5 6 'a b' c", {"a b", "c"}},
        {"1 2 3 4 5 6 0*3 4", {"0*3 4"}},  // an item not well formed: the rest of the line
        {"0*3 1 2 3 4 5 6 7", {}},         // the read fails before the targets are filled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::array<float, 6> cell{};
        EXPECT_EQ(runtime::values_beyond(c.line, {std::span<float>(cell)}), c.beyond);
        EXPECT_EQ(cell, (std::array<float, 6>{}));  // nothing is stored
    }
}

}  // namespace
