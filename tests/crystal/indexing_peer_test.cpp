// Indexing with a known cell finds the orientation matrix that generated the reflections
// (tools/gen_refine_fixtures.py): a monoclinic and a triclinic crystal, on instruments whose
// circles turn with senses +1 and with senses -1, from 3 and from 10 selected reflections.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <tuple>

#include "core/command_state.h"
#include "core/reflection_list.h"
#include "crystal/crystal_block.h"
#include "crystal/indexing.h"
#include "crystal/matrix.h"
#include "refine_fixture.h"
#include "runtime/format.h"
#include "support/case_names.h"
#include "support/shell_fixture.h"

namespace {

using namespace std::string_literals;
using testing_support::RefineFixture;

// A crystal's fixture and the number of reflections selected.
using PeerCase = std::tuple<std::string, int>;

class IndcPeer : public testing_support::ShellTest,
                 public ::testing::WithParamInterface<PeerCase> {};

// The matrix found may index the lattice in any setting related by a rotation of the cell's
// symmetry (for the monoclinic cell also the two-fold axis along b): inverse(found) times the
// generating matrix is then one of the table's index transformations. The search converts
// angles with 57.295 instead of 180/pi (1.4E-5 relative), which leaves the directions within a
// few thousandths of a degree, so tolerances of 0.02 degree keep out the false solutions that
// three reflections allow with wider ones; the product is an integer matrix to within 2.0E-4.
TEST_P(IndcPeer, FindsTheGeneratingMatrix) {
    const auto [name, selected] = GetParam();
    const RefineFixture fx("indc", name);
    fx.install();
    for (int i = selected; i < core::REFLECTION_LIST.NREF; ++i) {
        core::REFLECTION_LIST.USE[static_cast<std::size_t>(i)] = 0;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        crystal::CRYSTAL_BLOCK.CELL[i] = static_cast<float>(fx.row("CELL")[i]);
    }
    crystal::INDXC();
    ASSERT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_INDC);
    core::COMMAND_STATE.INPUT_LINE = "0.02 0.02";
    crystal::INDXC();
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_NE(console().find(" The best solution matches" + runtime::I(selected, 3) + " of" +
                             runtime::I(selected, 3) + " reflections, as follows:"),
              std::string::npos)
        << console();

    core::Mat3 found_inverse;
    float det = 0.0F;
    ASSERT_EQ(crystal::MINV(crystal::CRYSTAL_BLOCK.UB, found_inverse, det), 0);
    const std::vector<double>& ub = fx.row("UB");  // row by row
    std::array<double, 9> product{};               // row by row
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            for (int k = 1; k <= 3; ++k) {
                product[static_cast<std::size_t>(3 * (i - 1) + j - 1)] +=
                    found_inverse(i, k) * ub[static_cast<std::size_t>(3 * (k - 1) + j - 1)];
            }
        }
    }
    bool matched = false;
    for (const std::vector<double>& op : fx.rows("SYMOP")) {
        bool same = true;
        for (std::size_t e = 0; e < 9; ++e) same = same && std::abs(product[e] - op[e]) < 2.0E-4;
        matched = matched || same;
    }
    EXPECT_TRUE(matched) << product[0] << " " << product[1] << " " << product[2] << " / "
                         << product[3] << " " << product[4] << " " << product[5] << " / "
                         << product[6] << " " << product[7] << " " << product[8];
}

INSTANTIATE_TEST_SUITE_P(
    Crystals, IndcPeer,
    ::testing::Combine(::testing::Values("monoclinic_plus"s, "monoclinic_minus"s, "triclinic_plus"s,
                                         "triclinic_minus"s),
                       ::testing::Values(3, 10)),
    [](const ::testing::TestParamInfo<PeerCase>& info) {
        return testing_support::test_name(std::get<0>(info.param)) + "_" +
               std::to_string(std::get<1>(info.param)) + "_reflections";
    });

}  // namespace
