// Indexing with a known cell never leaves a trial matrix behind: an INDC abandoned from
// outside, or one whose search finds no candidate, leaves UB as it was.
#include "crystal/indexing.h"

#include <gtest/gtest.h>

#include <string>

#include "core/command_state.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "refine_fixture.h"
#include "support/shell_fixture.h"

namespace {

using testing_support::RefineFixture;

class Indc : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        RefineFixture("indc", "monoclinic_plus").install();
        crystal::CRYSTAL_BLOCK.UB(1, 1) = crystal::CRYSTAL_BLOCK.UB(2, 2) = 0.1F;
        crystal::CRYSTAL_BLOCK.UB(3, 3) = 0.1F;
    }
    void answer(const char* line) {
        core::COMMAND_STATE.INPUT_LINE = line;
        crystal::INDXC();
    }
};

TEST_F(Indc, AnAbandonedQuestionStartsAfreshAndChangesNothing) {
    crystal::CRYSTAL_BLOCK.CELL = {8.21F, 11.47F, 9.73F, 90.0F, 104.3F, 90.0F, 0.0F};
    const core::Mat3 before = crystal::CRYSTAL_BLOCK.UB;
    crystal::INDXC();
    ASSERT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_INDC);
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;  // what the close question does
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.UB, before);
    crystal::INDXC();  // the keyword again: a new command, asking again
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_INDC);
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.str(),
              "Tolerance for 2Theta and Eulerian angles  <1.0,1.0>:");
    answer("0.02 0.02");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_NE(crystal::CRYSTAL_BLOCK.UB, before);
}

TEST_F(Indc, NoCandidateLeavesTheMatrix) {
    crystal::CRYSTAL_BLOCK.CELL = {10.0F, 10.0F, 10.0F, 90.0F, 90.0F, 90.0F, 1000.0F};
    const core::Mat3 before = crystal::CRYSTAL_BLOCK.UB;
    crystal::INDXC();
    answer("0.02 0.02");
    EXPECT_NE(console().find(" The best solution matches  0 of 10 reflections"), std::string::npos)
        << console();
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.UB, before);
    EXPECT_EQ(console().find("nan"), std::string::npos) << console();
}

// A search without a candidate under a matrix that gives no indices (OM keeps a singular one)
// says so instead of a table of undefined indices and deviations.
TEST_F(Indc, NoCandidateUnderASingularMatrixShowsNoTable) {
    crystal::CRYSTAL_BLOCK.CELL = {10.0F, 10.0F, 10.0F, 90.0F, 90.0F, 90.0F, 1000.0F};
    core::Mat3& ub = crystal::CRYSTAL_BLOCK.UB;
    ub = {};
    ub(1, 1) = ub(1, 2) = ub(2, 1) = ub(2, 2) = ub(3, 3) = 1.0F;  // rows 1 and 2 alike
    const core::Mat3 before = ub;
    crystal::INDXC();
    answer("0.02 0.02");
    const std::string out = console();
    EXPECT_NE(out.find(" The best solution matches  0 of 10 reflections"), std::string::npos)
        << out;
    EXPECT_NE(out.find("    2theta\n\n Invalid Orientation Matrix - Use COM\n"), std::string::npos)
        << out;
    for (const char* bad : {"NaN", "nan", "***"})
        EXPECT_EQ(out.find(bad), std::string::npos) << out;
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.UB, before);
}

// With an angle tolerance wider than the observed angle, a reflection may be paired with itself
// (parallel calculated directions, here the very first candidate, 1 0 0 with 1 0 0): such a
// pair has no triad and is passed over, and the search goes on to the pairs that index all.
TEST_F(Indc, ParallelIndexPairsArePassedOver) {
    core::WAVEL.WAVE = 1.0F;
    crystal::CRYSTAL_BLOCK.CELL = {10.0F, 10.0F, 10.0F, 90.0F, 90.0F, 90.0F, 1000.0F};
    core::ReflectionList& list = core::REFLECTION_LIST;
    list = {};
    const float tth = 5.732F;  // 1 0 0 of the cubic cell
    for (const float chi : {0.0F, 25.0F}) {
        list.ANG[static_cast<std::size_t>(list.NREF)] = {tth, 0.0F, chi, 0.0F};
        list.USE[static_cast<std::size_t>(list.NREF++)] = 1;
    }
    list.ANG[2] = {tth, 0.0F, 0.0F, 90.0F};
    list.USE[2] = 1;
    list.NREF = 3;
    crystal::INDXC();
    answer("0.5 30");
    EXPECT_NE(console().find(" The best solution matches  3 of  3 reflections"), std::string::npos)
        << console();
    EXPECT_EQ(console().find("Singular"), std::string::npos) << console();
}

// The angular deviation of the final table resolves thousandths of a degree: a reflection
// listed with its chi off by a few hundredths shows that offset, not 0.000 (a single-precision
// cosine reads every angle below about 0.02 degree as none).
TEST_F(Indc, TheTableShowsSmallDeviations) {
    struct Case {
        float chi_offset;
        double low;
        double high;
    };
    const Case cases[] = {{0.0F, 0.0, 0.0015},
                          {0.005F, 0.004, 0.0065},
                          {0.01F, 0.009, 0.0115},
                          {0.03F, 0.029, 0.0315}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chi_offset);
        core::WAVEL.WAVE = 1.0F;
        crystal::CRYSTAL_BLOCK.CELL = {10.0F, 10.0F, 10.0F, 90.0F, 90.0F, 90.0F, 1000.0F};
        core::ReflectionList& list = core::REFLECTION_LIST;
        list = {};
        list.NREF = 3;
        list.ANG[0] = {11.4783F, 0.0F, 0.0F, 0.0F};                      // 2 0 0
        list.ANG[1] = {11.4783F, 0.0F, 0.0F, 90.0F};                     // 0 2 0
        list.ANG[2] = {19.9466F, 0.0F, 35.2644F + c.chi_offset, 45.0F};  // 2 2 2
        list.USE = {1, 1, 1};
        crystal::INDXC();
        answer("0.5 1");
        const std::string out = console();
        const std::size_t at = out.rfind("    2    2    2    19.947");
        ASSERT_NE(at, std::string::npos) << out;
        const double deviation = std::stod(out.substr(at + 55, 10));
        EXPECT_GE(deviation, c.low) << out.substr(at, 77);
        EXPECT_LE(deviation, c.high) << out.substr(at, 77);
    }
}

}  // namespace
