/*
 * Checks the conversion of text to integers and to 4-byte and 8-byte reals. For integers and
 * 4-byte reals, table rows pair a text with the expected status and the value the variable must
 * hold afterwards. The variable starts at a value that no accepted row yields, so a refused text
 * is seen to leave it untouched.
 */
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using runtime::READ_ERROR;
using runtime::READ_OK;

TEST(NumberText, ReadsIntegers) {
    const struct {
        const char* text;
        int status;
        int value;  // the variable held -11
    } cases[] = {
        {"0", READ_OK, 0},
        {"-0", READ_OK, 0},
        {"+42", READ_OK, 42},
        {"-42", READ_OK, -42},
        {"007", READ_OK, 7},
        {"-2147483648", READ_OK, -2147483647 - 1},
        {"2147483648", READ_ERROR, -11},
        {"", READ_ERROR, -11},
        {"+", READ_ERROR, -11},
        {"-", READ_ERROR, -11},
        {"++1", READ_ERROR, -11},
        {"1.0", READ_ERROR, -11},
        {"1 2", READ_ERROR, -11},
        {" 1", READ_ERROR, -11},
        {"0x1F", READ_ERROR, -11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int v = -11;
        EXPECT_EQ(runtime::parse_integer(c.text, v), c.status);
        // "2147483648" is one above the largest int, so neither a wrapped nor a clamped value may
        // be stored: v has to stay -11.
        EXPECT_EQ(v, c.value);
    }
}

TEST(NumberText, ReadsRealsToTheNearestValue) {
    const struct {
        const char* text;
        // Decimal places assumed when the text has no point: "123" with 2 gives 1.23, and "123E1"
        // with 2 gives 1.23 times ten, 12.3.
        int implied;
        int status;
        double value;  // 4-byte result, widened; the variable held -1.5
    } cases[] = {
        {"123", 2, READ_OK, 1.23F},
        {"123", 0, READ_OK, 123.0F},
        {"1.5", 2, READ_OK, 1.5F},  // a typed point decides
        {"-5", 3, READ_OK, -0.005F},
        {"123E1", 2, READ_OK, 12.3F},
        {"12345678901234567890", 10, READ_OK, 1234567890.1234567890F},
        {"16777217", 0, READ_OK, 16777216.0F},  // halfway: to the even neighbour
        {"1.00000006", 0, READ_OK, 1.00000012F},
        {"1.4e-45", 0, READ_OK, 1.4e-45F},  // the smallest subnormal
        {"1q2", 0, READ_OK, 100.0F},
        {"1E-999999999999", 0, READ_OK, 0.0F},
        {"0E999999999999", 0, READ_OK, 0.0F},
        {"1E999999999999", 0, READ_ERROR, -1.5F},
        {"3.4028235e38", 0, READ_OK, 3.4028235e38F},
        {"3.5e38", 0, READ_ERROR, -1.5F},
        {"infinity", 0, READ_ERROR, -1.5F},
        {"1.5 ", 0, READ_ERROR, -1.5F},
        {"1e5x", 0, READ_ERROR, -1.5F},
        {"", 0, READ_ERROR, -1.5F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " implied " + std::to_string(c.implied));
        float v = -1.5F;
        EXPECT_EQ(runtime::parse_real(c.text, c.implied, v), c.status);
        // The float literals widen to double exactly, so narrowing returns the same float and
        // exact equality is right.
        EXPECT_EQ(v, static_cast<float>(c.value));
    }
}

TEST(NumberText, ReadsEightByteReals) {
    double v = 0.0;
    ASSERT_EQ(runtime::parse_real("3.141592653589793238", 0, v), READ_OK);
    EXPECT_EQ(v, 3.141592653589793);
    ASSERT_EQ(runtime::parse_real("-1e-400", 0, v), READ_OK);
    // Negative zero compares equal to zero, so only signbit shows that the sign survived the
    // underflow.
    EXPECT_TRUE(v == 0.0 && std::signbit(v));
    EXPECT_EQ(runtime::parse_real("1e309", 0, v), READ_ERROR);
}

}  // namespace
