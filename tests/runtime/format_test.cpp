#include "runtime/format.h"

#include <gtest/gtest.h>

namespace {

struct RealCase {
    double value;
    int w, d;
    const char* expected;
};

TEST(FormatF, WritesFixedFieldsWithAsterisksOnOverflow) {
    const RealCase cases[] = {
        {1000.0, 10, 4, " 1000.0000"}, {0.5, 8, 3, "   0.500"},       {-0.5, 8, 3, "  -0.500"},
        {0.5, 4, 3, ".500"},           {-0.5, 5, 3, "-.500"},         {12.0, 5, 0, "  12."},
        {123456.0, 5, 0, "*****"},     {-0.0001, 8, 3, "   0.000"},   {9.9996, 7, 3, " 10.000"},
        {1234.5678, 8, 3, "1234.568"}, {12345.678, 8, 3, "********"}, {2.25, 6, 1, "   2.3"},
        {-2.25, 6, 1, "  -2.3"},       {0.125, 4, 2, "0.13"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(runtime::F(c.value, c.w, c.d), c.expected);
    }
}

TEST(FormatI, WritesIntegersRightJustified) {
    EXPECT_EQ(runtime::I(42, 5), "   42");
    EXPECT_EQ(runtime::I(-42, 3), "-42");
    EXPECT_EQ(runtime::I(-420, 3), "***");
    EXPECT_EQ(runtime::I(7, 2, 2), "07");
    EXPECT_EQ(runtime::I0(0), "0");
    EXPECT_EQ(runtime::I0(-12), "-12");
}

TEST(FormatA, PadsOnTheLeftAndCutsOnTheRight) {
    EXPECT_EQ(runtime::A("ab", 4), "  ab");
    EXPECT_EQ(runtime::A("abcdef", 4), "abcd");
    EXPECT_EQ(runtime::X(3), "   ");
}

TEST(FormatE, WritesExponentForm) {
    EXPECT_EQ(runtime::E(1234.5, 12, 4), "  0.1235E+04");
    EXPECT_EQ(runtime::E(-0.00012346, 12, 4), " -0.1235E-03");
    EXPECT_EQ(runtime::E(0.0, 10, 3), " 0.000E+00");
}

}  // namespace
