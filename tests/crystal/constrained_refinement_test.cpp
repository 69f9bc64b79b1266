// The constrained cell refinement's own parts: the Gauss-Jordan solver with complete pivoting,
// and a large cell, whose orientation matrix has a determinant far below any fixed threshold.
#include "crystal/constrained_refinement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/instrument.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "refine_fixture.h"
#include "support/shell_fixture.h"

namespace {

// A 4 x 4 system whose first pivot is not on the diagonal, with two right-hand sides, in an
// array of leading dimension 5.
TEST(Mxlneq, SolvesAndInvertsWithCompletePivoting) {
    const std::array<std::array<float, 4>, 4> m{{
        {0.0F, 2.0F, 1.0F, 0.0F},
        {1.0F, 0.0F, 0.0F, 3.0F},
        {4.0F, 1.0F, 0.0F, 1.0F},
        {0.0F, 1.0F, 5.0F, 2.0F},
    }};
    const std::array<float, 4> x{1.0F, -2.0F, 0.5F, 3.0F};
    const int lda = 5;
    std::array<float, 5 * 6> a{};
    auto at = [&](int i, int j) -> float& {
        return a[static_cast<std::size_t>((j - 1) * lda + i - 1)];
    };
    for (int i = 1; i <= 4; ++i) {
        float b = 0.0F;
        for (int j = 1; j <= 4; ++j) {
            at(i, j) = m[i - 1][j - 1];
            b += m[i - 1][j - 1] * x[j - 1];
        }
        at(i, 5) = b;
        at(i, 6) = static_cast<float>(i);
    }
    float det = 0.0F;
    ASSERT_EQ(crystal::MXLNEQ(a, 4, lda, 2, 1.0E-6F, det), 4);
    EXPECT_NEAR(det, -97.0F, 1.0E-3F);  // numpy.linalg.det
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(at(i, 5), x[i - 1], 1.0E-5F) << i;
    for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j) {
            float p = 0.0F;
            for (int k = 1; k <= 4; ++k) p += at(i, k) * m[k - 1][j - 1];
            EXPECT_NEAR(p, i == j ? 1.0F : 0.0F, 1.0E-5F) << i << "," << j;
        }
    }
    for (int i = 1; i <= 4; ++i) {  // second right-hand side: the inverse times (1, 2, 3, 4)
        float s = 0.0F;
        for (int k = 1; k <= 4; ++k) s += at(i, k) * static_cast<float>(k);
        EXPECT_NEAR(at(i, 6), s, 1.0E-5F) << i;
    }
}

TEST(Mxlneq, ReportsTheRankOfASingularSystem) {
    // Row 3 is the sum of rows 1 and 2.
    std::array<float, 3 * 4> a{1.0F, 0.0F, 1.0F, 2.0F, 1.0F, 3.0F,
                               0.0F, 1.0F, 1.0F, 1.0F, 1.0F, 2.0F};
    float det = 0.0F;
    EXPECT_EQ(crystal::MXLNEQ(a, 3, 3, 1, 1.0E-6F, det), 2);
}

class ClsqLargeCell : public testing_support::ShellTest {};

// A cubic cell of 60 Angstrom (216000 cubic Angstrom): the reciprocal volume of its matrix is
// 4.6E-6, which a fixed determinant threshold of 1.0E-5 would call singular.
TEST_F(ClsqLargeCell, RefinesACellOfMoreThan100000CubicAngstrom) {
    core::WAVEL.WAVE = 1.5406F;
    for (int i = 1; i <= 4; ++i) core::sense(i) = 1.0F;
    const float astar = 1.0F / 60.0F;
    const std::array<std::array<int, 3>, 8> hkl{{{3, 0, 0},
                                                 {0, 4, 0},
                                                 {0, 0, 5},
                                                 {2, 3, 1},
                                                 {-3, 2, 4},
                                                 {4, -1, 2},
                                                 {1, 5, -3},
                                                 {-2, -2, 6}}};
    core::ReflectionList& list = core::REFLECTION_LIST;
    for (const auto& h : hkl) {
        const std::size_t n = static_cast<std::size_t>(list.NREF++);
        const double x1 = h[0] * astar, x2 = h[1] * astar, x3 = h[2] * astar;
        const double d = std::sqrt(x1 * x1 + x2 * x2 + x3 * x3);
        for (int i = 1; i <= 3; ++i)
            list.HKL[n](i) = static_cast<float>(h[static_cast<std::size_t>(i - 1)]);
        // Bisecting setting, senses +1.
        list.ANG[n](1) = static_cast<float>(2.0 * std::asin(d * 1.5406 / 2.0) * 180.0 / M_PI);
        list.ANG[n](3) = static_cast<float>(std::atan2(x3, std::hypot(x1, x2)) * 180.0 / M_PI);
        list.ANG[n](4) = static_cast<float>(std::atan2(x2, x1) * 180.0 / M_PI);
        list.USE[n] = 1;
    }
    crystal::LSVEC(crystal::CUBIC);
    EXPECT_EQ(console().find("Singular"), std::string::npos) << console();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(crystal::CRYSTAL_BLOCK.CELL[i], 60.0F, 2.0E-3F);
    EXPECT_NEAR(crystal::CRYSTAL_BLOCK.CELL[6], 216000.0F, 20.0F);  // the direct volume
}

// Indices that fit no lattice: the refinement ends with its singularity message, keeps CELL and
// CELLESD, and writes no infinite cell. In the first set the free fit is a matrix, but the
// correction flattens it; in the second the free fit is so flat that its cell in 4-byte reals
// has no volume.
class ClsqNoLattice : public testing_support::ShellTest {};

TEST_F(ClsqNoLattice, EndsWithoutACellWhenTheFitFlattens) {
    struct Case {
        const char* name;
        int system;
        std::vector<std::array<float, 7>> entries;  // h, k, l, 2theta, omega, chi, phi
        const char* message;
    };
    const Case cases[] = {
        {"correction flattens",
         crystal::MONOCLINIC_B,
         {{4, 1, 3, 1.0E-5F, -15.9176235F, 70.2981567F, -140.142502F},
          {3, -1, 3, 1.74609518F, 0.35773164F, -12.1323318F, 137.025238F},
          {-1, 1, 2, 82.9090424F, -10.5851622F, -46.1572456F, 2.10693359F},
          {2, -3, -3, -1.15775609F, -8.6372776F, 32.583519F, -19.3544617F},
          {-4, -4, -4, 70.9760895F, -16.8518867F, 70.4735107F, 76.1566772F}},
         "Results for Constrained Refinement\nNormal Equations Matrix is Singular.\n"},
        {"free fit flat",
         crystal::TETRAGONAL,
         {{4, 0, 1, 104.136986F, -16.193203F, -78.8758316F, -129.581589F},
          {-1, 4, 4, -2.21768093F, 7.536551F, -88.4195633F, -136.320709F},
          {-4, -3, -2, 8.85950947F, -5.91863394F, -56.0619621F, -52.5628281F}},
         "Matrix is Singular\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        core::WAVEL.WAVE = 0.71073F;
        for (int i = 1; i <= 4; ++i) core::sense(i) = 1.0F;
        core::ReflectionList& list = core::REFLECTION_LIST;
        for (const auto& e : c.entries) {
            const std::size_t n = static_cast<std::size_t>(list.NREF++);
            for (int i = 1; i <= 3; ++i) list.HKL[n](i) = e[static_cast<std::size_t>(i - 1)];
            for (int i = 1; i <= 4; ++i) list.ANG[n](i) = e[static_cast<std::size_t>(i + 2)];
            list.USE[n] = 1;
        }
        const auto cell = crystal::CRYSTAL_BLOCK.CELL;
        crystal::CRYSTAL_BLOCK.CELLESD.fill(0.5F);
        const std::size_t before = console().size();
        crystal::LSVEC(c.system);
        EXPECT_EQ(console().substr(before), c.message);
        EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL, cell);
        for (float e : crystal::CRYSTAL_BLOCK.CELLESD) EXPECT_EQ(e, 0.5F);
    }
}

// A refined matrix so near flat that a step of the numerical derivatives leaves no cell: the
// deviations it touches have no bound and print as asterisks, never as 0 or Infinity.
TEST_F(ClsqNoLattice, DeviationsWithoutABoundPrintAsAsterisks) {
    core::WAVEL.WAVE = 0.71073F;
    for (int i = 1; i <= 4; ++i) core::sense(i) = 1.0F;
    const std::array<std::array<float, 7>, 3> entries{
        {{2, 1, -1, 125.157867F, -12.0935564F, -58.3136749F, -171.96962F},
         {0, -3, 0, 62.4220352F, -11.65417F, 78.4338531F, 42.8708649F},
         {3, 4, -3, 105.012939F, -9.97622299F, -55.195713F, 35.9341583F}}};
    core::ReflectionList& list = core::REFLECTION_LIST;
    for (const auto& e : entries) {
        const std::size_t n = static_cast<std::size_t>(list.NREF++);
        for (int i = 1; i <= 3; ++i) list.HKL[n](i) = e[static_cast<std::size_t>(i - 1)];
        for (int i = 1; i <= 4; ++i) list.ANG[n](i) = e[static_cast<std::size_t>(i + 2)];
        list.USE[n] = 1;
    }
    crystal::LSVEC(crystal::MONOCLINIC_C);
    const std::string out = console();
    EXPECT_NE(out.find(" Sigmas ******************************   0.000   0.000"), std::string::npos)
        << out;
    for (const char* bad : {"Inf", "NaN"}) EXPECT_EQ(out.find(bad), std::string::npos) << out;
}

// An index far beyond any reflection (typed as 1.5e19) fits a cell whose metric the records
// cannot hold: the refinement ends there and keeps CELL.
TEST_F(ClsqNoLattice, AnIndexBeyondAnyReflectionEndsTheRefinement) {
    testing_support::RefineFixture("clsq", "orthorhombic").install();
    core::REFLECTION_LIST.HKL[0](1) = 1.5e19F;
    const auto cell = crystal::CRYSTAL_BLOCK.CELL;
    crystal::LSVEC(crystal::ORTHORHOMBIC);
    EXPECT_EQ(console(), "Matrix is Singular\n");
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL, cell);
}

}  // namespace
