// The constrained cell refinement against an independent solution of the same linearised
// problem by numpy (tools/gen_refine_fixtures.py): setting angles of known cells with small
// random errors, refined under each crystal system's constraints.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "crystal/constrained_refinement.h"
#include "crystal/crystal_block.h"
#include "refine_fixture.h"
#include "support/case_names.h"
#include "support/shell_fixture.h"

namespace {

using testing_support::RefineFixture;

class ClsqPeer : public testing_support::ShellTest,
                 public ::testing::WithParamInterface<const char*> {};

// Tolerances. The program solves in 4-byte reals: the normal equations and their
// Gauss-Jordan solution carry about 7 significant digits, so the cell agrees with numpy's
// double-precision solution to a few parts in 1.0E6 (2.0E-5 Angstrom on edges of 5 to 12,
// 5.0E-4 degree, 5.0E-3 cubic Angstrom on volumes near 1000). The standard deviations come
// from derivatives by steps of 0.0005 in single precision: their truncation and rounding
// leave about 1 part in 2000, so they must agree to 0.5 percent (with a floor for the angles
// that the system fixes, which print as 0).
TEST_P(ClsqPeer, CellAndDeviationsMatchNumpy) {
    const RefineFixture fx("clsq", GetParam());
    fx.install();
    crystal::LSVEC(static_cast<int>(fx.row("SYSTEM")[0]));
    const std::array<double, 7> tol{2e-5, 2e-5, 2e-5, 5e-4, 5e-4, 5e-4, 5e-3};
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(crystal::CRYSTAL_BLOCK.CELL[i], fx.row("CELL")[i], tol[i]);
        EXPECT_NEAR(crystal::CRYSTAL_BLOCK.CELLESD[i], fx.row("ESD")[i],
                    0.005 * fx.row("ESD")[i] + 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, ClsqPeer,
                         ::testing::Values("monoclinic_b", "monoclinic_b_minus", "monoclinic_c",
                                           "orthorhombic", "tetragonal", "hexagonal", "cubic"),
                         testing_support::CaseName{});

}  // namespace
