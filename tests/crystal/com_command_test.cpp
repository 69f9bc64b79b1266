// COM: the matrix from two reflections against the numpy peer, its refusals and its dialogue.
// clang-format off
#include "crystal_commands_fixture.h"  // first: it includes the dispatcher before gtest
// clang-format on
#include "crystal/com_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/command_state.h"
#include "core/device_block.h"
#include "core/instrument.h"
#include "core/reflection_list.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "runtime/format.h"

namespace {

using core::COMMAND_STATE;
using core::Hkl;
using core::Mat3;
using core::Setting;
using crystal::CRYSTAL_BLOCK;
using crystal::IndexPair;

// Tests the orientation matrix computed from two centred reflections, first by calling CALCOM
// directly and then through the typed COM dialogue. SetUp loads the peer crystal and puts the
// matching wavelength and cell in the shared blocks. Tests then add entries to the reflection list
// and name them by their numbers, which start at 1; the list supplies the angles, while the
// indices are passed separately. The direct calls compare the matrix, the two angles between the
// reflections and the refusals; the dialogue tests follow the prompt, the pending state, the
// stored matrix and the mat file.
class ComTest : public testing_support::CrystalCommandTest {
  protected:
    void SetUp() override {
        CrystalCommandTest::SetUp();
        peer_ = testing_support::monoclinic_peer();
        core::WAVEL.WAVE = peer_.wave;
        set_cell({6, 8, 10, 90, 105, 90});
    }
    // The B matrix of a cell, with the crystal axes along the frame (as CELL leaves them).
    static void set_cell(std::array<float, 6> cell) {
        ASSERT_EQ(crystal::CALCB(cell, CRYSTAL_BLOCK.BMAT), 0);
        // UB is set as well, so a test that expects it unchanged has a known matrix to compare
        // with.
        CRYSTAL_BLOCK.UB = CRYSTAL_BLOCK.BMAT;
    }
    // Turns the list's indices, counted from 1 and held as reals, into the array of integers
    // CALCOM takes, counted from 0. The cast truncates, so it suits whole indices only.
    static IndexPair pair(const Hkl& a, const Hkl& b) {
        IndexPair p;
        for (int i = 1; i <= 3; ++i) {
            p[0][static_cast<std::size_t>(i - 1)] = static_cast<int>(a(i));
            p[1][static_cast<std::size_t>(i - 1)] = static_cast<int>(b(i));
        }
        return p;
    }
    testing_support::PeerCrystal peer_;
};

// Every pair of distinct directions, its angles taken in any of the four geometries, gives the
// matrix the angles were generated from.
TEST_F(ComTest, TwoReflectionsGiveThePeerMatrixInEveryGeometryAndSense) {
    const std::vector<testing_support::PeerReflection>& r = peer_.reflections;
    // Entries 0 and 1 come in both orders, since the first reflection of a pair plays a different
    // part from the second. Parallel ones, such as 0 with 5 or 2 with 7, are left out because
    // CALCOM refuses them.
    const std::pair<std::size_t, std::size_t> pairs[] = {{0, 1},   {1, 0},   {2, 4}, {8, 9},
                                                         {10, 11}, {12, 14}, {3, 13}};
    for (int g = 0; g < 4; ++g) {
        const float sense = g % 2 == 0 ? 1.0F : -1.0F;
        // Odd geometries reverse the senses of the last three angles; the first stays positive.
        // SENSE must agree with the settings taken below, or the same angles would mean another
        // direction.
        core::SENSE = {1.0F, sense, sense, sense};
        for (const auto& [i, j] : pairs) {
            SCOPED_TRACE("geometry " + std::to_string(g) + " entries " + std::to_string(i) +
                         " and " + std::to_string(j));
            // Emptied for each pair, so that the two entries added next are numbers 1 and 2.
            core::REFLECTION_LIST = {};
            add_entry(r[i].h, r[i].settings[static_cast<std::size_t>(g)]);
            add_entry(r[j].h, r[j].settings[static_cast<std::size_t>(g)]);
            float observed = 0.0F;
            float calculated = 0.0F;
            Mat3 m;
            ASSERT_EQ(crystal::CALCOM(1, 2, pair(r[i].h, r[j].h), observed, calculated, m), 0);
            // The observed angle comes from the settings and the calculated one from the indices
            // and the cell; they agree because the peer's angles carry no centring error.
            EXPECT_NEAR(observed, calculated, 5.0E-3);
            for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(m.e[k], peer_.ub.e[k], 2.0E-6);
        }
    }
}

// The first reflection's observed direction is kept exactly; a badly centred second one only
// turns the matrix about it.
TEST_F(ComTest, TheFirstReflectionsDirectionIsKeptExactly) {
    const auto& r = peer_.reflections;
    Setting second = r[1].settings[testing_support::PEER_BISECTING];
    // Moves chi and phi of the second reflection only, so its direction no longer fits the cell.
    second(3) += 0.7F;
    second(4) -= 1.1F;
    add_entry(r[0].h, r[0].settings[testing_support::PEER_BISECTING]);
    add_entry(r[1].h, second);
    float observed = 0.0F;
    float calculated = 0.0F;
    // The result goes straight into the shared UB, because CALPHI takes only the indices and finds
    // the matrix there.
    ASSERT_EQ(crystal::CALCOM(1, 2, pair(r[0].h, r[1].h), observed, calculated, CRYSTAL_BLOCK.UB),
              0);
    // Proves that the spoiled angles matter; if the two still agreed, the check of the first
    // direction would say nothing.
    EXPECT_GT(std::fabs(observed - calculated), 0.1F);
    Setting a;
    ASSERT_EQ(crystal::CALCA(crystal::CALPHI(r[0].h), a), 0);
    const Setting& want = r[0].settings[testing_support::PEER_BISECTING];
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(a(k), want(k), 2.0E-3);
}

// A setting at negative 2theta diffracts the opposite reflection: entries of -h measured there
// give the same matrix.
TEST_F(ComTest, EntriesAtNegativeTwoThetaGiveTheSameMatrix) {
    const auto& r = peer_.reflections;
    for (std::size_t k : {std::size_t{0}, std::size_t{1}}) {
        Setting s = r[k].settings[testing_support::PEER_BISECTING];
        // Reversing 2theta reverses the observed direction. With the indices negated too, both
        // sides of UB times h change sign and the matrix stays the same.
        s(1) = -s(1);
        Hkl h;
        for (int i = 1; i <= 3; ++i) h(i) = -r[k].h(i);
        add_entry(h, s);
    }
    float observed = 0.0F;
    float calculated = 0.0F;
    Mat3 m;
    const auto& list = core::REFLECTION_LIST;
    ASSERT_EQ(crystal::CALCOM(1, 2, pair(list.HKL[0], list.HKL[1]), observed, calculated, m), 0);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(m.e[k], peer_.ub.e[k], 2.0E-6);
}

struct Refusal {
    const char* what;
    Hkl first;
    Hkl second;
    // Angles are given apart from indices, so a case can pair sound indices with settings that
    // coincide, or the reverse.
    Setting first_angles;
    Setting second_angles;
    const char* message;
};

TEST_F(ComTest, PairsWithoutAPlaneAreRefused) {
    const auto& r = peer_.reflections;
    const auto bis = [&](std::size_t k) { return r[k].settings[testing_support::PEER_BISECTING]; };
    Setting near_first = bis(0);
    near_first(4) += 0.5F;  // half a degree from the first direction
    // The pair fails if either side lacks a plane: parallel or zero indices give none in the
    // crystal, and equal or nearly equal settings give none in the observed directions.
    const Refusal cases[] = {
        {"(1 1 1) and (2 2 2)", r[2].h, r[7].h, bis(2), bis(7), " DEGENERATE SYSTEM"},
        {"(2 0 0) and (4 0 0)", r[0].h, r[5].h, bis(0), bis(5), " DEGENERATE SYSTEM"},
        {"h and -h", r[0].h, r[6].h, bis(0), bis(6), " DEGENERATE SYSTEM"},
        {"one setting twice", r[0].h, r[1].h, bis(0), bis(0), " DEGENERATE SYSTEM"},
        {"settings half a degree apart", r[0].h, r[1].h, bis(0), near_first, " DEGENERATE SYSTEM"},
        {"indices 0 0 0", Hkl{}, r[1].h, bis(0), bis(1), " DEGENERATE SYSTEM"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        core::REFLECTION_LIST = {};
        add_entry(c.first, c.first_angles);
        add_entry(c.second, c.second_angles);
        const auto before = console().size();
        float observed = 0.0F;
        float calculated = 0.0F;
        Mat3 m;
        EXPECT_EQ(crystal::CALCOM(1, 2, pair(c.first, c.second), observed, calculated, m), 1);
        EXPECT_EQ(console().substr(before), std::string(c.message) + "\n");
    }
}

TEST_F(ComTest, WithoutACellThereIsNoMatrix) {
    // Only BMAT is cleared and UB keeps its values, so the refusal must come from the missing
    // cell.
    CRYSTAL_BLOCK.BMAT = Mat3{};
    const auto& r = peer_.reflections;
    add_entry(r[0].h, r[0].settings[0]);
    add_entry(r[1].h, r[1].settings[0]);
    float observed = 0.0F;
    float calculated = 0.0F;
    Mat3 m;
    EXPECT_EQ(crystal::CALCOM(1, 2, pair(r[0].h, r[1].h), observed, calculated, m), 1);
    EXPECT_EQ(console(), " INVALID UB MATRIX OR NO UNIT CELL GIVEN\n");
}

// In a cubic cell the old test of the cell summed 3h + 2k + l over both reflections, which is 0
// for (1 0 -3) and (0 1 -2): a sound pair all the same.
TEST_F(ComTest, APairWhoseIndexSumIsZeroIsAccepted) {
    set_cell({10, 10, 10, 90, 90, 90});
    Mat3 ub = CRYSTAL_BLOCK.BMAT;
    // The vectors below become (0.1, 0, -0.3) for the first reflection and (0.02, 0.1, -0.2) for
    // the second, which are far from parallel.
    ub(1, 2) = 0.02F;  // some orientation of the crystal
    const Hkl a{{1, 0, -3}};
    const Hkl b{{0, 1, -2}};
    std::array<Setting, 2> s;
    const Hkl* h[] = {&a, &b};
    for (std::size_t k = 0; k < 2; ++k) {
        core::Vec3 x;
        for (int i = 1; i <= 3; ++i) {
            x(i) = ub(i, 1) * (*h[k])(1) + ub(i, 2) * (*h[k])(2) + ub(i, 3) * (*h[k])(3);
        }
        ASSERT_EQ(crystal::CALCA(x, s[k]), 0);
        add_entry(*h[k], s[k]);
    }
    float observed = 0.0F;
    float calculated = 0.0F;
    Mat3 m;
    EXPECT_EQ(crystal::CALCOM(1, 2, pair(a, b), observed, calculated, m), 0);
    EXPECT_EQ(console(), "");
}

TEST_F(ComTest, ListIndicesAreRoundedHalvesAwayFromZero) {
    const auto& r = peer_.reflections;
    add_entry(Hkl{{1.5F, -0.5F, 0.0F}}, r[0].settings[0]);
    add_entry(r[1].h, r[1].settings[0]);
    const std::string typed = output_of("COM 1 2");
    float observed = 0.0F;
    float calculated = 0.0F;
    Mat3 m;
    // The rounded indices are written out because pair() would truncate 1.5 to 1 and -0.5 to 0.
    // The angle calculated from them must be the one the command printed from the list.
    ASSERT_EQ(crystal::CALCOM(1, 2, {{{2, -1, 0}, {0, 3, 1}}}, observed, calculated, m), 0);
    EXPECT_NE(typed.find(",    Calculated:" + runtime::F(calculated, 8, 2) + "\n"),
              std::string::npos)
        << typed;
}

TEST_F(ComTest, YesStoresTheMatrixAndRewritesTheMatFileAnythingElseLeavesIt) {
    const auto& r = peer_.reflections;
    add_entry(r[0].h, r[0].settings[0]);
    add_entry(r[1].h, r[1].settings[0]);
    const Mat3 before = CRYSTAL_BLOCK.UB;
    // A blank before the y already counts as no, and so does an empty line.
    for (const char* answer : {"n", "", " y", "N"}) {
        SCOPED_TRACE(answer);
        // Each answer ends the dialogue, so the command has to be given again for the next one.
        static_cast<void>(output_of("COM 1 2"));
        EXPECT_EQ(backend().prompt(), "COM: Do You Wish to Update Matrix<Y,N>?");
        static_cast<void>(output_of(answer));
        EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
        EXPECT_EQ(CRYSTAL_BLOCK.UB, before);
        EXPECT_EQ(matfile(), "untouched\n");
    }
    // The word "yes" is accepted as well as a single letter. The same two entries now change both
    // UB and the file, which the refusals above left alone.
    static_cast<void>(session({"COM 1 2", "yes"}));
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(CRYSTAL_BLOCK.UB.e[k], peer_.ub.e[k], 2.0E-6);
    EXPECT_NE(matfile().find("UB      0.132817 -0.079092  0.029070"), std::string::npos)
        << matfile();
}

TEST_F(ComTest, EveryStepAsksItsQuestionAndAnEmptyLineEndsIt) {
    const auto& r = peer_.reflections;
    // Both entries round to 0 0 0 (0.3, 0.2 and 0.4 are below one half), so the dialogue has to
    // ask for the indices of each.
    add_entry(Hkl{}, r[0].settings[0]);
    add_entry(Hkl{{0.3F, 0.2F, 0.4F}}, r[1].settings[0]);
    struct Step {
        const char* line;
        const char* prompt;  // "" when the dialogue has ended
    };
    // The order matters, as each line answers the question the previous one left open. A bad
    // answer repeats the question: too few values, a list number out of range, or indices that are
    // all zero. Typed indices must be whole, so 1.5 is refused here although a list entry of 1.5
    // is rounded.
    const Step steps[] = {
        {"COM", "COM: Input List Numbers of 2 Reflections>"},
        {"1 3", "COM: Input List Numbers of 2 Reflections>"},  // beyond the list
        {"-1 2", "COM: Input List Numbers of 2 Reflections>"},
        {"1", "COM: Input List Numbers of 2 Reflections>"},
        {"1 2", "COM: Input hkl for reflection  1>"},
        {"2 0", "COM: Input hkl for reflection  1>"},
        {"0 0 0", "COM: Input hkl for reflection  1>"},
        {"1.5 0 0", "COM: Input hkl for reflection  1>"},
        {"2 0 0", "COM: Input hkl for reflection  2>"},
        {"", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        static_cast<void>(output_of(s.line));
        if (*s.prompt != '\0') {
            EXPECT_EQ(COMMAND_STATE.INPUT_STATE, core::PENDING_COM);
            EXPECT_EQ(backend().prompt(), s.prompt);
        } else {
            EXPECT_EQ(COMMAND_STATE.INPUT_STATE, 0);
        }
    }
    // The dialogue ended before a matrix was computed, so there was nothing to store.
    EXPECT_EQ(matfile(), "untouched\n");
}

TEST_F(ComTest, AKeywordLineAfterAnAbandonedDialogueStartsAfresh) {
    const auto& r = peer_.reflections;
    add_entry(r[0].h, r[0].settings[0]);
    add_entry(r[1].h, r[1].settings[0]);
    static_cast<void>(output_of("COM 1 2"));
    // The dialogue is dropped while it waits for the yes or no. If its step survived, the y typed
    // below would be taken as consent and rewrite the mat file.
    core::abandon_pending_command();
    static_cast<void>(output_of("COM"));
    EXPECT_EQ(backend().prompt(), "COM: Input List Numbers of 2 Reflections>");
    static_cast<void>(output_of("y"));  // not a list number: asked again, no update
    EXPECT_EQ(COMMAND_STATE.INPUT_STATE, core::PENDING_COM);
    EXPECT_EQ(matfile(), "untouched\n");
}

}  // namespace
