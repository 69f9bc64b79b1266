// The cell from 2theta values against an independent least-squares solution by numpy
// (tools/gen_refine_fixtures.py): 2theta values of known cells with small random errors.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "crystal/tth_refinement.h"
#include "refine_fixture.h"
#include "support/case_names.h"
#include "support/shell_fixture.h"

namespace {

using testing_support::RefineFixture;

// The seven numbers of a printed " Cell   " or " Sigmas " line (3F10.5, 3F8.3, F10.4).
std::array<double, 7> printed(const std::string& console, const std::string& head) {
    std::istringstream in(console);
    std::array<double, 7> v{};
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(head, 0) != 0) continue;
        const std::array<std::size_t, 7> width{10, 10, 10, 8, 8, 8, 10};
        std::size_t col = 8;
        for (std::size_t i = 0; i < 7; ++i) {
            v[i] = std::stod(line.substr(col, width[i]));
            col += width[i];
        }
        return v;
    }
    ADD_FAILURE() << "no line " << head << " in\n" << console;
    return v;
}

class TlsqPeer : public testing_support::ShellTest,
                 public ::testing::WithParamInterface<const char*> {};

// Tolerances: the printed figures carry 1.0E-5 Angstrom, 0.001 degree and 1.0E-4 cubic
// Angstrom; the refinement works in double precision, so the cell agrees to the last printed
// digit (half a unit of rounding on each side). The standard deviations also print to those
// digits, and the program converts angles with 3.1415927/180 in single precision (a relative
// 1.0E-8), so they agree to the last printed digit too.
TEST_P(TlsqPeer, CellAndDeviationsMatchNumpy) {
    const RefineFixture fx("tlsq", GetParam());
    fx.install();
    crystal::TTHREFINE(static_cast<int>(fx.row("SYSTEM")[0]));
    const std::array<double, 7> cell = printed(console(), " Cell   ");
    const std::array<double, 7> tol{1.1e-5, 1.1e-5, 1.1e-5, 1.1e-3, 1.1e-3, 1.1e-3, 1.1e-4};
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(cell[i], fx.row("CELL")[i], tol[i]);
    }
    const std::array<double, 7> esd = printed(console(), " Sigmas ");
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(esd[i], fx.row("ESD")[i], tol[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, TlsqPeer,
                         ::testing::Values("triclinic", "triclinic_60", "monoclinic_b",
                                           "monoclinic_c", "orthorhombic", "tetragonal",
                                           "hexagonal", "cubic"),
                         testing_support::CaseName{});

}  // namespace
