/*
 * Checks the functions that write numbers and texts as Fortran-style fixed-width fields. Tables of
 * hand-written expectations cover the edge cases of each form: ties, signs on zero, the optional
 * leading zero, infinities and fields too narrow for their value. A randomized test then compares
 * F with a second, independent rounding done on the decimal digits of the value. The last test
 * covers F_shedding, which gives up decimals before it gives up the number. Expected texts include
 * their leading blanks, so the width is checked along with the digits.
 */
#include "runtime/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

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

// A third argument is the least number of digits, filled with zeros: 7 in width 2 with 2 digits
// gives "07". I0 takes no width and is as long as the number needs.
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

// The digits start right after the point, so 1234.5 is 0.12345 times 10^4. Four digits leave a tie
// that goes away from zero, giving 0.1235E+04.
TEST(FormatE, WritesExponentForm) {
    EXPECT_EQ(runtime::E(1234.5, 12, 4), "  0.1235E+04");
    EXPECT_EQ(runtime::E(-0.00012346, 12, 4), " -0.1235E-03");
    EXPECT_EQ(runtime::E(0.0, 10, 3), " 0.000E+00");
}

}  // namespace

namespace {

using runtime::E;
using runtime::F;
using runtime::I;

// One call's result with the text it must give. The field is already written when the table is
// built, so the calls of a table all run before its first comparison, and `what` is the label that
// tells a failing row from the others.
struct Case {
    std::string got;
    const char* expected;
    const char* what;
};

void expect_all(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST(FormatF, RoundsTiesAwayFromZero) {
    expect_all({
        {F(0.125, 5, 2), " 0.13", "exact tie in the second decimal"},
        {F(-0.125, 6, 2), " -0.13", "negative tie"},
        {F(2.5, 3, 0), " 3.", "tie in Fw.0"},
        {F(-2.5, 4, 0), " -3.", "negative tie in Fw.0"},
        {F(0.5, 2, 0), "1.", "one half to one"},
        {F(1.005, 5, 2), " 1.00", "1.005 is stored just below the tie"},
        {F(2.675, 5, 2), " 2.67", "2.675 is stored just below the tie"},
        {F(0.3125F, 5, 3), "0.313", "a 4-byte tie"},
        {F(1.0 / 3.0, 8, 5), " 0.33333", "round down"},
        {F(2.0 / 3.0, 8, 5), " 0.66667", "round up"},
        {F(9.9996, 7, 3), " 10.000", "carry into a new digit"},
        {F(999.95, 6, 1), "1000.0", "999.95 is stored just above the tie"},
    });
}

// The sign depends on the rounded digits and not on the value: -0.0004 with three decimals leaves
// only zeros and loses its minus, while -0.0005 rounds to 0.001 and keeps it.
TEST(FormatF, WritesNoMinusSignOnZero) {
    expect_all({
        {F(-0.0, 8, 3), "   0.000", "negative zero"},
        {F(-0.0004, 6, 3), " 0.000", "rounds to zero"},
        {F(-0.0005, 6, 3), "-0.001", "rounds away from zero"},
        {F(-0.4, 2, 0), "0.", "Fw.0 rounding to zero"},
        {F(-0.0, 3, 0), " 0.", "negative zero in Fw.0"},
        {E(-0.0, 10, 3), " 0.000E+00", "negative zero in Ew.d"},
        {E(-1.0e-10, 10, 3), "-0.100E-09", "a small negative value keeps its sign"},
    });
}

TEST(FormatF, WritesFw0WithItsPoint) {
    expect_all({
        {F(12.0, 5, 0), "  12.", "room to spare"},
        {F(12.0, 3, 0), "12.", "exact fit"},
        {F(12.0, 2, 0), "**", "no room for the point"},
        {F(-12.0, 4, 0), "-12.", "negative"},
        {F(0.4, 2, 0), "0.", "the zero stays: a field needs a digit"},
        {F(0.4, 1, 0), "*", "no room for 0."},
        {F(99.5, 3, 0), "***", "rounds to 100."},
        {F(123456.0, 8, 0), " 123456.", "large"},
    });
}

// With three decimals 0.5 needs five columns as "0.500" and four as ".500", so the zero goes only
// at width 4. Rounding comes first: 0.9995 becomes 1.000, whose leading 1 cannot be dropped, and
// the field overflows.
TEST(FormatF, DropsTheLeadingZeroOnlyWithoutRoom) {
    expect_all({
        {F(0.5, 5, 3), "0.500", "room for the zero"},
        {F(0.5, 4, 3), ".500", "no room for the zero"},
        {F(-0.5, 6, 3), "-0.500", "negative, room"},
        {F(-0.5, 5, 3), "-.500", "negative, no room"},
        {F(-0.5, 4, 3), "****", "no room even without the zero"},
        {F(0.9995, 4, 3), "****", "rounds to 1.000"},
        {F(0.0005, 4, 3), ".001", "rounds up, no room"},
        {F(0.0, 4, 3), ".000", "zero, no room"},
        {F(0.0, 3, 3), "***", "zero, no room for the point and digits"},
        {F(0.5, 3, 4), "***", "more decimals than columns"},
    });
}

// The width is judged after rounding: 99999.996 becomes 100000.00, nine characters for eight
// columns. An overflowing field is filled with asterisks to its full width, so the result for
// width 0 is empty.
TEST(FormatF, OverflowsToAsterisks) {
    expect_all({
        {F(99999.99, 8, 2), "99999.99", "exact fit"},
        {F(99999.996, 8, 2), "********", "rounding makes it too wide"},
        {F(-9999.99, 8, 2), "-9999.99", "negative exact fit"},
        {F(-10000.0, 8, 2), "********", "the sign makes it too wide"},
        {F(1.0e300, 10, 4), "**********", "huge"},
        {F(1.0, 0, 0), "", "width 0"},
        {F(1.0, 5, -1), "*****", "negative decimals"},
    });
}

// The long word needs 8 columns, or 9 with a minus sign. Below that the short "Inf" is used,
// right-justified, and asterisks appear only when even that does not fit.
TEST(FormatF, WritesInfinityAndNaNAsTheFortranRunTime) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    expect_all({
        {F(nan, 8, 3), "     NaN", "NaN"},
        {F(nan, 2, 1), "**", "NaN too wide"},
        {F(inf, 8, 3), "Infinity", "infinity"},
        {F(inf, 7, 3), "    Inf", "infinity, short"},
        {F(-inf, 9, 3), "-Infinity", "minus infinity"},
        {F(-inf, 8, 3), "    -Inf", "minus infinity, short"},
        {F(-inf, 3, 1), "***", "minus infinity too wide"},
        {E(inf, 12, 4), "    Infinity", "infinity in Ew.d"},
    });
}

// An exponent of three digits takes the place of the letter E, so the exponent part stays four
// columns wide: "E+04" but "+151". When rounding carries, as 0.99996 does with four digits, the
// digits start again at 0.1000 and the exponent goes up by one.
TEST(FormatE, WritesTheFortranExponentForm) {
    expect_all({
        {E(1234.5, 12, 4), "  0.1235E+04", "tie away from zero"},
        {E(1234.5, 9, 3), "0.123E+04", "exact fit"},
        {E(1234.5, 8, 3), ".123E+04", "the zero dropped"},
        {E(1234.5, 7, 3), "*******", "too narrow"},
        {E(-1234.5, 9, 3), "-.123E+04", "negative, the zero dropped"},
        {E(0.99996, 12, 4), "  0.1000E+01", "carry into the exponent"},
        {E(1.0, 10, 3), " 0.100E+01", "one"},
        {E(0.1, 10, 3), " 0.100E+00", "a tenth"},
        {E(1.0e150, 12, 4), "  0.1000+151", "three-digit exponent"},
        {E(1.0e-150, 12, 4), "  0.1000-149", "three-digit negative exponent"},
        {E(1.0, 10, 0), "**********", "no digits"},
        {E(5.0e-324, 12, 4), "  0.4941-323", "smallest subnormal"},
    });
}

TEST(FormatI, WritesEveryForm) {
    expect_all({
        {I(0, 3), "  0", "zero"},
        {I(-1, 1), "*", "the sign needs a column"},
        {I(99999, 5), "99999", "exact fit"},
        {I(100000, 5), "*****", "overflow"},
        {I(-7, 5, 3), " -007", "minimum digits"},
        {I(0, 5, 0), "     ", "Iw.0 writes zero as blanks"},
        {I(5, 5, 0), "    5", "Iw.0 of another value"},
        {I(123, 2, 3), "**", "minimum wider than the field"},
        {I(std::numeric_limits<long long>::min(), 20), "-9223372036854775808", "most negative"},
        {runtime::I0(std::numeric_limits<long long>::min()), "-9223372036854775808", "I0"},
    });
}

TEST(FormatA, FillsAndCuts) {
    expect_all({
        {runtime::A("abcd", 4), "abcd", "exact fit"},
        {runtime::A("", 3), "   ", "empty text"},
        {runtime::A("a b ", 6), "  a b ", "blanks are characters"},
        {runtime::A("abc", 0), "", "width 0"},
        {runtime::X(0), "", "0X"},
        {runtime::X(-2), "", "negative count"},
    });
}

}  // namespace

namespace {

// |x| with d decimals from its full exact expansion (glibc writes 1100 decimals exactly), cut
// and rounded half away from zero by hand.
std::string brute_force_fixed(double x, int d) {
    // No double needs more than 1074 decimals, so 1100 print it without rounding. The largest has
    // 309 digits before the point, which with the point, the decimals and the closing null makes
    // 1411 characters, within the 1500 here.
    static char buf[1500];
    std::snprintf(buf, sizeof buf, "%.1100f", std::fabs(x));
    std::string s = buf;
    const std::size_t point = s.find('.');
    // The expansion is exact, so the first digit cut off decides alone: 5 or more means at least
    // half a unit. It must be read before the resize removes it.
    const bool up = s[point + 1 + static_cast<std::size_t>(d)] >= '5';
    s.resize(point + 1 + static_cast<std::size_t>(d));
    // Carries from the right: a 9 turns to 0 and passes the carry on, any other digit takes it and
    // ends the loop. For 9.97 with one decimal, "9.9" becomes "0.0" and then, at index 0, gets a 1
    // in front: "10.0".
    for (std::size_t i = s.size(); up && i-- > 0;) {
        if (s[i] == '.') continue;
        if (s[i] != '9') {
            ++s[i];
            break;
        }
        s[i] = '0';
        if (i == 0) s.insert(0, 1, '1');
    }
    if (d == 0) s.pop_back();  // the point goes back at the end, as F writes it
    if (d == 0) s += '.';
    // The minus sign goes on last, and only if a digit other than 0 is left, the same rule F has
    // to follow.
    if (x < 0 && s.find_first_not_of("0.") != std::string::npos) s.insert(0, 1, '-');
    return s;
}

TEST(FormatF, AgreesWithTheExactExpansionOnRandomValues) {
    // The fixed seed makes each run draw the same values, so a failure can be repeated.
    std::mt19937_64 random(20261217);
    std::uniform_int_distribution<int> decimals(0, 8);
    std::uniform_int_distribution<long long> numerator(-2'000'000, 2'000'000);
    std::uniform_int_distribution<int> binary_places(0, 12);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> decade(-6, 8);
    for (int i = 0; i < 30000; ++i) {
        double x = 0;
        switch (i % 3) {
            case 0:  // binary fractions: exact ties at many decimal places
                // Dividing by a power of two is exact here and gives decimals that end in 5: 1/8
                // is 0.125, a true tie at two decimals. Random values of the other two kinds would
                // seldom hit one.
                x = std::ldexp(static_cast<double>(numerator(random)), -binary_places(random));
                break;
            case 1:  // 4-byte values of many magnitudes
                x = static_cast<float>(mantissa(random) * std::pow(10.0, decade(random)));
                break;
            default:  // 8-byte values of many magnitudes
                x = mantissa(random) * std::pow(10.0, decade(random));
                break;
        }
        const int d = decimals(random);
        const std::string expected = brute_force_fixed(x, d);
        // The values stay below 10^9 in size, so sign, digits, point and eight decimals take at
        // most 20 columns. Width 40 therefore never overflows or drops the leading zero, and the
        // subtraction below cannot wrap.
        const std::string got = runtime::F(x, 40, d);
        ASSERT_EQ(got, std::string(40 - expected.size(), ' ') + expected)
            << "x = " << std::hexfloat << x << ", d = " << d;
    }
}

}  // namespace

// Starts from four decimals and drops as many as the ten columns require: 125000.0000 is 11
// characters, so one decimal goes and 125000.000 fits. 1234567890 fills the field by its digits
// alone, leaving no column for the point, hence the asterisks.
TEST(FormatF, ShedsDecimalsRatherThanItsField) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1000.0, " 1000.0000"},       {125000.0, "125000.000"}, {-1234567.0, "-1234567.0"},
        {1234567890.0, "**********"}, {0.5, "    0.5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text = runtime::F_shedding(c.value, 10, 4);
        EXPECT_EQ(text, c.text);
    }
}
