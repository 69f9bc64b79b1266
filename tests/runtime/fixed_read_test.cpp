#include "runtime/fixed_read.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using runtime::READ_ERROR;
using runtime::READ_OK;

// A field Fw.d read from column `first` of the line into a variable that held -1.5.
struct RealFieldCase {
    const char* line;
    int first, w, d;
    int status;
    float value;
};

TEST(FixedRead, ReadsRealFields) {
    const RealFieldCase cases[] = {
        {"       ", 1, 7, 2, READ_OK, 0.0F},          // blank field
        {"", 1, 7, 2, READ_OK, 0.0F},                 // past the end of the line
        {"abc", 5, 7, 2, READ_OK, 0.0F},              // starts past the end
        {"    123", 1, 7, 2, READ_OK, 1.23F},         // implied decimals
        {"   100", 1, 6, 2, READ_OK, 1.0F},           // "100" in F6.2 is 1.00
        {"    100", 1, 6, 2, READ_OK, 0.1F},          // columns 1-6 hold "    10"
        {"  1 2 3", 1, 7, 2, READ_OK, 1.23F},         // blanks inside are ignored
        {"  1.5  ", 1, 7, 2, READ_OK, 1.5F},          // a typed point decides
        {"  12.", 1, 5, 2, READ_OK, 12.0F},           // point at the end
        {"   .25", 1, 6, 2, READ_OK, 0.25F},          // point at the start
        {"   -123", 1, 7, 2, READ_OK, -1.23F},        // sign
        {"- 1 5", 1, 5, 2, READ_OK, -0.15F},          // sign apart from its digits
        {"    123", 1, 7, 0, READ_OK, 123.0F},        // Fw.0: the digits are the whole number
        {"  12.5", 1, 6, 0, READ_OK, 12.5F},          // Fw.0 with a point
        {" 123E1", 1, 6, 2, READ_OK, 12.3F},          // implied decimals, then the exponent
        {" 1.5E2", 1, 6, 2, READ_OK, 150.0F},         // exponent
        {" 1.5D2", 1, 6, 2, READ_OK, 150.0F},         // exponent with D
        {" 1.5+2", 1, 6, 2, READ_OK, 150.0F},         // exponent by its sign
        {" 1.5E 2", 1, 7, 2, READ_OK, 150.0F},        // blank inside the exponent
        {"1234567.89", 1, 7, 2, READ_OK, 12345.67F},  // only w columns are read
        {"xx 12.5 yy", 3, 5, 1, READ_OK, 12.5F},      // a field inside the line
        {"1e-50", 1, 7, 2, READ_OK, 0.0F},            // below the range of a real: zero
        {" 1.5E", 1, 6, 2, READ_ERROR, -1.5F},        // exponent without digits
        {"  abc", 1, 5, 2, READ_ERROR, -1.5F},        // garbage
        {"  1,5", 1, 5, 2, READ_ERROR, -1.5F},        // a comma is not a point
        {"1.2.3", 1, 5, 2, READ_ERROR, -1.5F},        // two points
        {"    -", 1, 5, 2, READ_ERROR, -1.5F},        // a sign alone is no number
        {"    .", 1, 5, 2, READ_ERROR, -1.5F},        // nor is a point alone
        {"   E3", 1, 5, 2, READ_ERROR, -1.5F},        // nor an exponent alone
        {"+-123", 1, 5, 2, READ_ERROR, -1.5F},        // two signs
        {"  nan", 1, 5, 2, READ_ERROR, -1.5F},        // no NaN reaches a setting
        {"  inf", 1, 5, 2, READ_ERROR, -1.5F},        // nor an infinity
        {" 1e39", 1, 5, 0, READ_ERROR, -1.5F},        // beyond the range of a real
    };
    for (const RealFieldCase& c : cases) {
        SCOPED_TRACE(std::string("[") + c.line + "] col " + std::to_string(c.first) + " F" +
                     std::to_string(c.w) + "." + std::to_string(c.d));
        float x = -1.5F;
        EXPECT_EQ(runtime::read_real_field(c.line, c.first, c.w, c.d, x), c.status);
        EXPECT_EQ(x, c.value);
    }
}

struct IntFieldCase {
    const char* line;
    int first, w;
    int status;
    int value;  // the variable held -11
};

TEST(FixedRead, ReadsIntegerFields) {
    const IntFieldCase cases[] = {
        {"   12", 1, 5, READ_OK, 12},     {" 1 2 ", 1, 5, READ_OK, 12},
        {"     ", 1, 5, READ_OK, 0},      {"", 1, 5, READ_OK, 0},
        {" - 12", 1, 5, READ_OK, -12},    {"+7", 1, 5, READ_OK, 7},
        {"123456", 1, 5, READ_OK, 12345}, {"SGROUP    4 p 21/c", 7, 5, READ_OK, 4},
        {"MOTOR 1", 7, 1, READ_OK, 1},    {" 12.0", 1, 5, READ_ERROR, -11},
        {" 1e2 ", 1, 5, READ_ERROR, -11}, {"    -", 1, 5, READ_ERROR, -11},
        {"  abc", 1, 5, READ_ERROR, -11}, {"2147483648", 1, 10, READ_ERROR, -11},
    };
    for (const IntFieldCase& c : cases) {
        SCOPED_TRACE(std::string("[") + c.line + "] col " + std::to_string(c.first) + " I" +
                     std::to_string(c.w));
        int n = -11;
        EXPECT_EQ(runtime::read_int_field(c.line, c.first, c.w, n), c.status);
        EXPECT_EQ(n, c.value);
    }
}

TEST(FixedRead, CutsFieldTextsAtTheEndOfTheLine) {
    EXPECT_EQ(runtime::field_text("TITLE My crystal", 7, 60), "My crystal");
    EXPECT_EQ(runtime::field_text("abcdef", 2, 3), "bcd");
    EXPECT_EQ(runtime::field_text("abc", 4, 3), "");
    EXPECT_EQ(runtime::field_text("abc", 0, 3), "");
    EXPECT_EQ(runtime::field_text("abc", 1, 0), "");
    EXPECT_EQ(runtime::field_text("abc", 1, -1), "");
}

}  // namespace
