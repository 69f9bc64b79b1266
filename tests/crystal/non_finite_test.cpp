// No number that is not one is ever shown or stored: a matrix, cell, transformation or
// wavelength that would give Infinity or NaN, or a value too wide for the MAT file's fields, is
// refused with its message (asterisks where a value is shown), and the orientation, the cell and
// the MAT file stay as they were.
// clang-format off
#include "crystal_commands_fixture.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/command_state.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "shell/matfile.h"
#include "support/case_names.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

struct NonFiniteCase {
    const char* name;
    std::vector<std::string> lines;  // typed
    const char* expected;            // lines of the console
    const char* matfile = nullptr;   // a MAT file read before the lines
    float wave = 0.7093F;
    float cell_a = 0.0F;  // a in CELL before the lines, when not 0
};

using testing_support::PrintTo;

const char* const TINY_UB_FILE =
    "UB    1e-30 0 0\n"
    "UB    0 1e-30 0\n"
    "UB    0 0 1e-30\n";

const std::vector<NonFiniteCase> CASES = {
    {"OM with an element of 1e38",
     {"OM", "1e38 61 0", "9 8 7", "3 1 1"},
     " Impossible Orientation Matrix: UB unchanged\n"},
    {"OM with an element too wide for the MAT file",
     {"OM", "1000 0 0", "0 0.1 0", "0 0 0.1"},
     " Impossible Orientation Matrix: UB unchanged\n"},
    {"a MAT file whose matrix has a cell of 1e30",
     {"SHOW UB"},
     "IMPOSSIBLE ORIENTATION MATRIX IN MAT FILE: UB UNCHANGED",
     TINY_UB_FILE},
    {"TRAN with a determinant beyond the reals",
     {"TRAN", "1e38 1e38 0", "-1e38 1e38 0", "0 0 1"},
     " Modulus of Transformation:********\n"
     " Transformation gives an impossible cell: Try Again.\n"},
    {"TRAN to an edge of 1e39",
     {"TRAN", "1e38 0 0", "0 1 0", "0 0 1", "y"},
     " Transformation gives an impossible cell: Try Again.\n"},
    {"TRAN to an edge too wide for the MAT file",
     {"TRAN", "100000 0 0", "0 1 0", "0 0 1", "y"},
     " Modulus of Transformation:********\n"
     " Transformation gives an impossible cell: Try Again.\n"},
    {"CELL with an edge of 1e38",
     {"CELL", "1e38 1 1 90 90 90"},
     " Error in Cell: Determinant of G = ************\n"},
    {"CELL with an edge of 2 to the 63rd",
     {"CELL", "25 19 9223372036854775808 90 90 90"},
     " Error in Cell: too large for the MAT file\n"},
    {"INDX at a wavelength of 1e-40",
     {"INDX 20 10 30 40"},
     " Indices: ************************\n",
     nullptr,
     1.0E-40F},
    {"INDC on a cell of Infinity",
     {"INDC"},
     " Error in Cell: Determinant of G = ************\n",
     nullptr,
     0.7093F,
     INF},
};

class NonFinite : public testing_support::CrystalCommandTest,
                  public ::testing::WithParamInterface<NonFiniteCase> {};

TEST_P(NonFinite, IsRefusedWithItsMessageAndChangesNothing) {
    const NonFiniteCase& c = GetParam();
    for (int i = 0; i < 3; ++i) {
        add_entry(
            {}, {20.0F + 5.0F * static_cast<float>(i), 0.0F, 30.0F * static_cast<float>(i), 0.0F});
    }
    if (c.matfile != nullptr) dir().write("TEST.mat", c.matfile);
    core::WAVEL.WAVE = c.wave;
    if (c.cell_a != 0.0F) crystal::CRYSTAL_BLOCK.CELL[0] = c.cell_a;
    const crystal::CrystalBlock before = crystal::CRYSTAL_BLOCK;
    const std::string file_before = matfile();

    if (c.matfile != nullptr) {
        ASSERT_EQ(shell::READ_MATFILE(), 0);
    }
    const std::string out = console() + session(c.lines);

    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    for (const char* bad : {"NaN", "Inf"}) {
        EXPECT_EQ(out.find(bad), std::string::npos) << out;
    }
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.UB, before.UB);
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.BMAT, before.BMAT);
    for (std::size_t k = 0; k < 7; ++k) {
        if (std::isfinite(before.CELL[k])) {
            EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL[k], before.CELL[k]) << k;
        }
    }
    EXPECT_EQ(matfile(), file_before);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
}

INSTANTIATE_TEST_SUITE_P(Inputs, NonFinite, ::testing::ValuesIn(CASES),
                         testing_support::CaseName{});

}  // namespace
