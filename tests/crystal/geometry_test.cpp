/*
 * Calls the geometry routines directly and checks them against values worked by hand, round trips
 * and matrix identities. Indices become a vector through UB, CALCA turns the vector into four
 * setting angles, and CALCH and HCALC lead back to vector and indices. CALCB and OMTOB link the
 * cell with the B and orientation matrices, while PSIMAT and PSIANG handle turns about the
 * scattering vector. The wavelength, senses, limits, mode and UB are shared state, so a test has
 * to set them before the call that uses them.
 */
#include "crystal/geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "core/device_block.h"
#include "core/instrument.h"
#include "core/motor_params.h"
#include "core/softlimits.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/matrix.h"
#include "support/matrices.h"
#include "support/shell_fixture.h"

namespace {

using testing_support::rows;

using core::Hkl;
using core::Mat3;
using core::Setting;
using core::Vec3;

// The columns are the reciprocal axes, so 0.1 stands for a cube of edge 10.
Mat3 scaled_identity(float s) {
    return rows({{{s, 0, 0}, {0, s, 0}, {0, 0, s}}});
}

void expect_near(const Vec3& actual, const Vec3& expected, float tolerance) {
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(actual(i), expected(i), tolerance) << "element " << i;
}

// Plain differences, without folding by 360 degrees: -140 and 220 count as different, so expected
// angles must be written in the range that the routine returns.
void expect_near(const Setting& actual, const Setting& expected, float tolerance) {
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(actual(i), expected(i), tolerance) << "angle " << i;
}

// Wavelength 1, all senses +1, wide limits, chi and phi unrestricted, bisecting, no device.
class Geometry : public testing_support::ShellTest {
  protected:
    // The base class runs first, so that the values set here are the ones that remain. Limits of
    // 400 on either side lie beyond a full turn and cannot refuse an angle between -360 and 360.
    void SetUp() override {
        ShellTest::SetUp();
        core::WAVEL.WAVE = 1.0F;
        senses(1, 1, 1);
        for (int m = 1; m <= 4; ++m) {
            core::LOLIM(m) = -400.0F;
            core::HILIM(m) = 400.0F;
        }
        core::DEVICE_BLOCK.PSIMAX = 90.0F;  // no cone in the fixed-phi mode
        crystal::CRYSTAL_BLOCK.UB = scaled_identity(0.1F);
    }
    // The first sense, that of 2theta, stays +1 in each combination.
    static void senses(float omega, float chi, float phi) { core::SENSE = {1.0F, omega, chi, phi}; }
};

// CALCH changes its argument, which is why tests that still need the setting pass it a copy.
// Values of either sign below about 1.0E-6 are cleared.
TEST_F(Geometry, CalchSetsTinyAnglesToZeroInTheCallersArray) {
    Setting a{{20.0F, 5.0E-7F, 30.0F, -4.0E-7F}};
    (void)crystal::CALCH(a);
    EXPECT_EQ(a, (Setting{{20.0F, 0.0F, 30.0F, 0.0F}}));
}

TEST_F(Geometry, CalchGivesTheVectorOfTheSetting) {
    // 2 sin(theta) / lambda along the direction (cos chi cos phi, cos chi sin phi, sin chi).
    Setting a{{40.0F, 0.0F, 30.0F, 60.0F}};
    // Half of the 2theta of 40 is 20 degrees and the wavelength is 1, so q = 0.6840. The factor
    // 57.2958 is also used here so that the tolerance of 1.0E-7 can be met.
    const float q = 2.0F * std::sin(20.0F / 57.2958F);
    const float c30 = std::cos(30.0F / 57.2958F), s30 = std::sin(30.0F / 57.2958F);
    const float c60 = std::cos(60.0F / 57.2958F), s60 = std::sin(60.0F / 57.2958F);
    // With chi 30 and phi 60 the expected vector is about (0.2962, 0.5130, 0.3420).
    expect_near(crystal::CALCH(a), Vec3{{c30 * c60 * q, c30 * s60 * q, s30 * q}}, 1.0E-7F);
    // Omega turns the vector about the third axis; with its sense -1 the other way.
    Setting w{{40.0F, 10.0F, 0.0F, 0.0F}};
    const float c10 = std::cos(10.0F / 57.2958F), s10 = std::sin(10.0F / 57.2958F);
    expect_near(crystal::CALCH(w), Vec3{{c10 * q, s10 * q, 0}}, 1.0E-7F);
    senses(-1, 1, 1);
    expect_near(crystal::CALCH(w), Vec3{{c10 * q, -s10 * q, 0}}, 1.0E-7F);
}

// The sine of theta is 0.1 / 2 = 0.05, so theta is 2.866 and 2theta 5.732 degrees. The vector lies
// along the first axis, and the other circles stay at 0.
TEST_F(Geometry, CalcaWorkedExampleInTheBisectingMode) {
    const Vec3 x = crystal::CALPHI(Hkl{{1, 0, 0}});
    EXPECT_EQ(x, (Vec3{{0.1F, 0, 0}}));
    Setting a;
    ASSERT_EQ(crystal::CALCA(x, a), 0);
    expect_near(a, Setting{{5.732F, 0, 0, 0}}, 5.0E-4F);
}

TEST_F(Geometry, EachModeLeavesItsOwnCircleAtZero) {
    const Vec3 x{{0.05F, -0.07F, 0.04F}};
    Setting a;
    ASSERT_EQ(crystal::CALCA(x, a), 0);
    EXPECT_EQ(a(2), 0.0F);
    // CALCH gets a copy, because it may clear tiny angles in its argument.
    Setting back = a;
    expect_near(crystal::CALCH(back), x, 1.0E-6F);

    core::DEVICE_BLOCK.GEOMODE = 1;
    // From here on a holds the fixed-phi setting for senses +1, with which b is compared below.
    ASSERT_EQ(crystal::CALCA(x, a), 0);
    EXPECT_EQ(a(4), 0.0F);
    back = a;
    expect_near(crystal::CALCH(back), x, 1.0E-6F);
    // Omega carries the sense of omega in the fixed-phi mode.
    senses(-1, 1, 1);
    Setting b;
    ASSERT_EQ(crystal::CALCA(x, b), 0);
    EXPECT_FLOAT_EQ(b(2), -a(2));
    EXPECT_FLOAT_EQ(b(3), a(3));
}

// Omega is 0 in the bisecting mode, so only chi and phi can show the change of sense. The last
// check runs with the senses still at -1: CALCH has to undo the same signs that CALCA applied.
TEST_F(Geometry, SenseMinusOneNegatesTheDerivedAngle) {
    const Vec3 x{{-0.03F, 0.06F, 0.02F}};
    Setting plus, minus;
    ASSERT_EQ(crystal::CALCA(x, plus), 0);
    senses(1, -1, -1);
    ASSERT_EQ(crystal::CALCA(x, minus), 0);
    EXPECT_FLOAT_EQ(minus(3), -plus(3));
    EXPECT_FLOAT_EQ(minus(4), -plus(4));
    expect_near(crystal::CALCH(minus), x, 1.0E-6F);
}

TEST_F(Geometry, UnreachableVectorsGiveStatusOneAndZeros) {
    struct Case {
        const char* name;
        Vec3 x;
    };
    // At wavelength 1 the sine of theta is half the length of the vector, so 2.000002 gives
    // 1.000001. A length of 1.0E-6 counts as zero because it has no usable direction.
    const Case cases[] = {
        {"sine of theta just above 1", {{2.0F * 1.000001F, 0, 0}}},
        {"length 1.0E-6", {{1.0E-6F, 0, 0}}},
        {"zero vector", {{0, 0, 0}}},
        {"not a number", {{std::nanf(""), 0.1F, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setting a{{1, 2, 3, 4}};
        EXPECT_EQ(crystal::CALCA(c.x, a), 1);
        EXPECT_EQ(a, Setting{});
    }
    // Just below the limit of the sine the setting is there.
    Setting a;
    // Here the sine is 0.995, theta 84.268 and 2theta 168.536 degrees.
    EXPECT_EQ(crystal::CALCA(Vec3{{1.99F, 0, 0}}, a), 0);
    EXPECT_NEAR(a(1), 168.5361F, 2.0E-4F);
}

// The vector needs 2theta 5.732, just above the limit of 5. The refusal is told apart by its own
// status, and the angles come back as zeros, not as the setting that was refused.
TEST_F(Geometry, LimitRefusalGivesItsStatusAndZeros) {
    core::HILIM(1) = 5.0F;
    Setting a{{1, 2, 3, 4}};
    EXPECT_EQ(crystal::CALCA(Vec3{{0.1F, 0, 0}}, a), core::LIMITS_REFUSED);
    EXPECT_EQ(a, Setting{});
    // A restricted phi is folded into its limits and the caller receives the folded value.
    core::HILIM(1) = 180.0F;
    // The vector points along the negative second axis, so phi comes out as -90. That is outside 0
    // to 360, and a full turn brings it to 270.
    core::DEVICE_BLOCK.PHILIM = 1;
    core::LOLIM(4) = 0.0F;
    core::HILIM(4) = 360.0F;
    EXPECT_EQ(crystal::CALCA(Vec3{{0, -0.1F, 0}}, a), 0);
    EXPECT_NEAR(a(4), 270.0F, 1.0E-4F);
}

// Zero and the bound 1.0E-4 itself give -1, so the routine is not the usual sign function and must
// not be replaced by one.
TEST_F(Geometry, SgnIsPlusOneOnlyAboveOneTenThousandth) {
    EXPECT_EQ(crystal::SGN(0.0F), -1.0F);
    EXPECT_EQ(crystal::SGN(1.0E-4F), -1.0F);
    EXPECT_EQ(crystal::SGN(2.0E-4F), 1.0F);
    EXPECT_EQ(crystal::SGN(-3.0F), -1.0F);
}

// Row times column: 0.1 + 0.04 = 0.14, 0.4 - 0.03 = 0.37 and 0.03 + 0.15 = 0.18. The transposed
// matrix would give 0.19 for the first element.
TEST_F(Geometry, CalphiMultipliesByTheOrientationMatrix) {
    crystal::CRYSTAL_BLOCK.UB = rows({{{0.1F, 0.02F, 0}, {0, 0.2F, -0.01F}, {0.03F, 0, 0.05F}}});
    expect_near(crystal::CALPHI(Hkl{{1, 2, 3}}), Vec3{{0.14F, 0.37F, 0.18F}}, 1.0E-7F);
}

TEST_F(Geometry, CalphiSumsFromZero) {
    // Every product of the first row is -0; a sum started from 0 gives +0.
    crystal::CRYSTAL_BLOCK.UB = rows({{{-0.1F, -0.1F, -0.1F}, {0, 0.1F, 0}, {0, 0, 0.1F}}});
    // The sign bit is looked at because +0 and -0 compare equal, so EXPECT_EQ could not tell them
    // apart.
    EXPECT_FALSE(std::signbit(crystal::CALPHI(Hkl{{0, 0, 0}})(1)));
}

TEST_F(Geometry, HcalcInvertsCalcaForEverySense) {
    crystal::CRYSTAL_BLOCK.UB =
        rows({{{0.08F, 0.02F, -0.01F}, {-0.03F, 0.09F, 0.02F}, {0.01F, -0.02F, 0.07F}}});
    const Hkl hkl{{3, -2, 5}};
    for (int mode = 0; mode <= 1; ++mode) {
        // The three bits of k choose the senses of omega, chi and phi; a set bit means -1. For k =
        // 5 omega and phi are reversed and chi is not.
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " senses " << k);
            core::DEVICE_BLOCK.GEOMODE = mode;
            senses(k & 1 ? -1 : 1, k & 2 ? -1 : 1, k & 4 ? -1 : 1);
            Setting a;
            ASSERT_EQ(crystal::CALCA(crystal::CALPHI(hkl), a), 0);
            Hkl back;
            ASSERT_EQ(crystal::HCALC(a, back), 0);
            for (int i = 1; i <= 3; ++i) EXPECT_NEAR(back(i), hkl(i), 1.0E-4F);
        }
    }
}

TEST_F(Geometry, HcalcRefusesASingularMatrixWithZeroIndices) {
    const Mat3 singular[] = {
        rows({{{0.1F, 0, 0}, {0, 0, 0}, {0, 0, 0.1F}}}),                    // zero column and row
        rows({{{0.1F, 0.2F, 0.3F}, {0.2F, 0.4F, 0.6F}, {0.1F, 0, 0.1F}}}),  // dependent rows
        rows({{{0.1F, 0.1F, 0}, {0, 0, 0.1F}, {0, 0, 0.1F}}}),              // coplanar columns
    };
    for (const Mat3& ub : singular) {
        crystal::CRYSTAL_BLOCK.UB = ub;
        // An ordinary setting, so that the matrix alone can be the reason for the refusal.
        Setting a{{20.0F, 1.0F, 2.0F, 3.0F}};
        Hkl h{{7, 7, 7}};
        EXPECT_EQ(crystal::HCALC(a, h), 1);
        EXPECT_EQ(h, Hkl{});
    }
    // HCALC refuses without a message. The status is what tells the caller, who has to print any
    // text.
    EXPECT_EQ(console(), "");
}

TEST_F(Geometry, OrientationValidityTest) {
    EXPECT_TRUE(crystal::orientation_is_valid(scaled_identity(0.1F)));
    // The determinant here is only 1.0E-9, yet the matrix is valid. The nearly dependent matrix at
    // the end has about 1.2E-9 and is not, so no fixed bound on the determinant can separate the
    // two.
    EXPECT_TRUE(crystal::orientation_is_valid(scaled_identity(1.0E-3F)));
    EXPECT_FALSE(crystal::orientation_is_valid(Mat3{}));
    Mat3 nan = scaled_identity(0.1F);
    nan(2, 3) = std::nanf("");
    EXPECT_FALSE(crystal::orientation_is_valid(nan));
    Mat3 inf = scaled_identity(0.1F);
    inf(1, 1) = INFINITY;
    EXPECT_FALSE(crystal::orientation_is_valid(inf));
    // Rhombohedral reciprocal axes 1 degree apart are a cell (however odd); rounding noise of
    // dependent columns is not.
    const float c = std::cos(1.0F / 57.2958F), s = std::sin(1.0F / 57.2958F);
    // The determinant is s squared, about 3.0E-4 for axes of length 1: small, but far above
    // rounding.
    EXPECT_TRUE(crystal::orientation_is_valid(rows({{{1, c, c}, {0, s, 0}, {0, 0, s}}})));
    EXPECT_FALSE(crystal::orientation_is_valid(
        rows({{{0.1F, 0.2F, 0.3F}, {0.2F, 0.4F, 0.6000001F}, {0.1F, 0, 0.1F}}})));
}

// Edges and volume to 2.0E-5 relative, angles to 1.0E-4 degree.
void expect_cell(const std::array<float, 7>& cell, const std::array<float, 7>& expected) {
    for (std::size_t k = 0; k < 7; ++k) {
        // Places 3 to 5 are the angles and get a fixed tolerance. For the others it grows with the
        // value: 2.0E-4 for an edge of 10, 0.02 for a volume of 1000.
        const float tolerance = k >= 3 && k < 6 ? 1.0E-4F : 2.0E-5F * expected[k];
        EXPECT_NEAR(cell[k], expected[k], tolerance) << "cell value " << k + 1;
    }
}

TEST_F(Geometry, StartUpMatrixGivesTheCubicCellOfTenAngstrom) {
    ASSERT_EQ(crystal::OMTOB(crystal::OMTOB_SHOW), 0);
    expect_cell(crystal::CRYSTAL_BLOCK.CELL, {10, 10, 10, 90, 90, 90, 1000});
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL[6], 1000.0F);
    EXPECT_EQ(console(),
              "\n\n Cell     10.00000  10.00000  10.00000  90.000  90.000  90.000 1000.0000\n");
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(crystal::CRYSTAL_BLOCK.BMAT(i, j), i == j ? 0.1F : 0.0F, 1.0E-7F);
        }
    }
}

TEST_F(Geometry, SilentFlagDerivesWithoutShowing) {
    // The axes are at right angles, so the edges are the reciprocals 8, 10 and 20, and the volume
    // is 1600.
    crystal::CRYSTAL_BLOCK.UB = rows({{{0.125F, 0, 0}, {0, 0.1F, 0}, {0, 0, 0.05F}}});
    ASSERT_EQ(crystal::OMTOB(crystal::OMTOB_SILENT), 0);
    expect_cell(crystal::CRYSTAL_BLOCK.CELL, {8, 10, 20, 90, 90, 90, 1600});
    EXPECT_EQ(console(), "");
}

TEST_F(Geometry, InvalidMatrixKeepsTheCellAndTheBMatrix) {
    // A valid matrix first, so that there is a real cell and B matrix to keep.
    ASSERT_EQ(crystal::OMTOB(crystal::OMTOB_SILENT), 0);
    const auto cell = crystal::CRYSTAL_BLOCK.CELL;
    const Mat3 bmat = crystal::CRYSTAL_BLOCK.BMAT;
    struct Case {
        const char* name;
        Mat3 ub;
        const char* console;
    };
    // A column of zeros brings the line about a singular matrix as well. Dependent rows without
    // such a column bring only the message about the orientation matrix.
    const Case cases[] = {
        {"zero column", rows({{{0.1F, 0, 0}, {0.2F, 0, 0}, {0.3F, 0, 0.1F}}}),
         "  Singular matrix.\n Invalid Orientation Matrix - Use COM\n"},
        {"dependent rows", rows({{{0.1F, 0.2F, 0.3F}, {0.2F, 0.4F, 0.6F}, {0.1F, 0, 0.1F}}}),
         " Invalid Orientation Matrix - Use COM\n"},
        {"all zero", Mat3{}, "  Singular matrix.\n Invalid Orientation Matrix - Use COM\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type("");  // a fresh console
        crystal::CRYSTAL_BLOCK.UB = c.ub;
        // Taken after the empty line is typed, so that only the text written by OMTOB is compared.
        const std::string before = console();
        EXPECT_EQ(crystal::OMTOB(crystal::OMTOB_SHOW), 1);
        EXPECT_EQ(console().substr(before.size()), c.console);
        EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL, cell);
        EXPECT_EQ(crystal::CRYSTAL_BLOCK.BMAT, bmat);
    }
}

// A rotation about an axis by an angle, for orientation matrices U B.
Mat3 rotation(Vec3 axis, float degrees) {
    // UNITL scales its argument in place; the axis was passed by value, so the caller's vector is
    // not changed.
    crystal::UNITL(axis);
    const double t = degrees / 57.29577951308232;
    const double c = std::cos(t), s = std::sin(t);
    Mat3 r;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            // The formula of Rodrigues, R = (1 - c) n n' + c I + s [n], worked in double precision
            // and rounded once on storing.
            double v = (1 - c) * axis(i) * axis(j) + (i == j ? c : 0.0);
            if (i != j) {
                // The indices 1, 2 and 3 add up to 6, so k is the one that is neither i nor j.
                // Element (1,2) takes -s times the third component and (2,1) takes +s times it, a
                // right-handed turn.
                const int k = 6 - i - j;
                const double sign = ((j - i + 3) % 3 == 1) ? -1.0 : 1.0;
                v += sign * s * axis(k);
            }
            r(i, j) = static_cast<float>(v);
        }
    }
    return r;
}

// Turning the crystal changes neither the lengths of its reciprocal axes nor the angles between
// them. OMTOB must therefore find the typed cell and the original B again, although UB no longer
// resembles B.
TEST_F(Geometry, CellSurvivesTheRoundTripThroughAnOrientationMatrix) {
    struct Case {
        std::array<float, 6> cell;
        float volume;
    };
    const Case cases[] = {
        {{5.4F, 5.4F, 5.4F, 60, 60, 60}, 111.3439F},            // rhombohedral, sqrt(1/2) a^3
        {{7.1F, 9.3F, 11.2F, 90, 104.5F, 90}, 715.9800F},       // monoclinic
        {{6.2F, 8.4F, 10.6F, 78.5F, 84.2F, 96.7F}, 532.8698F},  // triclinic
        {{12, 12, 7.5F, 90, 90, 120}, 935.3074F},               // hexagonal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell[5]);
        Mat3 b;
        ASSERT_EQ(crystal::CALCB(c.cell, b), 0);
        // B is upper triangular, and its lower elements are exact zeros, not rounded ones.
        EXPECT_EQ(b(2, 1), 0.0F);
        EXPECT_EQ(b(3, 1), 0.0F);
        EXPECT_EQ(b(3, 2), 0.0F);
        crystal::CRYSTAL_BLOCK.UB = crystal::LWMATMUL(rotation(Vec3{{1, 2, 3}}, 37.0F), b);
        ASSERT_EQ(crystal::OMTOB(crystal::OMTOB_SILENT), 0);
        const auto& cell = crystal::CRYSTAL_BLOCK.CELL;
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(cell[k], c.cell[k], 2.0E-5F * c.cell[k]);
        for (std::size_t k = 3; k < 6; ++k) EXPECT_NEAR(cell[k], c.cell[k], 2.0E-3F);
        EXPECT_NEAR(cell[6], c.volume, 2.0E-5F * c.volume);
        for (std::size_t k = 0; k < 9; ++k) {
            EXPECT_NEAR(crystal::CRYSTAL_BLOCK.BMAT.e[k], b.e[k], 2.0E-6F);
        }
    }
}

TEST_F(Geometry, CalcbOfTheCubicCellIsOneTenthOfTheIdentity) {
    Mat3 b;
    const std::array<float, 6> cell{10, 10, 10, 90, 90, 90};
    ASSERT_EQ(crystal::CALCB(cell, b), 0);
    // The cosines of 90 degrees are not exactly 0.
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(b(i, j), i == j ? 0.1F : 0.0F, 1.0E-7F);
    }
    // B(3,3) is 1/c.
    const std::array<float, 6> mono{7.1F, 9.3F, 11.2F, 90, 104.5F, 90};
    ASSERT_EQ(crystal::CALCB(mono, b), 0);
    // 1/c is 0.08929 here. The length of c*, 1 / (c sin beta), would be 0.09222, so the monoclinic
    // cell tells the two apart where the cubic one cannot.
    EXPECT_NEAR(b(3, 3), 1.0F / 11.2F, 1.0E-7F);
}

// The two angles of 30 degrees are too small to span the right angle between a and b: 1.0E6 * (1 -
// 0.75 - 0.75) is negative.
TEST_F(Geometry, ImpossibleCellLeavesTheMatrix) {
    Mat3 b = scaled_identity(0.5F);
    const std::array<float, 6> cell{10, 10, 10, 30, 30, 90};
    EXPECT_EQ(crystal::CALCB(cell, b), 1);
    EXPECT_EQ(b, scaled_identity(0.5F));
    // det G = -500000 for this cell, written as F12.3.
    const std::string prefix = " Error in Cell: Determinant of G = ";
    // ASSERT, because taking the number from behind the prefix throws when the text is shorter
    // than that.
    ASSERT_EQ(console().substr(0, prefix.size()), prefix);
    // 12 characters of the number and the end of the line.
    EXPECT_EQ(console().size(), prefix.size() + 13);
    EXPECT_NEAR(std::stod(console().substr(prefix.size())), -500000.0, 1.0);
}

TEST_F(Geometry, CellWithItsAxesInOnePlaneIsImpossibleTooWhateverTheRounding) {
    // Three edges at 120 degrees to each other lie in one plane: det G is 0, and rounding must
    // not turn it into a cell. A very flat cell that is still a cell passes.
    const std::array<float, 6> flat{10, 10, 10, 120, 120, 120};
    Mat3 b = scaled_identity(0.5F);
    EXPECT_EQ(crystal::CALCB(flat, b), 1);
    EXPECT_EQ(b, scaled_identity(0.5F));
    // Only the 35 characters of the message are compared. The number after them is rounding noise
    // around 0 and may differ between machines.
    EXPECT_EQ(console().substr(0, 35), " Error in Cell: Determinant of G = ");
    // One degree less in alpha gives det G of about 22600 and a volume of about 150, against 1000
    // for the cube: flat, but clearly not zero.
    const std::array<float, 6> thin{10, 10, 10, 119, 120, 120};
    EXPECT_EQ(crystal::CALCB(thin, b), 0);
    EXPECT_TRUE(crystal::orientation_is_valid(b));
}

// This ties PSIMAT to CALCH. If they applied a circle sense differently, a psi turn would move the
// crystal away from its reflection.
TEST_F(Geometry, PsimatFirstRowIsTheDirectionOfTheScatteringVector) {
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        senses(k & 1 ? -1 : 1, k & 2 ? -1 : 1, k & 4 ? -1 : 1);
        Setting a{{30.0F, 12.0F, -35.0F, 120.0F}};
        const Mat3 r = crystal::PSIMAT(a);
        Vec3 x = crystal::CALCH(a);
        crystal::UNITL(x);
        expect_near(Vec3{{r(1, 1), r(1, 2), r(1, 3)}}, x, 1.0E-6F);
    }
}

TEST_F(Geometry, PsiZeroReturnsTheBisectingSetting) {
    Setting a{{30.0F, 0.0F, 35.0F, -120.0F}};
    const Mat3 r0 = crystal::PSIMAT(a);
    ASSERT_EQ(crystal::PSIANG(r0, 0.0F, a), 0);
    expect_near(a, Setting{{30.0F, 0.0F, 35.0F, -120.0F}}, 2.0E-4F);
}

// Omega + 180, chi reversed in sign and phi + 180 describe the same orientation. So 120, 30, 40
// becomes -60, -30, and 220, which is written as -140.
TEST_F(Geometry, PsiangFoldsOmegaBeyondNinety) {
    Setting a{{30.0F, 120.0F, 30.0F, 40.0F}};
    const Mat3 r0 = crystal::PSIMAT(a);
    ASSERT_EQ(crystal::PSIANG(r0, 0.0F, a), 0);
    expect_near(a, Setting{{30.0F, -60.0F, -30.0F, -140.0F}}, 2.0E-4F);
}

// The psi rotation P of the scattering-vector frame.
Mat3 psi_rotation(float psi) {
    const float c = std::cos(psi / 57.29578F), s = std::sin(psi / 57.29578F);
    // The first row stays as it is, so the direction of the vector is kept and only the other two
    // rows mix. At psi 90 the new second row is the old third, and the new third is the old second
    // reversed.
    return rows({{{1, 0, 0}, {0, c, s}, {0, -s, c}}});
}

TEST_F(Geometry, DegenerateTurnDiffractsTheSameReflectionForEverySense) {
    // Reflections in the plane of the phi circle: the turn reaches chi 0 (psi 0) or chi 180
    // (psi 180), where omega and phi turn about one axis and the whole turn goes into phi.
    const Setting references[] = {
        {{20.0F, 0.0F, 0.0F, 40.0F}},
        {{20.0F, 30.0F, 0.0F, -150.0F}},
        {{50.0F, -10.0F, 180.0F, 75.0F}},
    };
    for (int k = 0; k < 8; ++k) {
        senses(k & 1 ? -1 : 1, k & 2 ? -1 : 1, k & 4 ? -1 : 1);
        for (const Setting& reference : references) {
            for (float psi : {0.0F, 180.0F}) {
                SCOPED_TRACE(testing::Message()
                             << "senses " << k << " phi " << reference(4) << " psi " << psi);
                Setting ref = reference;
                const Mat3 r0 = crystal::PSIMAT(ref);
                Setting a = ref;
                (void)crystal::PSIANG(r0, psi, a);
                // Only the sum of the two turns is fixed at chi 0, so omega is put at exactly 0.
                // With senses +1 and psi 0, the reference with omega 30 and phi -150 comes back
                // with phi -120.
                EXPECT_EQ(a(2), 0.0F);
                EXPECT_NEAR(std::fabs(std::cos(a(3) / 57.29578F)), 1.0F, 1.0E-6F);
                expect_near(crystal::CALCH(a), crystal::CALCH(ref), 2.0E-6F);
                // The same orientation about the vector too.
                const Mat3 expected = crystal::LWMATMUL(psi_rotation(psi), r0);
                const Mat3 got = crystal::PSIMAT(a);
                // The vector alone would not notice a wrong turn about itself; the full matrix
                // does.
                for (std::size_t e = 0; e < 9; ++e) EXPECT_NEAR(got.e[e], expected.e[e], 2.0E-5F);
            }
        }
    }
}

TEST_F(Geometry, TurnedSettingHasTheTurnedOrientationForEverySense) {
    // A fixed seed makes a failing case come back on the next run with the same library.
    std::mt19937 rng(1967);
    std::uniform_real_distribution<float> tth(5, 150), om(-80, 80), chi(-180, 180), phi(-180, 180),
        psi(-180, 180);
    for (int k = 0; k < 8; ++k) {
        senses(k & 1 ? -1 : 1, k & 2 ? -1 : 1, k & 4 ? -1 : 1);
        for (int n = 0; n < 200; ++n) {
            // Values in braces are evaluated from left to right, so the draws are always taken in
            // the order 2theta, omega, chi, phi.
            Setting ref{{tth(rng), om(rng), chi(rng), phi(rng)}};
            const float turn = psi(rng);
            const Mat3 r0 = crystal::PSIMAT(ref);
            const Mat3 expected = crystal::LWMATMUL(psi_rotation(turn), r0);
            // Near these poles omega and phi turn about almost the same axis, and rounding is
            // enlarged in both. The psi value is drawn before the skip, so skipping does not shift
            // the later cases.
            if (std::fabs(expected(3, 3)) > 0.9999F) continue;  // near chi 0 or 180
            SCOPED_TRACE(testing::Message() << "senses " << k << " case " << n);
            Setting a = ref;
            (void)crystal::PSIANG(r0, turn, a);
            EXPECT_EQ(a(1), ref(1));
            EXPECT_LE(std::fabs(a(2)), 90.0F);
            for (int i = 2; i <= 4; ++i) EXPECT_LE(a(i), 180.0F);
            const Mat3 got = crystal::PSIMAT(a);
            // Matrices are compared and not angles, because two different settings can hold the
            // same orientation.
            for (std::size_t e = 0; e < 9; ++e) EXPECT_NEAR(got.e[e], expected.e[e], 2.0E-5F);
        }
    }
}

}  // namespace
