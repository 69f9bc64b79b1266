/*
 * Checks the small matrix and vector routines on inputs whose results are worked out by hand or
 * built in beforehand. 3 x 3 values are written row by row through rows() and read with indices
 * from 1, while the general inversion takes flat arrays stored by columns, with a declared order
 * for the stride and a second order for the block in use. The pivoting tests go one level down:
 * LUDCMP replaces a matrix by its factors and fills the pivot list, and LUBKSB then needs both to
 * solve for a right-hand side.
 */
#include "crystal/matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "support/matrices.h"
#include "support/shell_fixture.h"

namespace {

using testing_support::rows;

using core::Mat3;
using core::Vec3;

Mat3 identity() {
    return rows({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
}

// A tolerance of 0 asks for equal values but still lets -0 pass for 0.
void expect_near(const Mat3& actual, const Mat3& expected, float tolerance) {
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(actual(i, j), expected(i, j), tolerance) << "element " << i << "," << j;
        }
    }
}

void expect_near(const Vec3& actual, const Vec3& expected, float tolerance) {
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(actual(i), expected(i), tolerance) << "element " << i;
}

TEST(Lwmatmul, MultipliesRowsByColumns) {
    const Mat3 a = rows({{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}});
    const Mat3 b = rows({{{0, 1, 0}, {2, 0, 1}, {1, 1, 1}}});
    EXPECT_EQ(crystal::LWMATMUL(identity(), a), a);
    EXPECT_EQ(crystal::LWMATMUL(a, identity()), a);
    EXPECT_EQ(crystal::LWMATMUL(a, b), rows({{{7, 4, 5}, {16, 10, 11}, {26, 17, 18}}}));
}

TEST(Multmv, AddsTheThreeProductsInTheirOrder) {
    const Mat3 a = rows({{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}});
    // Row 1 gives 1*1 - 2*1 + 3*2 = 5, row 2 gives 4 - 5 + 12 = 11 and row 3 gives 7 - 8 + 20 =
    // 19.
    EXPECT_EQ(crystal::product(a, Vec3{{1, -1, 2}}), (Vec3{{5, 11, 19}}));
    EXPECT_EQ(crystal::product(a, core::Hkl{{0, 0, 1}}), (Vec3{{3, 6, 10}}));
    EXPECT_EQ(crystal::transposed(a), rows({{{1, 4, 7}, {2, 5, 8}, {3, 6, 10}}}));
    // (1 + 1E8) - 1E8 is 0 in 4-byte reals: the first two products are added first.
    const Mat3 big = rows({{{1, 1.0E8F, -1.0E8F}, {0, 0, 0}, {0, 0, 0}}});
    // The float next to 1.0E8 is 8 away, so the 1 is lost in the first sum. Adding the last two
    // products first would give 1 instead.
    EXPECT_EQ(crystal::product(big, Vec3{{1, 1, 1}})(1), 0.0F);
    // Products that are all -0 add to -0: the sum does not start from +0.
    const Mat3 negative = rows({{{-1, -1, -1}, {1, 1, 1}, {0, 0, 0}}});
    const Vec3 zero = crystal::product(negative, Vec3{{0, 0, 0}});
    // -0 compares equal to +0, so only the sign bit can tell them apart. Row 2 has +0 products and
    // must stay positive.
    EXPECT_TRUE(std::signbit(zero(1)));
    EXPECT_FALSE(std::signbit(zero(2)));
}

TEST(BusingLevyB, PutsAStarAlongTheFirstAxisAndBStarInThePlaneOfTheFirstTwo) {
    // The inputs are short binary fractions, so the products are exact in float and can be
    // compared with EXPECT_EQ: 0.1875 is 0.25 * 0.75, and the last element 0.25 is 1 / 4.0.
    const crystal::ReciprocalAxes r{0.5F, 0.25F, 2.0F, 0.5F, 0.75F, 0.25F, 0.5F};
    EXPECT_EQ(crystal::busing_levy_b(r, 0.5F, 4.0F),
              rows({{{0.5F, 0.125F, 0.5F}, {0, 0.1875F, -0.5F}, {0, 0, 0.25F}}}));
}

TEST(VectorProduct, IsRightHanded) {
    EXPECT_EQ(crystal::vector_product(Vec3{{1, 0, 0}}, Vec3{{0, 1, 0}}), (Vec3{{0, 0, 1}}));
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3. Swapping the factors would
    // turn every sign.
    EXPECT_EQ(crystal::vector_product(Vec3{{1, 2, 3}}, Vec3{{4, 5, 6}}), (Vec3{{-3, 6, -3}}));
}

// The lower limit on the length keeps the zero vector from dividing 0 by 0: it stays zero. A
// length of 1.0E-7 is divided by 1.0E-6 and gives 0.1.
TEST(Unitl, DividesByTheLengthTakenAsAtLeastOneMillionth) {
    struct Case {
        Vec3 in, out;
    };
    const Case cases[] = {
        {{{3, 4, 0}}, {{0.6F, 0.8F, 0}}},
        {{{1.0E-7F, 0, 0}}, {{0.1F, 0, 0}}},  // shorter than 1.0E-6: scaled up, not unit
        {{{0, 0, 0}}, {{0, 0, 0}}},
        {{{0, 0, -2}}, {{0, 0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in(1));
        // UNITL works in place, so it gets a copy and the case stays const.
        Vec3 v = c.in;
        crystal::UNITL(v);
        expect_near(v, c.out, 1.0E-7F);
    }
}

TEST(Orthog, BuildsTheRightHandedTriadOfTwoVectors) {
    // Column 1 is a scaled to x, the product of a and b points along z, and column 2 completes the
    // triad along y.
    expect_near(crystal::ORTHOG(Vec3{{2, 0, 0}}, Vec3{{1, 1, 0}}), identity(), 0.0F);

    const Vec3 a{{0.3F, -0.2F, 0.5F}}, b{{0.1F, 0.4F, 0.2F}};
    const Mat3 t = crystal::ORTHOG(a, b);
    // Orthonormal and right-handed: T'T = I and det T = +1.
    Mat3 tt;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            tt(i, j) = t(1, i) * t(1, j) + t(2, i) * t(2, j) + t(3, i) * t(3, j);
        }
    }
    expect_near(tt, identity(), 1.0E-6F);
    float det = 0;
    EXPECT_EQ(crystal::MINV(t, tt, det), 0);
    EXPECT_NEAR(det, 1.0F, 1.0E-6F);
    // Column 1 follows a exactly; column 2 lies in the plane of a and b on the side of b.
    const float la = std::sqrt(0.3F * 0.3F + 0.2F * 0.2F + 0.5F * 0.5F);
    expect_near(Vec3{{t(1, 1), t(2, 1), t(3, 1)}}, Vec3{{0.3F / la, -0.2F / la, 0.5F / la}},
                1.0E-7F);
    // Column 3 is perpendicular to b, so b lies in the plane of columns 1 and 2. The next check
    // then fixes which way column 2 points.
    EXPECT_NEAR(t(1, 3) * b(1) + t(2, 3) * b(2) + t(3, 3) * b(3), 0.0F, 1.0E-7F);
    EXPECT_GT(t(1, 2) * b(1) + t(2, 2) * b(2) + t(3, 2) * b(3), 0.0F);
}

TEST(Orthog, ParallelVectorsLeaveColumnsTwoAndThreeZero) {
    // b is 2a, so their vector product is zero and fixes no plane. Column 1 is still a / 5 = (0,
    // 0.6, 0.8).
    const Mat3 t = crystal::ORTHOG(Vec3{{0, 3, 4}}, Vec3{{0, 6, 8}});
    expect_near(t, rows({{{0, 0, 0}, {0.6F, 0, 0}, {0.8F, 0, 0}}}), 1.0E-7F);
}

// The base class supplies console(), so a test can check the message of a refusal, or that nothing
// was printed.
class Minv : public testing_support::ShellTest {};

TEST_F(Minv, InvertsADiagonalMatrix) {
    const Mat3 a = rows({{{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}});
    Mat3 inverse;
    float det = 0;
    EXPECT_EQ(crystal::MINV(a, inverse, det), 0);
    EXPECT_EQ(inverse, rows({{{0.5F, 0, 0}, {0, 0.25F, 0}, {0, 0, 0.125F}}}));
    EXPECT_EQ(det, 64.0F);
}

TEST_F(Minv, InvertsInPlace) {
    Mat3 a = rows({{{4, 7, 2}, {3, 6, 1}, {2, 5, 3}}});  // det 9
    // The output overwrites a, so the product with the inverse needs a copy of the input.
    const Mat3 original = a;
    float det = 0;
    EXPECT_EQ(crystal::MINV(a, a, det), 0);
    EXPECT_NEAR(det, 9.0F, 1.0E-5F);
    expect_near(crystal::LWMATMUL(original, a), identity(), 1.0E-6F);
}

TEST_F(Minv, PermutationIsItsOwnInverseWithDeterminantMinusOne) {
    const Mat3 p = rows({{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}});
    Mat3 inverse;
    float det = 0;
    EXPECT_EQ(crystal::MINV(p, inverse, det), 0);
    EXPECT_EQ(inverse, p);
    // One exchange of rows gives the factors a unit diagonal, and each exchange turns the sign of
    // the determinant.
    EXPECT_EQ(det, -1.0F);
    EXPECT_EQ(console(), "");
}

TEST_F(Minv, SingularMatrixWithoutZeroRowGivesTinyDeterminantAndHugeInverse) {
    const Mat3 a = rows({{{1, 2, 3}, {2, 4, 6}, {1, 0, 1}}});
    Mat3 inverse;
    float det = 0;
    // Row 2 is twice row 1, yet the status is 0: only a row of zeros is refused. A caller has to
    // look at the determinant to notice a matrix like this one.
    EXPECT_EQ(crystal::MINV(a, inverse, det), 0);
    // The zero pivot becomes 1.0E-20; the pivot ties go to the later row, so the sign is +.
    EXPECT_FLOAT_EQ(det, 2.0E-20F);
    float largest = 0;
    for (float x : inverse.e) largest = std::fmax(largest, std::fabs(x));
    EXPECT_GT(largest, 1.0E19F);
    EXPECT_LT(largest, 1.0E21F);
    EXPECT_EQ(console(), "");
}

TEST_F(Minv, ZeroRowIsRefusedWithTheIdentityAndZeroDeterminant) {
    const Mat3 a = rows({{{1, 2, 3}, {0, 0, 0}, {1, 0, 1}}});
    // The output and the determinant start with other values, so the checks below show that a
    // refusal writes both of them.
    Mat3 inverse = a;
    float det = 5;
    EXPECT_EQ(crystal::MINV(a, inverse, det), 1);
    EXPECT_EQ(inverse, identity());
    EXPECT_EQ(det, 0.0F);
    EXPECT_EQ(console(), "  Singular matrix.\n");
}

TEST_F(Minv, OrderAboveTheDeclaredOrderTouchesNothing) {
    std::array<float, 9> a{2, 0, 0, 0, 2, 0, 0, 0, 2};
    std::array<float, 9> out{};
    out.fill(7.0F);
    float det = 3.0F;
    // The declared order is 3 and the order asked for is 4. Unlike the refusal of a zero row, this
    // one prints nothing and leaves both the output and the determinant as they were.
    EXPECT_EQ(crystal::MINV(a, out, 3, 4, det), 1);
    EXPECT_EQ(det, 3.0F);
    for (float x : out) EXPECT_EQ(x, 7.0F);
    // Orders above the table of 16 row scales are refused the same way.
    std::vector<float> big(17 * 17, 1.0F), big_out(17 * 17, 7.0F);
    EXPECT_EQ(crystal::MINV(big, big_out, 17, 17, det), 1);
    EXPECT_EQ(det, 3.0F);
    EXPECT_EQ(console(), "");
}

TEST_F(Minv, LeadingBlockOfALargerArrayLeavesTheRestAlone) {
    // Order 2 in an array declared 4 x 4; the sentinels outside the block stay.
    std::array<float, 16> a{};
    // With a stride of 4, element (i,j) is at (j-1)*4 + (i-1), so (1,2) is a[4]. Reading with a
    // stride of 2 would pick up a 99 and spoil the result.
    a.fill(99.0F);
    a[0] = 4;  // (1,1)
    a[1] = 2;  // (2,1)
    a[4] = 7;  // (1,2)
    a[5] = 6;  // (2,2)
    std::array<float, 16> out{};
    out.fill(-5.0F);
    float det = 0;
    EXPECT_EQ(crystal::MINV(a, out, 4, 2, det), 0);
    // The block is (4, 7), (2, 6): 4*6 - 7*2 = 10, and the inverse is (6, -7), (-2, 4) over 10.
    EXPECT_NEAR(det, 10.0F, 1.0E-5F);
    EXPECT_NEAR(out[0], 0.6F, 1.0E-6F);
    EXPECT_NEAR(out[1], -0.2F, 1.0E-6F);
    EXPECT_NEAR(out[4], -0.7F, 1.0E-6F);
    EXPECT_NEAR(out[5], 0.4F, 1.0E-6F);
    for (std::size_t k : {2U, 3U, 6U, 7U, 8U, 11U, 15U}) EXPECT_EQ(out[k], -5.0F) << k;
}

// A matrix P L U of order n with a known determinant: L unit lower triangular, U upper with a
// chosen diagonal, P a cyclic shift of the rows.
struct KnownMatrix {
    std::vector<double> a;  // n x n, by columns
    double det = 1.0;
};

// L has determinant 1, so the determinant of the product is that of the diagonal of U, with the
// sign of the row shift. It is known without any elimination.
KnownMatrix known_matrix(int n, std::mt19937& rng) {
    std::uniform_real_distribution<double> any(-1.0, 1.0), size(0.5, 2.0);
    std::vector<double> l(static_cast<std::size_t>(n * n)), u(l.size());
    KnownMatrix m;
    auto at = [n](int i, int j) { return static_cast<std::size_t>(j * n + i); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            l[at(i, j)] = i == j ? 1.0 : (i > j ? any(rng) : 0.0);
            u[at(i, j)] = i < j ? any(rng) : 0.0;
        }
        // Sizes from 0.5 to 2 keep the diagonal away from zero, so the matrix can be inverted; the
        // alternating sign gives determinants of both signs.
        u[at(i, i)] = (i % 2 == 0 ? 1.0 : -1.0) * size(rng);
        m.det *= u[at(i, i)];
    }
    // A cyclic shift of n rows is n - 1 exchanges.
    if (n % 2 == 0) m.det = -m.det;
    m.a.assign(l.size(), 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int k = 0; k < n; ++k) s += l[at(i, k)] * u[at(k, j)];
            // Row i of L U goes to row i + 1 and the last row to row 0, so the inversion has to
            // exchange rows.
            m.a[at((i + 1) % n, j)] = s;
        }
    }
    return m;
}

TEST_F(Minv, InvertsEveryOrderUpToSixteen) {
    // The fixed seed repeats the same sequence, and one generator serves all orders: the matrix of
    // order n depends on the draws made for the smaller ones.
    std::mt19937 rng(20061);
    for (int n = 1; n <= crystal::MAX_ORDER; ++n) {
        SCOPED_TRACE(n);
        const KnownMatrix m = known_matrix(n, rng);
        // MINV8 works on a copy, as the product below needs the matrix unchanged.
        std::vector<double> lu = m.a, y(m.a.size());
        double det = 0;
        ASSERT_EQ(crystal::MINV8(lu, y, n, n, det), 0);
        // The tolerance is relative because the size of the determinant can lie anywhere from
        // 0.5^n to 2^n.
        EXPECT_NEAR(det, m.det, 1.0E-11 * std::fabs(m.det));
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                double s = 0;
                for (int k = 0; k < n; ++k) {
                    // Row i of the matrix times column j of the inverse; both are stored by
                    // columns with stride n.
                    s += m.a[static_cast<std::size_t>(k * n + i)] *
                         y[static_cast<std::size_t>(j * n + k)];
                }
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1.0E-11) << i << "," << j;
            }
        }
        // The 4-byte front end agrees to float precision, declared order 16.
        std::vector<float> a4(16 * 16, 0.0F), inv4(16 * 16);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // The same matrix is moved from stride n to stride 16, so orders below 16 also
                // test a block inside a larger array.
                a4[static_cast<std::size_t>(j * 16 + i)] =
                    static_cast<float>(m.a[static_cast<std::size_t>(j * n + i)]);
            }
        }
        float det4 = 0;
        ASSERT_EQ(crystal::MINV(a4, inv4, 16, n, det4), 0);
        EXPECT_NEAR(det4, m.det, 1.0E-4 * std::fabs(m.det));
        for (int j = 0; j < n; ++j) {
            EXPECT_NEAR(inv4[static_cast<std::size_t>(j * 16 + j)],
                        y[static_cast<std::size_t>(j * n + j)],
                        1.0E-3 * (1.0 + std::fabs(y[static_cast<std::size_t>(j * n + j)])));
        }
    }
    EXPECT_EQ(console(), "");
}

TEST_F(Minv, DoublePrecisionInverseSetsTheWholeOutputToTheIdentityFirst) {
    // The 9s must all go: MINV8 overwrites the places outside the block too, where MINV leaves
    // them alone.
    std::vector<double> a(6 * 6, 0.0), y(6 * 6, 9.0);
    a[0] = 2.0;  // order 1 of a 6 x 6 array
    double det = 0;
    EXPECT_EQ(crystal::MINV8(a, y, 6, 1, det), 0);
    EXPECT_EQ(det, 2.0);
    for (int j = 0; j < 6; ++j) {
        for (int i = 0; i < 6; ++i) {
            const double expected = i == 0 && j == 0 ? 0.5 : (i == j ? 1.0 : 0.0);
            EXPECT_EQ(y[static_cast<std::size_t>(j * 6 + i)], expected) << i << "," << j;
        }
    }
}

// The scaled sizes are 2/1000 = 0.002 for row 1 and 1/1 = 1 for row 2. Pivot rows are numbered
// from 1, and the single exchange makes d -1.
TEST_F(Minv, ImplicitPivotingChoosesTheRowByItsScaledMagnitude) {
    // Column 1 holds 2 and 1, but row 1 is scaled by its 1000: row 2 is the pivot.
    std::vector<double> a{2, 1, 1000, 1};  // rows (2, 1000), (1, 1)
    std::array<int, 2> piv{};
    double d = 0;
    ASSERT_EQ(crystal::LUDCMP(a, 2, piv, 2, d), 0);
    EXPECT_EQ(piv[0], 2);
    EXPECT_EQ(d, -1.0);
    // The factors solve the system: (2, 1000) x = 1002, (1, 1) x = 2 gives x = (1, 1).
    std::array<double, 2> b{1002, 2};
    // The right-hand side goes in with its rows in their original order, as the pivot list carries
    // the exchanges; the solution replaces it.
    crystal::LUBKSB(a, 2, piv, 2, b);
    EXPECT_NEAR(b[0], 1.0, 1.0E-12);
    EXPECT_NEAR(b[1], 1.0, 1.0E-12);
}

TEST_F(Minv, PivotTiesGoToTheLaterRow) {
    std::vector<double> a{1, 2, 1, 2, 4, 0, 3, 6, 1};  // rows (1,2,3), (2,4,6), (1,0,1)
    std::array<int, 3> piv{};
    double d = 0;
    ASSERT_EQ(crystal::LUDCMP(a, 3, piv, 3, d), 0);
    // Scaled column 1 is 1/3, 2/6 and 1, so row 3 comes first. In column 2 the rows left tie at
    // 4/6 and 2/3 and the later one wins. Two exchanges bring d back to 1.
    EXPECT_EQ(piv, (std::array<int, 3>{3, 3, 3}));
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(a[8], 1.0E-20);  // the zero last pivot
}

TEST_F(Minv, SubstitutionSkipsLeadingZerosOfTheRightHandSide) {
    std::vector<double> a{4, 3, 2, 7, 6, 5, 2, 1, 3};  // rows (4,7,2), (3,6,1), (2,5,3)
    const std::vector<double> original = a;
    std::array<int, 3> piv{};
    double d = 0;
    ASSERT_EQ(crystal::LUDCMP(a, 3, piv, 3, d), 0);
    // This right-hand side makes b the third column of the inverse, and the original matrix times
    // b must give it back.
    std::array<double, 3> b{0, 0, 1};
    crystal::LUBKSB(a, 3, piv, 3, b);
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += original[static_cast<std::size_t>(k * 3 + i)] * b[k];
        EXPECT_NEAR(s, i == 2 ? 1.0 : 0.0, 1.0E-14);
    }
}

}  // namespace

namespace {

TEST(ClampedAcos, CosinesJustBeyondOneGiveTheEndAnglesNotNaN) {
    // 1.0000001F does not round to 1 but to the next float above it, where std::acos gives NaN.
    EXPECT_EQ(crystal::clamped_acos(1.0000001F), 0.0F);
    EXPECT_FLOAT_EQ(crystal::clamped_acos(-1.0000001F), 3.14159265F);
    EXPECT_EQ(crystal::clamped_acos(1.0 + 1e-12), 0.0);
    EXPECT_FLOAT_EQ(crystal::clamped_acos(0.5F), 1.04719755F);
    EXPECT_EQ(crystal::dot(core::Vec3{{1, 2, 3}}, core::Vec3{{4, -5, 6}}), 12.0F);
}

}  // namespace
