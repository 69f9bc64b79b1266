// TRAN and ANGL: the transformation keeps every scattering vector, the dialogue changes nothing
// until it is confirmed, and the angle table splits into blocks of twelve columns.
// clang-format off
#include "crystal_commands_fixture.h"  // first: it includes the dispatcher before gtest
// clang-format on
#include "crystal/transform.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/command_state.h"
#include "core/reflection_list.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "runtime/free_format.h"
#include "support/matrices.h"

namespace {

using testing_support::rows;

using core::COMMAND_STATE;
using core::Hkl;
using core::Mat3;
using core::Setting;
using crystal::CRYSTAL_BLOCK;

// Drives the TRAN and ANGL commands through their typed lines, and the transformation also by a
// direct call, then checks the printed text, the shared globals and the mat file. TranTest loads a
// known crystal and six reflections into the global wavelength, crystal block and reflection list,
// because TRAN reads and rewrites those. Its tests type a matrix row by row, answer the questions
// that follow and compare the globals with copies or expected values. AnglTest fills the list with
// chosen settings and reads the angle table from the output of one command. Both depend on global
// state, so the list or matrix must be set before the command runs.
class TranTest : public testing_support::CrystalCommandTest {
  protected:
    void SetUp() override {
        CrystalCommandTest::SetUp();
        const testing_support::PeerCrystal peer = testing_support::monoclinic_peer();
        core::WAVEL.WAVE = peer.wave;
        CRYSTAL_BLOCK.UB = peer.ub;
        static_cast<void>(crystal::OMTOB(crystal::OMTOB_SILENT));
        for (std::size_t k = 0; k < 6; ++k) {
            const auto& r = peer.reflections[k];
            // The third entry is marked as not in use, so the tests can show that such an entry is
            // transformed and written like the others.
            add_entry(r.h, r.settings[testing_support::PEER_BISECTING], k == 2 ? 0 : 1);
        }
    }
    // Each list entry's scattering vector from its indices.
    static std::vector<core::Vec3> vectors() {
        // CALPHI takes only the indices, so the result also depends on the matrix in force at the
        // time of the call. Calling this before and after a transformation therefore compares old
        // indices under the old matrix with new indices under the new one.
        std::vector<core::Vec3> v;
        for (int i = 0; i < core::REFLECTION_LIST.NREF; ++i) {
            v.push_back(crystal::CALPHI(core::REFLECTION_LIST.HKL[static_cast<std::size_t>(i)]));
        }
        return v;
    }
    static std::vector<std::string> typed_rows(const Mat3& t) {
        // The keyword takes place 0, so matrix row i is found at place i. The trace in the first
        // test relies on that.
        std::vector<std::string> lines{"TRAN"};
        for (int i = 1; i <= 3; ++i) {
            lines.push_back(std::to_string(t(i, 1)) + " " + std::to_string(t(i, 2)) + " " +
                            std::to_string(t(i, 3)));
        }
        return lines;
    }
};

TEST_F(TranTest, EveryScatteringVectorStaysAndEveryEntryIsTransformed) {
    const Mat3 transformations[] = {
        rows({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}),
        rows({{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}}),
        rows({{{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}}),
        rows({{{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}}),
        rows({{{0.5F, 0.5F, 0}, {-0.5F, 0.5F, 0}, {0, 0, -1}}}),  // left-handed, determinant -0.5
        rows({{{1, 0, 1}, {0, -1, 0}, {0, 0, 1}}}),
    };
    // The list is not reset between passes, so each matrix acts on the indices and orientation
    // left by the one before it.
    for (const Mat3& t : transformations) {
        SCOPED_TRACE(typed_rows(t)[1] + " / " + typed_rows(t)[2] + " / " + typed_rows(t)[3]);
        const std::vector<core::Vec3> before = vectors();
        // A copy is needed here, since TRANS overwrites the indices in the global list.
        const std::array<Hkl, 60> hkl = core::REFLECTION_LIST.HKL;
        crystal::TRANS(t);
        const std::vector<core::Vec3> after = vectors();
        for (std::size_t i = 0; i < before.size(); ++i) {
            for (int k = 1; k <= 3; ++k) {
                EXPECT_NEAR(after[i](k), before[i](k), 2.0E-6);
                const Hkl& h = hkl[i];
                // A new index is a row of the matrix times the old indices. With rows 1 1 0 / -1 1
                // 0 / 0 0 1, the reflection 2 0 0 becomes 2 -2 0.
                EXPECT_FLOAT_EQ(core::REFLECTION_LIST.HKL[i](k),
                                t(k, 1) * h(1) + t(k, 2) * h(2) + t(k, 3) * h(3));
            }
        }
    }
}

TEST_F(TranTest, TheLatticeShownIsTheCellThatTheTransformationGives) {
    // The determinant is 4, so the matrix is right-handed and the dialogue goes straight from the
    // third row to the final question.
    const Mat3 t = rows({{{1, 1, 0}, {-1, 1, 0}, {0, 1, 2}}});
    std::vector<std::string> lines = typed_rows(t);
    const std::string out = session(lines);
    const auto at = out.find(" Transformed Lattice Values: ");
    ASSERT_NE(at, std::string::npos) << out;
    std::array<float, 6> shown{};
    // The label is 29 characters long, blanks at both ends included, so reading starts at the
    // first character after it and takes the six cell values from the next 48.
    ASSERT_EQ(runtime::read_list(out.substr(at + 29, 48), {std::span<float>(shown)}), 0);
    // The lattice was printed before this answer. The confirmation puts the new cell into the
    // crystal block, and the next lines compare that cell with the values already shown.
    static_cast<void>(output_of("y"));
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_NEAR(shown[k], CRYSTAL_BLOCK.CELL[k], k < 3 ? 1.0E-4 : 1.0E-2);
    }
}

TEST_F(TranTest, NothingChangesUntilTheTransformationIsConfirmed) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* last_output;  // what the last line gave
    };
    // The singular matrix has determinant 0 and ends the dialogue at its third row. Exchanging two
    // rows gives determinant -1, which brings an extra question before the final one. An empty
    // line or a letter other than y declines, while a capital Y is accepted.
    const Case cases[] = {
        {"singular", {"TRAN", "1 0 0", "0 1 0", "1 1 0"}, ""},
        {"left-handed, no", {"TRAN", "0 1 0", "1 0 0", "0 0 1", "n"}, ""},
        {"left-handed, empty", {"TRAN", "0 1 0", "1 0 0", "0 0 1", ""}, ""},
        {"final no", {"TRAN", "1 0 0", "0 1 0", "0 0 2", "x"}, ""},
        {"left-handed, yes, final empty", {"TRAN", "0 1 0", "1 0 0", "0 0 1", "Y", ""}, ""},
    };
    // Both copies are taken once, before the first case, so a change that leaks out of one case
    // also shows up in the later ones.
    const crystal::CrystalBlock block = CRYSTAL_BLOCK;
    const core::ReflectionList list = core::REFLECTION_LIST;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each line but the last must leave the command waiting for more input; the last one must
        // end it.
        for (std::size_t k = 0; k + 1 < c.lines.size(); ++k) {
            static_cast<void>(output_of(c.lines[k]));
            EXPECT_EQ(COMMAND_STATE.INPUT_STATE, core::PENDING_TRAN);
        }
        static_cast<void>(output_of(c.lines.back()));
        EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
        EXPECT_EQ(CRYSTAL_BLOCK.UB, block.UB);
        EXPECT_EQ(core::REFLECTION_LIST.HKL, list.HKL);
        EXPECT_EQ(matfile(), "untouched\n");
    }
}

TEST_F(TranTest, ConfirmedItRewritesTheMatFileWithTheNewMatrixAndIndices) {
    // The first y accepts the left-handed matrix, the second confirms the transformation. The
    // matrix exchanges the first two indices, so 0 2 0 in the file was 2 0 0 before, and 1 1 1
    // stays as it was.
    static_cast<void>(session({"TRAN", "0 1 0", "1 0 0", "0 0 1", "y", "y"}));
    EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
    const std::string mat = matfile();
    EXPECT_NE(mat.find("UB     -0.079092  0.132818  0.029070"), std::string::npos) << mat;
    EXPECT_NE(mat.find("LISTREF  1  0.00  2.00  0.00"), std::string::npos) << mat;
    EXPECT_NE(mat.find("LISTREF  3  1.00  1.00  1.00"), std::string::npos) << mat;  // not in use
    EXPECT_NE(mat.find("LISTREF  2  3.00  0.00  1.00"), std::string::npos) << mat;
}

TEST_F(TranTest, ANewKeywordStartsAtTheFirstRowAfterAnAbandonedDialogue) {
    // Two rows are typed and the third is left open. If the row count survived the abandoned
    // dialogue, the next TRAN would ask for row 3.
    static_cast<void>(session({"TRAN", "1 0 0", "0 1 0"}));
    core::abandon_pending_command();
    static_cast<void>(output_of("TRAN"));
    EXPECT_EQ(backend().prompt(), "TRAN: Input Row 1 of matrix>");
}

TEST_F(TranTest, AMatrixWithoutACellIsReportedInsteadOfALattice) {
    // The first two rows are equal, so the determinant is 0 and no cell can be derived. The typed
    // transformation itself is the identity, with modulus 1, so the message must come from the
    // orientation matrix.
    CRYSTAL_BLOCK.UB = rows({{{0.1F, 0.1F, 0}, {0.1F, 0.1F, 0}, {0, 0, 0.1F}}});
    const std::string out = session({"TRAN", "1 0 0", "0 1 0", "0 0 1"});
    EXPECT_NE(out.find(" Modulus of Transformation:    1.00\n"
                       " Invalid Orientation Matrix - Use COM\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
}

class AnglTest : public testing_support::CrystalCommandTest {
  protected:
    // n entries in use at settings spread over the sphere, with one omitted entry between.
    static void fill_list(int n) {
        core::REFLECTION_LIST = {};
        for (int i = 0; i < n; ++i) {
            const float f = static_cast<float>(i);
            // The first angle starts at 20 and grows, so no entry falls out of the table for
            // having 2theta 0. With n = 59 the omitted entry brings the list to 60, the size of
            // its arrays.
            add_entry(Hkl{{f, 1, 0}}, Setting{{20.0F + f, 0.0F, 7.0F * f - 80.0F, 13.0F * f}});
            if (i == 0) add_entry(Hkl{}, Setting{{30, 0, 0, 0}}, 0);
        }
    }
};

TEST_F(AnglTest, ColumnsComeInBlocksOfTwelve) {
    struct Case {
        int used;
        std::vector<int> rows_per_block;
    };
    // The table is a lower triangle, so a block has a row for each used entry after its first
    // column. For 26 entries the blocks start at columns 1, 13 and 25 and have 25, 13 and 1 rows.
    // For 25 entries a third block would have no rows, so it is not printed.
    const Case cases[] = {
        {0, {}},        {1, {}},           {2, {1}},
        {12, {11}},     {13, {12}},        {14, {13, 1}},
        {25, {24, 12}}, {26, {25, 13, 1}}, {59, {58, 46, 34, 22, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        fill_list(c.used);
        const std::string out = output_of("ANGL");
        std::vector<int> rows;  // rows counted per block, a block starting at its header
        std::istringstream lines(out);
        for (std::string l; std::getline(lines, l);) {
            // A header begins with four blanks, while a table row has its colon as the fourth
            // character, so a line cannot count as both.
            if (l.rfind("    ", 0) == 0) rows.push_back(0);
            if (l.size() > 3 && l[3] == ':' && !rows.empty()) ++rows.back();
        }
        EXPECT_EQ(rows, c.rows_per_block) << out;
        EXPECT_EQ(out.find("\n  2:"), std::string::npos);  // the omitted entry has no row
    }
}

TEST_F(AnglTest, TheTableOfThreeEntriesInUse) {
    core::REFLECTION_LIST = {};
    add_entry(Hkl{}, Setting{{20, 0, 0, 0}});
    add_entry(Hkl{}, Setting{{20, 0, 0, 30}}, 0);
    add_entry(Hkl{}, Setting{{20, 0, 0, 90}});
    add_entry(Hkl{}, Setting{{20, 0, 45, 0}});
    // Rows and columns carry list numbers, so the unused entry 2 leaves a gap. Entries 1 and 3 lie
    // a quarter turn apart in the last angle; entry 4 is tilted 45 degrees from entry 1 and stays
    // at right angles to entry 3.
    EXPECT_EQ(output_of("ANGL"), "\n         1     3\n  3:  90.0\n  4:  45.0  90.0\n");
}

// These are the two ends of the range, where a cosine rounded slightly past 1 or -1 would have no
// arc cosine.
TEST_F(AnglTest, SameAndOppositeDirectionsGiveZeroAnd180) {
    core::REFLECTION_LIST = {};
    add_entry(Hkl{}, Setting{{20, 0, 30, 40}});
    add_entry(Hkl{}, Setting{{40, 0, 30, 40}});     // the same direction, longer
    add_entry(Hkl{}, Setting{{20, 0, -30, -140}});  // the opposite direction
    EXPECT_EQ(output_of("ANGL"), "\n         1     2\n  2:   0.0\n  3: 180.0 180.0\n");
}

// At 2theta 0 the scattering vector has no length and so no direction to measure an angle from.
// The entry is in use, yet it gets neither a row nor a column, and entry 3 keeps its number.
TEST_F(AnglTest, AnEntryAtTwoThetaZeroIsLeftOutWithAMessage) {
    core::REFLECTION_LIST = {};
    add_entry(Hkl{}, Setting{{20, 0, 0, 0}});
    add_entry(Hkl{}, Setting{{0, 0, 10, 10}});
    add_entry(Hkl{}, Setting{{20, 0, 0, 90}});
    EXPECT_EQ(output_of("ANGL"),
              " Reflection  2 has 2theta 0: left out of the table\n"
              "\n         1\n  3:  90.0\n");
}

// ANGL writes to the list as well as reading it. Values of either sign close to zero are cleared
// in the entry in use, while the unused second entry keeps its 5.0E-7.
TEST_F(AnglTest, TinyAnglesOfEntriesInUseBecomeZeroInTheList) {
    core::REFLECTION_LIST = {};
    add_entry(Hkl{}, Setting{{20, 5.0E-7F, 30, -4.0E-7F}});
    add_entry(Hkl{}, Setting{{20, 5.0E-7F, 30, 40}}, 0);
    static_cast<void>(output_of("ANGL"));
    EXPECT_EQ(core::REFLECTION_LIST.ANG[0], (Setting{{20, 0, 30, 0}}));
    EXPECT_EQ(core::REFLECTION_LIST.ANG[1](2), 5.0E-7F);
}

}  // namespace
