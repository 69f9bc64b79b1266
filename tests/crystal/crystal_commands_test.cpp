// CELL, OM, CALC and INDX through the dispatcher, against the numpy peer where it applies.
// clang-format off
#include "crystal_commands_fixture.h"  // first: it includes the dispatcher before gtest
// clang-format on
#include "crystal/crystal_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/command_state.h"
#include "core/device_block.h"
#include "core/instrument.h"
#include "core/target_block.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "runtime/free_format.h"
#include "support/shell_fixture.h"

namespace {

using core::COMMAND_STATE;
using core::Hkl;
using core::Mat3;
using core::Setting;
using crystal::CRYSTAL_BLOCK;
using testing_support::CrystalCommandTest;

// The derived class is empty and only gives these tests a group of their own. Each test starts
// from the fixture's matrix of 0.1 on the diagonal, a cube of edge 10, and from a TEST.mat that
// reads untouched.
class CellCommandTest : public CrystalCommandTest {};

TEST_F(CellCommandTest, AnswersSetTheCellAndMakeTheMatrixItsBMatrix) {
    struct Case {
        const char* answer;
        std::array<float, 7> cell;  // the cell derived again from the new matrix
    };
    // The seventh value is the volume, which is never typed: 10 * 12 * 14 = 1680, 5.4 cubed times
    // the root of 1/2 = 111.34, and 480 * sin(105) = 463.64. In the last answer the empty alpha
    // and the missing gamma both end as 90.
    const Case cases[] = {
        {"10 12 14", {10, 12, 14, 90, 90, 90, 1680}},  // angles left out are right angles
        {"5.4 5.4 5.4 60 60 60", {5.4F, 5.4F, 5.4F, 60, 60, 60, 111.3437F}},
        {"6,8,10,,105", {6, 8, 10, 90, 105, 90, 463.6446F}},  // an empty item reads as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // CELL alone only puts the question. The pending state is what makes the dispatcher take
        // the next line as the answer and not as a command.
        static_cast<void>(output_of("CELL"));
        EXPECT_EQ(COMMAND_STATE.INPUT_STATE, core::PENDING_CELL);
        const std::string out = output_of(c.answer);
        EXPECT_NE(out.find(" Cell   "), std::string::npos);
        EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
        for (std::size_t k = 0; k < 7; ++k) EXPECT_NEAR(CRYSTAL_BLOCK.CELL[k], c.cell[k], 2.0E-3);
        // A new cell says nothing about how the crystal is mounted, so UB becomes B itself and the
        // former orientation is gone.
        for (std::size_t k = 0; k < 9; ++k) {
            EXPECT_NEAR(CRYSTAL_BLOCK.UB.e[k], CRYSTAL_BLOCK.BMAT.e[k], 1.0E-6);
        }
        EXPECT_NE(matfile().find("THIS MAT FILE CREATED BY DRAVIX"), std::string::npos);
    }
}

// With edges of 10, det G is 1.0E6 * (1 - the three squared cosines + twice their product). The
// first answer gives 1 - 0.75 - 0.75 = -0.5, hence -500000; the other two give 1 - 0.75 - 0.25 =
// 0.
TEST_F(CellCommandTest, AnImpossibleCellLeavesCellBMatrixAndOrientation) {
    // The first two columns have length 0.1 and are turned by about 36.9 degrees, the third has
    // length 0.125: a cell of 10, 10, 8. UB therefore differs from B, and an unwanted overwrite of
    // UB by B would show.
    Mat3 ub;  // an oriented crystal with a cell of its own
    ub(1, 1) = 0.08F;
    ub(2, 1) = 0.06F;
    ub(1, 2) = -0.06F;
    ub(2, 2) = 0.08F;
    ub(3, 3) = 0.125F;
    CRYSTAL_BLOCK.UB = ub;
    // CELL and BMAT must be derived from the new UB before the copy is taken, or the snapshot
    // would hold values of the start-up matrix.
    static_cast<void>(crystal::OMTOB(crystal::OMTOB_SILENT));
    const crystal::CrystalBlock before = CRYSTAL_BLOCK;
    const char* const answers[] = {
        "10 10 10 30 30 90",     // det G negative
        "10 10 10 120 120 120",  // three axes in one plane: det G is 0 but for rounding
        "10 10 10 120 60 60",    // c = b - a, in the plane of a and b
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        static_cast<void>(output_of("CELL"));
        const std::string out = output_of(answer);
        EXPECT_NE(out.find(" Error in Cell: Determinant of G = "), std::string::npos);
        // The refusal comes from the cell alone, so the message about the orientation matrix must
        // not follow it. The question also ends here, whereas an unreadable answer is asked again.
        EXPECT_EQ(out.find(crystal::INVALID_UB_TEXT), std::string::npos);
        EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
        EXPECT_EQ(CRYSTAL_BLOCK.UB, before.UB);
        EXPECT_EQ(CRYSTAL_BLOCK.BMAT, before.BMAT);
        EXPECT_EQ(CRYSTAL_BLOCK.CELL, before.CELL);
        EXPECT_EQ(matfile(), "untouched\n");
    }
}

TEST_F(CellCommandTest, NothingChangesOnAZeroEdgeAndUnreadableAnswersAskAgain) {
    const crystal::CrystalBlock before = CRYSTAL_BLOCK;
    struct Case {
        const char* answer;
        int pending;  // INPUT_STATE afterwards
    };
    // Text, nan and inf cannot be read as a cell, so the question stays open. An edge of 0.001
    // counts as zero and an empty line gives zeros; both end the question without a change.
    const Case cases[] = {
        {"abc", core::PENDING_CELL},
        {"nan 5 5", core::PENDING_CELL},
        {"5 inf 5", core::PENDING_CELL},
        {"0.001 5 5", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The case before may have left the question open, and the word CELL would then be taken
        // as its answer.
        COMMAND_STATE.INPUT_STATE = 0;
        static_cast<void>(output_of("CELL"));
        static_cast<void>(output_of(c.answer));
        EXPECT_EQ(COMMAND_STATE.INPUT_STATE, c.pending);
        if (c.pending != 0) {
            EXPECT_EQ(backend().prompt(), "CELL: Input new cell>");
        }
        EXPECT_EQ(CRYSTAL_BLOCK.UB, before.UB);
        EXPECT_EQ(CRYSTAL_BLOCK.CELL, before.CELL);
    }
    EXPECT_EQ(matfile(), "untouched\n");
}

// A cell line with more values than the six of a cell, such as a cell typed with decimal
// commas, is not taken: the values beyond the six are named and the question is asked again.
TEST_F(CellCommandTest, ValuesBeyondTheCellAreNamedAndNothingIsTaken) {
    const crystal::CrystalBlock before = CRYSTAL_BLOCK;
    struct Case {
        const char* answer;
        const char* said;
    };
    // A comma separates items, so 8,5 is two values. The first answer fills the six places with 8
    // 5 8 5 8 5 and leaves 90 90 90; the second fills them with 8 5 9 10 25 90 and leaves 90 90.
    const Case cases[] = {
        {"8,5 8,5 8,5 90 90 90", " Not read: 90 90 90\n"},
        {"8,5 9 10,25 90 90 90", " Not read: 90 90\n"},
        {"10 10 10 90 90 90 5", " Not read: 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        COMMAND_STATE.INPUT_STATE = 0;
        static_cast<void>(output_of("CELL"));
        // The whole output is compared, so no cell table may appear beside the list of values left
        // over.
        EXPECT_EQ(output_of(c.answer), c.said);
        EXPECT_EQ(COMMAND_STATE.INPUT_STATE, core::PENDING_CELL);
        EXPECT_EQ(backend().prompt(), "CELL: Input new cell>");
        EXPECT_EQ(CRYSTAL_BLOCK.UB, before.UB);
        EXPECT_EQ(CRYSTAL_BLOCK.CELL, before.CELL);
    }
    EXPECT_EQ(matfile(), "untouched\n");
}

// CELL stores the B matrix as UB, and the first column of B lies along the first axis. The vector
// of 1 0 0 is that column, so neither chi nor phi has to turn, even for a triclinic cell.
TEST_F(CellCommandTest, AfterCellTheFirstAxisLiesAtChiAndPhiZero) {
    static_cast<void>(session({"CELL", "7 9 11 80 95 100"}));
    EXPECT_EQ(output_of("CALC 1 0 0").substr(0, 19), " Calculated Angles:");
    const Setting& t = core::TARGET_BLOCK.TANG;
    EXPECT_GT(t(1), 0.0F);
    EXPECT_FLOAT_EQ(t(2), 0.0F);
    EXPECT_NEAR(t(3), 0.0F, 1.0E-4);
    EXPECT_NEAR(t(4), 0.0F, 1.0E-4);
}

class OmCommandTest : public CrystalCommandTest {};

TEST_F(OmCommandTest, ThreeRowsAreStoredByRowsAndTheMatFileRewritten) {
    const std::string out = session({"OM", "0.1 0.02 0", "", "0 0.1 0", "0.01 0 0.2"});
    EXPECT_NE(out.find("\nEnter new UB on 3 lines:\n\nOM: Input UB line 1>0.1 0.02 0\n"
                       "OM: Input UB line 2>\nOM: Input UB line 2>0 0.1 0\n"),
              std::string::npos);
    EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
    const Mat3& ub = CRYSTAL_BLOCK.UB;
    // Elements off the diagonal tell rows from columns: stored by columns, the 0.02 would land in
    // (2,1) and the 0.01 in (1,3).
    EXPECT_FLOAT_EQ(ub(1, 2), 0.02F);
    EXPECT_FLOAT_EQ(ub(3, 1), 0.01F);
    EXPECT_FLOAT_EQ(ub(3, 3), 0.2F);
    EXPECT_NE(matfile().find("UB      0.100000  0.020000  0.000000"), std::string::npos);
}

// The second value of the second row is its diagonal element, and 0 there ends the command. The
// first row was already accepted, yet its 0.2 must not reach UB: the matrix changes only as a
// whole.
TEST_F(OmCommandTest, AZeroDiagonalElementEndsOmWithNothingStored) {
    const Mat3 before = CRYSTAL_BLOCK.UB;
    static_cast<void>(session({"OM", "0.2 0 0", "1 0 2"}));
    EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
    EXPECT_EQ(CRYSTAL_BLOCK.UB, before);
    EXPECT_EQ(matfile(), "untouched\n");
}

// A singular matrix typed with OM: CALC and INDX say so and never give numbers.
TEST_F(OmCommandTest, ASingularMatrixGivesNoAnglesAndNoIndices) {
    // The first two rows are equal, so the determinant is 0. The diagonal elements are not 0, so
    // OM itself accepts the matrix and the later commands have to notice.
    static_cast<void>(session({"OM", "0.1 0.1 0", "0.1 0.1 0", "0 0 0.1"}));
    // Start from angles that are not zero, so that the clearing checked after the loop can be
    // seen.
    core::TARGET_BLOCK.TANG = {{1, 2, 3, 4}};
    for (const char* line : {"CALC 1 0 0", "INDX 20 0 10 0"}) {
        SCOPED_TRACE(line);
        const std::string out = output_of(line);
        EXPECT_EQ(out.substr(0, out.find('\n')), " Invalid Orientation Matrix - Use COM");
        EXPECT_EQ(out.find("nan"), std::string::npos);
        // A number too wide for a Fortran-style field is printed as asterisks, so a star would
        // betray a computed value as much as nan would.
        EXPECT_EQ(out.find('*'), std::string::npos);
    }
    EXPECT_EQ(core::TARGET_BLOCK.TANG, Setting{});
}

class AngleCommandTest : public CrystalCommandTest {};

TEST_F(AngleCommandTest, CalcOnTheKeywordLineComputesOnceAndInQuestionModeAsksAgain) {
    EXPECT_EQ(output_of("CALC 1 0 0").substr(0, 56),
              " Calculated Angles:    4.065    0.000    0.000    0.000\n");
    EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
    struct Step {
        const char* line;
        int pending;
    };
    // The steps form one session, each starting in the state left by the one before, so their
    // order matters. Answers that are short or unreadable keep the question open; three zeros or
    // an empty line close it.
    const Step steps[] = {
        {"CALC", core::PENDING_CALC},
        {"0 1 0", core::PENDING_CALC},
        {"abc", core::PENDING_CALC},
        {"1 2", core::PENDING_CALC},
        {"nan 0 0", core::PENDING_CALC},
        {"0 0 0", 0},
        {"CALC      1 0 0", core::PENDING_CALC},  // five blanks: an empty keyword line
        {"", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        static_cast<void>(output_of(s.line));
        EXPECT_EQ(COMMAND_STATE.INPUT_STATE, s.pending);
        if (s.pending != 0) {
            EXPECT_EQ(backend().prompt(), "CALC: Enter h,k,l>");
        }
    }
}

// Values are stored as they are read, up to the first that is missing or unreadable. 1 2 turns 7 8
// 9 into 1 2 9; 4 nan 6 then changes only the first index, and the 6 after the nan is not used.
TEST_F(AngleCommandTest, AShortOrUnreadableLineLeavesWhatItGaveAndComputesNothing) {
    core::TARGET_BLOCK.HKLNOW = Hkl{{7, 8, 9}};
    core::TARGET_BLOCK.TANG = {{1, 2, 3, 4}};
    EXPECT_EQ(output_of("CALC 1 2"), "");
    EXPECT_EQ(core::TARGET_BLOCK.HKLNOW, (Hkl{{1, 2, 9}}));
    EXPECT_EQ(output_of("CALC 4 nan 6"), "");
    EXPECT_EQ(core::TARGET_BLOCK.HKLNOW, (Hkl{{4, 2, 9}}));
    // Angles left as they were show that no calculation ran; a failed calculation would have set
    // them to zero.
    EXPECT_EQ(core::TARGET_BLOCK.TANG, (Setting{{1, 2, 3, 4}}));
}

// The vector has length 3, so the sine of theta would be 0.7093 * 3 / 2 = 1.064. No setting
// exists, and the old target must not stay behind as if it belonged to this reflection.
TEST_F(AngleCommandTest, AnUnreachableReflectionClearsTheTarget) {
    core::TARGET_BLOCK.TANG = {{1, 2, 3, 4}};
    EXPECT_EQ(output_of("CALC 30 0 0"), " OUT-OF-BOUNDS\n");
    EXPECT_EQ(core::TARGET_BLOCK.TANG, Setting{});
}

TEST_F(AngleCommandTest, IndxEndsOnTwoThetaNearZeroOrBeyond180) {
    // The test is on the size of 2theta, so -181 ends the question like 181. The empty answer
    // reads as 0 and ends it too. Since each answer closes the question, the next INDX is again a
    // command.
    for (const char* answer : {"0.0005 0 0 0", "181 0 0 0", "-181 0 0 0", ""}) {
        SCOPED_TRACE(answer);
        static_cast<void>(output_of("INDX"));
        EXPECT_EQ(output_of(answer), "");
        EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
    }
    static_cast<void>(output_of("INDX"));
    EXPECT_EQ(output_of("20 0 0"), "");  // short: asked again
    EXPECT_EQ(COMMAND_STATE.INPUT_STATE, core::PENDING_INDX);
    EXPECT_EQ(backend().prompt(), "INDX: Enter angles>");
}

// The indices printed by INDX.
Hkl printed_indices(const std::string& out) {
    // The indices stay zero when the heading is missing, so the caller's comparison fails as well.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    Hkl h;
    const auto at = out.find(" Indices: ");
    EXPECT_NE(at, std::string::npos) << out;
    if (at != std::string::npos) {
        // The heading is 10 characters long; the three indices are read from the 24 characters
        // after it.
        EXPECT_EQ(runtime::read_list(out.substr(at + 10, 24), {std::span<float>(h.e)}), 0);
    }
    return h;
}

// CALC and INDX in both geometries and both circle senses against numpy.
TEST_F(AngleCommandTest, CalcAndIndxAgreeWithThePeerInEveryGeometryAndSense) {
    const testing_support::PeerCrystal peer = testing_support::monoclinic_peer();
    // A table that could not be read would leave the loops below with nothing to check, and the
    // test would pass.
    ASSERT_FALSE(peer.reflections.empty());
    core::WAVEL.WAVE = peer.wave;
    CRYSTAL_BLOCK.UB = peer.ub;
    // The number g follows the order of the settings in the table: 0 and 1 are bisecting with
    // senses +1 and -1, 2 and 3 are fixed phi with +1 and -1. The sense of 2theta stays +1.
    for (int g = 0; g < 4; ++g) {
        core::DEVICE_BLOCK.GEOMODE = g >= testing_support::PEER_FIXED_PHI ? 1 : 0;
        const float sense = g % 2 == 0 ? 1.0F : -1.0F;
        core::SENSE = {1.0F, sense, sense, sense};
        for (const auto& r : peer.reflections) {
            const Setting& want = r.settings[static_cast<std::size_t>(g)];
            SCOPED_TRACE("geometry " + std::to_string(g) + " hkl " + std::to_string(r.h(1)) + " " +
                         std::to_string(r.h(2)) + " " + std::to_string(r.h(3)));
            static_cast<void>(output_of("CALC " + std::to_string(r.h(1)) + " " +
                                        std::to_string(r.h(2)) + " " + std::to_string(r.h(3))));
            for (int k = 1; k <= 4; ++k) {
                EXPECT_NEAR(core::TARGET_BLOCK.TANG(k), want(k), 2.0E-3);
            }
            // INDX is given the peer's angles and not those of CALC, so an error common to both
            // commands cannot cancel out.
            std::string line = "INDX";
            for (int k = 1; k <= 4; ++k) {
                line += ' ';
                line += std::to_string(want(k));
            }
            const Hkl h = printed_indices(output_of(line));
            for (int k = 1; k <= 3; ++k) EXPECT_NEAR(h(k), r.h(k), 1.0E-3);
        }
    }
}

// The literal rounds to the next 4-byte real above 1, about 1.00000012. The plain arc cosine of
// that is not a number, which would spread into the angles.
TEST(AcosDegrees, ClampsACosineCarriedOutsideOneByRounding) {
    EXPECT_FLOAT_EQ(crystal::acos_degrees(1.0000001F), 0.0F);
    EXPECT_NEAR(crystal::acos_degrees(-1.0000001F), 180.0F, 1.0E-3);
    EXPECT_NEAR(crystal::acos_degrees(0.5F), 60.0F, 1.0E-4);
}

}  // namespace
