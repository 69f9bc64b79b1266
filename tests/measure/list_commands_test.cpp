// The reflection list commands driven through the dispatcher, as typed lines.
// clang-format off
#include "shell/dispatcher.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/instrument.h"
#include "core/motor_params.h"
#include "core/reflection_list.h"
#include "core/target_block.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "shell/dispatcher.h"
#include "support/shell_fixture.h"

namespace {

using core::REFLECTION_LIST;

// Drives the reflection list commands through typed lines and checks the printed text, the prompt,
// the global list and the saved file. A test fills REFLECTION_LIST directly, sends a line with
// output_of, then reads the list back as ids and flags. A command that asks a question leaves a
// pending state, so the next output_of answers it, and the order of those calls matters. The list,
// command state, target block and orientation matrix are globals shared with the commands, so
// loops over several cases reset what they compare.
class ListTest : public testing_support::ShellTest {
  protected:
    // The base set-up runs first, and the instrument and matrix values are laid over it. With
    // wavelength 1 and 0.1 on the diagonal of UB, (h,0,0) has sin(theta) = 0.05 h, which is where
    // the expected angles in the insert tests come from. The two lists are the lower and upper
    // limits of the four angles, so 2theta may run from -10 to 120.
    void SetUp() override {
        ShellTest::SetUp();
        use_instrument(1.0F, {-10.0F, -60.0F, -180.0F, -180.0F}, {120.0F, 60.0F, 180.0F, 180.0F});
        for (int m = 1; m <= 3; ++m) crystal::CRYSTAL_BLOCK.UB(m, m) = 0.1F;
    }

    // Entry `id` at 2theta = id degrees with indices (id, 0, 0) and intensity id, so that it
    // can be told wherever it moves.
    static void add_entry(int id) {
        // Writes at the old NREF and then raises it, so entries are appended and a test that wants
        // a fresh list must clear it first. Nothing here checks for a full list, so callers must
        // stay within the 60 entries at which the insert commands refuse.
        auto& r = REFLECTION_LIST;
        const auto n = static_cast<std::size_t>(r.NREF++);
        r.HKL[n] = core::Hkl{{static_cast<float>(id), 0.0F, 0.0F}};
        r.ANG[n] = core::Setting{{static_cast<float>(id), 0.0F, 0.0F, 0.0F}};
        r.REF[n] = core::KIND_CNTR;
        r.USE[n] = 1;
        r.INTENSITY[n] = id;
    }
    static void add_entries(int count) {
        for (int id = 1; id <= count; ++id) add_entry(id);
    }
    // The intensities (ids) of the entries in list order.
    static std::vector<int> ids() {
        // Copies only the first NREF values, so slots left behind by a deletion are not compared.
        const auto& r = REFLECTION_LIST;
        return {r.INTENSITY.begin(), r.INTENSITY.begin() + r.NREF};
    }
    static std::vector<int> use_flags() {
        const auto& r = REFLECTION_LIST;
        return {r.USE.begin(), r.USE.begin() + r.NREF};
    }
    std::string prompt() { return backend().prompt(); }
    // A save is recognised by the text NREFLN in TEST.mat. The answer stays true after an earlier
    // save, so a test that needs to know about one particular command calls forget_save just
    // before it.
    bool saved() const { return dir().read("TEST.mat").find("NREFLN") != std::string::npos; }
    void forget_save() const { dir().write("TEST.mat", ""); }
    // 0 means no question is pending; otherwise the value is that of the command waiting for an
    // answer, such as PENDING_DEL.
    static int state() { return core::COMMAND_STATE.INPUT_STATE; }
};

// The start of a printed list. Tests that only need to know that the list was printed compare this
// many leading characters and leave the entries unchecked.
constexpr const char* HEAD =
    "\n\n NO     H     K     L    TTH      OMEGA     CHI      PHI   REF  USE INTENSITY\n";

TEST_F(ListTest, EmptyListPrintsOneBlankLineAndTheNotice) {
    EXPECT_EQ(output_of("LIST"), "\nLIST IS EMPTY\n");
}

// The values are picked for rounding and width. -10.25 is exact in binary and must print as -10.3,
// so a half rounds away from zero, and -179.9996 must fill its column as -180.000. The lower-case
// command with a stray word shows that case and trailing text do not matter to LIST.
TEST_F(ListTest, ListLayoutIsOneFixedLinePerEntry) {
    auto& r = REFLECTION_LIST;
    r.NREF = 2;
    r.HKL[0] = core::Hkl{{1.0F, -2.0F, 0.55F}};
    r.ANG[0] = core::Setting{{12.3456F, -0.5F, 45.0F, -179.9996F}};
    r.REF[0] = 8;
    r.USE[0] = 1;
    r.INTENSITY[0] = 123456;
    r.HKL[1] = core::Hkl{{-10.25F, 100.0F, 3.0F}};
    r.ANG[1] = core::Setting{{100.0F, 0.0F, -90.0F, 5.0F}};
    r.USE[1] = 0;
    EXPECT_EQ(output_of("list anything"),
              std::string(HEAD) +
                  "  1   1.0  -2.0   0.6   12.346   -0.500   45.000 -180.000    8    1   123456\n"
                  "  2 -10.3 100.0   3.0  100.000    0.000  -90.000    5.000    0    0        0\n"
                  "\n");
}

// DEL: each entry named is deleted once, however often a number or a range names it, and
// never an entry not named.
TEST_F(ListTest, DeleteRemovesEachNamedEntryOnce) {
    struct Case {
        int nref;
        const char* line;
        std::vector<int> left;
    };
    // A negative number closes a range opened by the number before it: "2 -4" names 2, 3 and 4,
    // leaving 1, 5 and 6. Numbers refer to the list as it was before the command, so "5 2" removes
    // old entries 5 and 2 whatever the order of deletion.
    const Case cases[] = {
        {6, "DEL 2 -4", {1, 5, 6}},
        {6, "DEL 7", {1, 2, 3, 4, 5, 6}},
        {6, "DEL 5 2", {1, 3, 4, 6}},
        {6, "DEL 3 3 3", {1, 2, 4, 5, 6}},  // a repeated number: once
        {6, "DEL 2 -4 3 -5", {1, 6}},       // overlapping ranges: once each
        {6, "DEL 2 -4 -6", {1, 5, 6}},      // a range without a start names nothing
        {6, "DEL 5 -3", {1, 2, 3, 4, 6}},   // a range ending below its start
        {6, "DEL 1 -60 1 -60 1 -60", {}},   // ranges past the list
        {60, "DEL 1 -2000000000", {}},      // a huge range writes nowhere
        {60, "DEL 60 -100 59", {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
                                46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58}},
        {3, "DEL 1 2 0 3", {3}},  // a 0 ends the numbers
        {3, "DEL 3 2 1", {}},
        {3, "DEL 2,,3", {1, 3}},  // an empty item counts as 0
        {2, "DEL 2 2 1", {1}},    // only the first NREF numbers are looked at
        {0, "DEL 1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // add_entries appends, so without this reset the entries left by the previous case would
        // stay in front of the new ones.
        REFLECTION_LIST = {};
        add_entries(c.nref);
        forget_save();
        (void)output_of(c.line);
        EXPECT_EQ(ids(), c.left);
        // Holds for the cases that remove nothing too: "DEL 7" on six entries and "DEL 1" on an
        // empty list still save.
        EXPECT_TRUE(saved());
        EXPECT_EQ(state(), 0);
    }
}

TEST_F(ListTest, DeleteListsTheRenumberedEntries) {
    add_entries(6);
    const std::string out = output_of("DEL 2 -4");
    EXPECT_EQ(out.substr(0, std::string(HEAD).size()), HEAD);
    // Old entry 5 moves up to number 2 once 2 to 4 are gone. The leading newline ties the match to
    // the start of a printed line.
    EXPECT_NE(out.find("\n  2   5.0   0.0   0.0    5.000"), std::string::npos);
    EXPECT_NE(out.find("\n  3   6.0   0.0   0.0    6.000"), std::string::npos);
}

// The first number decides. Unlike "DEL 7", which names a missing entry yet still saves, these
// lines stop before anything is printed or saved, and "DEL 0 1" does not go on to the 1. They also
// leave no question pending.
TEST_F(ListTest, DeleteWithoutAPositiveFirstNumberDoesNothing) {
    add_entries(3);
    for (const char* line : {"DEL 0", "DEL -3", "DEL 0 1", "DEL x1"}) {
        SCOPED_TRACE(line);
        forget_save();
        EXPECT_EQ(output_of(line), "");
        EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
        EXPECT_FALSE(saved());
        EXPECT_EQ(state(), 0);
    }
}

// DEL takes one usable answer and is then finished, whereas USE goes on asking until an empty
// line.
TEST_F(ListTest, DeleteQuestionTakesOneLineOfNumbers) {
    add_entries(4);
    EXPECT_EQ(output_of("DEL"), "");
    EXPECT_EQ(prompt(), "DEL: Enter List Nos>");
    // A first number that is not positive: DEL keeps waiting, without asking again.
    EXPECT_EQ(output_of("0"), "");
    EXPECT_EQ(state(), core::PENDING_DEL);
    EXPECT_EQ(prompt(), "");
    (void)output_of("4");
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(state(), 0);
    // An empty answer ends the question and prints nothing; so does an unreadable one.
    (void)output_of("DEL");
    EXPECT_EQ(output_of("     7"), "");  // the first five columns blank: an empty line
    EXPECT_EQ(state(), 0);
    (void)output_of("DEL");
    EXPECT_EQ(output_of("1 x"), "");
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ListTest, SortOrdersBy2thetaMovingWholeEntries) {
    const float tth[] = {30.0F, 10.0F, 20.0F};
    for (int id = 1; id <= 3; ++id) {
        add_entry(id);
        REFLECTION_LIST.ANG[static_cast<std::size_t>(id - 1)](1) = tth[id - 1];
    }
    // Entry 2 has the smallest 2theta and moves to the front, so its cleared flag must turn up
    // first, giving 0, 1, 1. A sort that moved only the angles would leave the flag in the middle.
    REFLECTION_LIST.USE[1] = 0;
    (void)output_of("SORT");
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(use_flags(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(REFLECTION_LIST.HKL[0](1), 2.0F);
    EXPECT_EQ(REFLECTION_LIST.ANG[2](1), 30.0F);
    EXPECT_TRUE(saved());
}

// With 2theta 5, 5, 3 the outcome must be 3, 2, 1: the first and third entries change places and
// the equal pair is left alone. A stable sort would give 3, 1, 2, so replacing the routine with
// one would change the order users see.
TEST_F(ListTest, SortNeverExchangesEqual2thetaDirectly) {
    const float tth[] = {5.0F, 5.0F, 3.0F};
    for (int id = 1; id <= 3; ++id) {
        add_entry(id);
        REFLECTION_LIST.ANG[static_cast<std::size_t>(id - 1)](1) = tth[id - 1];
    }
    (void)output_of("SORT");
    EXPECT_EQ(ids(), (std::vector<int>{3, 2, 1}));
}

// An empty list is no reason to skip the save: SORT writes the file and then prints the notice
// LIST gives.
TEST_F(ListTest, SortOfAnEmptyListSavesAndPrintsIt) {
    EXPECT_EQ(output_of("SORT"), "\nLIST IS EMPTY\n");
    EXPECT_TRUE(saved());
}

TEST_F(ListTest, UseAndOmitSetFlagsOfNumbersAndRanges) {
    struct Case {
        const char* line;
        std::vector<int> flags;
    };
    const Case cases[] = {
        {"USE 1 -3", {1, 1, 1, 0, 0}},  {"USE 2 5", {0, 1, 0, 0, 1}},
        {"USE 4 -2", {0, 0, 0, 1, 0}},  // a range ending below its start sets nothing more
        {"USE 5 0 1", {0, 0, 0, 0, 1}}, {"OMIT 2 -4", {1, 0, 0, 0, 1}},
        {"OMIT 5", {1, 1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        REFLECTION_LIST = {};
        add_entries(5);
        // Flags start at the opposite of what the command sets, so an entry that was touched
        // differs from one that was not.
        const int start = std::string(c.line).starts_with("USE") ? 0 : 1;
        for (int& u : REFLECTION_LIST.USE) u = start;
        forget_save();
        EXPECT_EQ(output_of(c.line).substr(0, std::string(HEAD).size()), HEAD);
        EXPECT_EQ(use_flags(), c.flags);
        EXPECT_TRUE(saved());
    }
}

// With two entries only the numbers 1 and 1 are read, so the 2 is dropped and entry 2 keeps its
// flag. DEL has the same limit.
TEST_F(ListTest, OmitAppliesOnlyTheFirstNrefNumbers) {
    add_entries(2);
    (void)output_of("OMIT 1 1 2");
    EXPECT_EQ(use_flags(), (std::vector<int>{0, 1}));
}

// A line is checked in full before a flag changes: "1 9" on five entries leaves entry 1 unset
// although 1 is a good number. The refusal replaces the prompt and keeps the question open, so the
// user can simply type again.
TEST_F(ListTest, UseRefusesWholeLinesWithAnErrorPrompt) {
    add_entries(5);
    for (int& u : REFLECTION_LIST.USE) u = 0;
    (void)output_of("USE");
    EXPECT_EQ(prompt(), "USE: Enter List Nos>");
    struct Case {
        const char* line;
        const char* prompt;
    };
    // The limit applies to the size of a range end as well, and to numbers behind a 0, even though
    // "USE 5 0 1" shows that those are never applied.
    const Case cases[] = {
        {"1 9", "Input exceeds max list number - try again:"},
        {"1 0 -9", "Input exceeds max list number - try again:"},  // after the 0 too
        {"1 x", "Error reading your input - try again:"},
        {"-2 3", "Error reading your input - try again:"},     // a range without a start
        {"1 -2 -3", "Error reading your input - try again:"},  // a range after a range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        forget_save();
        EXPECT_EQ(output_of(c.line), "");
        EXPECT_EQ(prompt(), c.prompt);
        EXPECT_EQ(state(), core::PENDING_USE);
        EXPECT_EQ(use_flags(), (std::vector<int>{0, 0, 0, 0, 0}));
        EXPECT_FALSE(saved());
    }
    // A good answer sets the flags, brings back the normal prompt and prints nothing. The list
    // appears only when an empty line ends the question.
    EXPECT_EQ(output_of("2"), "");
    EXPECT_EQ(prompt(), "USE: Enter List Nos>");
    EXPECT_EQ(use_flags(), (std::vector<int>{0, 1, 0, 0, 0}));
    EXPECT_EQ(output_of("").substr(0, std::string(HEAD).size()), HEAD);
    EXPECT_EQ(state(), 0);
}

// Numbers typed on the keyword line open no question, so a refusal has nothing to return to: the
// state is 0 and the error text is not shown as a prompt.
TEST_F(ListTest, UseOnTheKeywordLineRefusedShowsTheDefaultPrompt) {
    add_entries(5);
    EXPECT_EQ(output_of("USE 9"), "");
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(prompt(), "17-DEC-26:21:30:DMDRAVIX>");
}

TEST_F(ListTest, InhAddsReflectionsAtTheirCalculatedSettings) {
    EXPECT_EQ(output_of("INH"), "");
    EXPECT_EQ(prompt(), "INH: Enter h,k,l>");
    EXPECT_EQ(output_of("1 0 0"), "");
    EXPECT_EQ(prompt(), "INH: Enter h,k,l>");
    EXPECT_EQ(output_of("0,2,0"), "");
    EXPECT_EQ(REFLECTION_LIST.NREF, 2);
    // sin(theta) = 0.05 for (1,0,0), so 2theta = 2 asin(0.05) = 5.732 degrees. For (0,2,0) the
    // sine is 0.1, giving 11.478, and the direction along the second axis puts phi at 90.
    EXPECT_NEAR(REFLECTION_LIST.ANG[0](1), 5.732F, 0.0005F);
    EXPECT_NEAR(REFLECTION_LIST.ANG[1](4), 90.0F, 0.0005F);
    EXPECT_EQ(REFLECTION_LIST.HKL[1], (core::Hkl{{0.0F, 2.0F, 0.0F}}));
    EXPECT_EQ(REFLECTION_LIST.USE[1], 1);
    EXPECT_EQ(REFLECTION_LIST.REF[1], core::KIND_TYPED);
    // The last reflection added also becomes the current target, with the same four angles as its
    // list entry.
    EXPECT_EQ(core::TARGET_BLOCK.TANG, REFLECTION_LIST.ANG[1]);
    // Checked before the empty line, so the additions are saved while the question is still open.
    // Manual indexing with INDL saves only at its end.
    EXPECT_TRUE(saved());
    const std::string out = output_of("");
    EXPECT_EQ(out.substr(0, std::string(HEAD).size()), HEAD);
    EXPECT_NE(out.find("\n  2   0.0   2.0   0.0   11.478    0.000    0.000   90.000    0    1"),
              std::string::npos);
    EXPECT_EQ(state(), 0);
}

TEST_F(ListTest, InhOfNothingOrOfUnreachableIndicesAddsNothing) {
    EXPECT_EQ(output_of("INH 0 0 0"), "\nLIST IS EMPTY\n");
    // (30,0,0) would need sin(theta) = 1.5, so no setting exists. The message is printed, the
    // target angles stay at zero and the list is shown as it was.
    EXPECT_EQ(output_of("INH 30 0 0"), " REFLECTION OUT-OF-BOUNDS\n\nLIST IS EMPTY\n");
    EXPECT_EQ(core::TARGET_BLOCK.TANG, core::Setting{});
    // Unreadable, short and not-a-number lines are ignored without a message, and leave the
    // current indices as they were.
    const core::Hkl current{{7.0F, 8.0F, 9.0F}};
    for (const char* line : {"INH 1 x 0", "INH 1 0", "INH nan 0 0", "INH 1 inf 0"}) {
        SCOPED_TRACE(line);
        // Set again for each line, so a line that overwrote the indices cannot affect the check of
        // the next one.
        core::TARGET_BLOCK.HKLNOW = current;
        EXPECT_EQ(output_of(line), "\nLIST IS EMPTY\n");
        EXPECT_EQ(core::TARGET_BLOCK.HKLNOW, current);
    }
    EXPECT_FALSE(saved());
}

TEST_F(ListTest, InaAddsTypedAnglesWithTheirIndices) {
    EXPECT_EQ(output_of("INA"), "");
    EXPECT_EQ(prompt(), "INA: Enter angles>");
    EXPECT_EQ(output_of("11.4783 0 0 90"), "");
    ASSERT_EQ(REFLECTION_LIST.NREF, 1);
    // The inverse of the INH calculation: 2 sin(11.4783 / 2) is 0.2 at wavelength 1, and dividing
    // by 0.1 gives 2, along the second axis because phi is 90.
    EXPECT_NEAR(REFLECTION_LIST.HKL[0](2), 2.0F, 1e-4F);
    EXPECT_NEAR(REFLECTION_LIST.HKL[0](1), 0.0F, 1e-4F);
    EXPECT_EQ(REFLECTION_LIST.HKL[0], core::TARGET_BLOCK.HKLNOW);
    EXPECT_EQ(REFLECTION_LIST.ANG[0], (core::Setting{{11.4783F, 0.0F, 0.0F, 90.0F}}));
    // 130 lies above the 2theta limit of 120. The entry is refused but the question stays open, as
    // the next line is still taken as an answer.
    EXPECT_EQ(output_of("130 0 0 0"), " REFLECTION OUT-OF-BOUNDS\n");
    // Angles this close to zero count as the end of input, not as a reflection, so NREF stays at
    // 1.
    EXPECT_EQ(output_of("0.001 0.001 0 0").substr(0, std::string(HEAD).size()), HEAD);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(REFLECTION_LIST.NREF, 1);
}

// IND stores what was typed and uses the angles only as a check. Turning phi by 0.1 degree shifts
// the calculated indices by about 0.003, so nothing is printed, while (1,1,0) against a calculated
// (0,2,0) is off by 1 in two indices and is reported.
TEST_F(ListTest, IndKeepsTypedIndicesAndShowsTheCalculatedOnesWhenTheyDiffer) {
    EXPECT_EQ(output_of("IND"), "");
    EXPECT_EQ(prompt(), "IND: Enter hkl & angles>");
    EXPECT_EQ(output_of("0 2 0 11.4783 0 0 90.1"), "");  // indices within 0.3: no line
    EXPECT_EQ(output_of("1 1 0 11.4783 0 0 90"),
              " CALC REFLECTION INDICES WERE:  0.000 2.000 0.000\n\n");
    ASSERT_EQ(REFLECTION_LIST.NREF, 2);
    EXPECT_EQ(REFLECTION_LIST.HKL[1], (core::Hkl{{1.0F, 1.0F, 0.0F}}));
    // Indices whose magnitudes sum to less than 1 end the question without adding.
    EXPECT_EQ(output_of("0.5 0 0 5 0 0 0").substr(0, std::string(HEAD).size()), HEAD);
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(REFLECTION_LIST.NREF, 2);
}

TEST_F(ListTest, TypedAnglesUnderASingularUbAreKeptWithoutIndices) {
    // One zero on the diagonal makes the determinant zero, so the matrix has no inverse and angles
    // cannot be turned into indices.
    crystal::CRYSTAL_BLOCK.UB(3, 3) = 0.0F;
    EXPECT_EQ(output_of("INA 11.4783 0 0 90").substr(0, 38),
              " Invalid Orientation Matrix - Use COM\n");
    ASSERT_EQ(REFLECTION_LIST.NREF, 1);
    // INA has no typed indices to fall back on, so the entry keeps its angles and gets zero
    // indices.
    EXPECT_EQ(REFLECTION_LIST.HKL[0], core::Hkl{});
    // IND keeps its typed indices and has none to compare them with.
    const std::string out = output_of("IND 0 2 0 11.4783 0 0 90");
    EXPECT_NE(out.find(" Invalid Orientation Matrix - Use COM\n"), std::string::npos);
    EXPECT_EQ(out.find("CALC REFLECTION INDICES"), std::string::npos);
    ASSERT_EQ(REFLECTION_LIST.NREF, 2);
    EXPECT_EQ(REFLECTION_LIST.HKL[1], (core::Hkl{{0.0F, 2.0F, 0.0F}}));
}

// The three insert commands must refuse alike at 60 entries, leaving the count unchanged and the
// file unwritten.
TEST_F(ListTest, The61stEntryIsRefusedByEveryInsert) {
    add_entries(60);
    forget_save();
    EXPECT_EQ(output_of("INH 1 0 0").substr(0, 21), "REFLECTION LIST FULL\n");
    EXPECT_EQ(output_of("INA 10 0 0 0").substr(0, 21), "REFLECTION LIST FULL\n");
    EXPECT_EQ(output_of("IND 1 0 0 10 0 0 0").substr(0, 21), "REFLECTION LIST FULL\n");
    EXPECT_EQ(REFLECTION_LIST.NREF, 60);
    EXPECT_FALSE(saved());
}

TEST_F(ListTest, IndexListByUbReindexesEveryEntryUnrounded) {
    add_entries(2);
    // Only entry 2 gets angles that match a whole reflection. Entry 1 keeps 2theta = 1 degree,
    // which gives 2 sin(0.5) / 0.1 = 0.17453, and that fraction must replace its old index of 1
    // without rounding.
    REFLECTION_LIST.ANG[1] = core::Setting{{11.4783F, 0.0F, 0.0F, 90.0F}};
    const std::string out = output_of("INDL 2");
    EXPECT_EQ(out.substr(0, std::string(HEAD).size()), HEAD);
    EXPECT_NEAR(REFLECTION_LIST.HKL[0](1), 0.17453F, 1e-4F);  // 2theta 1 degree, wavelength 1
    EXPECT_NEAR(REFLECTION_LIST.HKL[1](2), 2.0F, 1e-4F);
    EXPECT_TRUE(saved());
}

// The old indices must survive a failed calculation: entry 2 still has h = 2, not zero.
TEST_F(ListTest, IndexListByASingularUbChangesNothing) {
    add_entries(2);
    crystal::CRYSTAL_BLOCK.UB = {};
    const std::string out = output_of("INDL 2");
    EXPECT_EQ(out.substr(0, 38), " Invalid Orientation Matrix - Use COM\n");
    EXPECT_EQ(REFLECTION_LIST.HKL[1](1), 2.0F);
}

TEST_F(ListTest, IndexListByHandThenEnd) {
    add_entries(3);
    EXPECT_EQ(output_of("INDL"),
              "INDL choices: 1 = Manual Indexing, 2 = Index by UB, 3 = Clear Indeces\n");
    EXPECT_EQ(prompt(), "INDL: Enter Choice>");
    EXPECT_EQ(output_of("1"), "");
    EXPECT_EQ(prompt(), "INDL: Enter List no & hkl>");
    EXPECT_EQ(output_of("3 1 1 0"), "");
    EXPECT_EQ(REFLECTION_LIST.HKL[2], (core::Hkl{{1.0F, 1.0F, 0.0F}}));
    EXPECT_FALSE(saved());  // saved when the mode ends
    EXPECT_EQ(output_of("4 1 1 1"), "ONLY   3 REFLECTIONS IN LIST\n");
    // A negative entry number, a line with too few indices and a fractional index are dropped
    // without a message. Entry 2 keeps the h = 2 it started with and the mode goes on asking.
    for (const char* line : {"-1 1 1 1", "2 1", "2 1.5 0 0"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(output_of(line), "");
        EXPECT_EQ(REFLECTION_LIST.HKL[1](1), 2.0F);
        EXPECT_EQ(prompt(), "INDL: Enter List no & hkl>");
    }
    // Entry number 0 ends manual indexing, which is when the list is printed and the file saved.
    EXPECT_EQ(output_of("0").substr(0, std::string(HEAD).size()), HEAD);
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(saved());
}

TEST_F(ListTest, IndexListChoices) {
    add_entries(2);
    EXPECT_EQ(output_of("INDL 3").substr(0, std::string(HEAD).size()), HEAD);
    EXPECT_EQ(REFLECTION_LIST.HKL[1], core::Hkl{});
    // Choice 3 has just cleared the indices, so a distinct value is planted to show that the
    // unknown choice 9 prints the list and changes nothing.
    REFLECTION_LIST.HKL[1](1) = 7.0F;
    EXPECT_EQ(output_of("INDL 9").substr(0, std::string(HEAD).size()), HEAD);
    EXPECT_EQ(REFLECTION_LIST.HKL[1](1), 7.0F);
    (void)output_of("INDL");
    EXPECT_EQ(output_of("x"), "");  // an unreadable choice: asked again
    EXPECT_EQ(prompt(), "INDL: Enter Choice>");
    EXPECT_EQ(output_of("").substr(0, std::string(HEAD).size()), HEAD);
    EXPECT_EQ(state(), 0);
}

}  // namespace
