// The least-squares matrix: its console lines and the cases where it leaves UB alone.
#include "crystal/lsq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/file_names.h"
#include "core/instrument.h"
#include "core/motor_params.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/constrained_refinement.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "support/shell_fixture.h"

namespace {

using core::Hkl;
using core::Mat3;
using core::REFLECTION_LIST;
using core::Setting;
using crystal::CRYSTAL_BLOCK;

class LsqTest : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        use_instrument(0.7093F, {-180.0F, -180.0F, -180.0F, -180.0F},
                       {180.0F, 180.0F, 180.0F, 180.0F});
        CRYSTAL_BLOCK.UB = start_ub();
        CRYSTAL_BLOCK.CELLESD.fill(-1.0F);  // left as they are unless LSQ sets them
    }

    static Mat3 start_ub() {
        Mat3 ub;
        for (int m = 1; m <= 3; ++m) ub(m, m) = 0.1F;
        return ub;
    }

    // A monoclinic crystal's orientation (a 8, b 9, c 11 Angstrom, beta 100 degrees, turned).
    static Mat3 crystal_ub() {
        Mat3 ub;
        const float e[9] = {0.1134F,  -0.0321F, 0.0552F, 0.0412F, 0.0987F,
                            -0.0123F, -0.0301F, 0.0215F, 0.0811F};
        for (int k = 0; k < 9; ++k) ub.e[static_cast<std::size_t>(k)] = e[k];
        return ub;
    }

    // Appends an entry at the setting that `ub` gives the indices `at`, listed with the
    // indices `listed`.
    static void add(const Mat3& ub, Hkl at, Hkl listed, int use = 1) {
        Setting ang;
        const Mat3 keep = CRYSTAL_BLOCK.UB;
        CRYSTAL_BLOCK.UB = ub;
        EXPECT_EQ(crystal::CALCA(crystal::CALPHI(at), ang), 0);
        CRYSTAL_BLOCK.UB = keep;
        auto& r = REFLECTION_LIST;
        const auto n = static_cast<std::size_t>(r.NREF++);
        r.HKL[n] = listed;
        r.ANG[n] = ang;
        r.USE[n] = use;
    }
    static void add(const Mat3& ub, Hkl h, int use = 1) { add(ub, h, h, use); }

    std::string lsq() {
        const auto before = console().size();
        crystal::LSQ(crystal::LSQ_SHOW);
        return console().substr(before);
    }
    static void expect_close(const Mat3& a, const Mat3& b, float tolerance) {
        for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(a.e[k], b.e[k], tolerance) << k;
    }
    static void expect_deviations_finite() {
        for (float v : CRYSTAL_BLOCK.CELLESD) EXPECT_TRUE(std::isfinite(v));
    }
};

TEST_F(LsqTest, FewerThanThreeUsedReflectionsChangeNothing) {
    add(crystal_ub(), Hkl{{1, 0, 0}});
    add(crystal_ub(), Hkl{{0, 1, 0}});
    add(crystal_ub(), Hkl{{0, 0, 1}}, 0);
    EXPECT_EQ(lsq(), " Only   2 Reflection(s) with USE Flag Set, 3 are Needed for LSQ\n");
    EXPECT_EQ(CRYSTAL_BLOCK.UB, start_ub());
    EXPECT_EQ(dir().read("TEST.mat"), "");
}

TEST_F(LsqTest, IndicesInOneZoneAreSingular) {
    for (const Hkl h : {Hkl{{1, 0, 1}}, Hkl{{0, 1, 1}}, Hkl{{1, 1, 2}}, Hkl{{2, -1, 1}}}) {
        add(crystal_ub(), h);
    }
    EXPECT_EQ(lsq(), "Singular Matrix: LSQ terminated\n");
    EXPECT_EQ(CRYSTAL_BLOCK.UB, start_ub());
}

TEST_F(LsqTest, ObservedVectorsInOnePlaneLeaveUbAlone) {
    // Indices spanning three dimensions, but every setting in the equatorial plane (chi 0): the
    // fitted matrix would be singular.
    const Hkl hs[] = {Hkl{{1, 0, 0}}, Hkl{{0, 1, 0}}, Hkl{{0, 0, 1}}, Hkl{{1, 1, 1}}};
    for (int i = 0; i < 4; ++i) {
        auto& r = REFLECTION_LIST;
        const auto n = static_cast<std::size_t>(r.NREF++);
        r.HKL[n] = hs[i];
        r.ANG[n] = Setting{{10.0F + 3.0F * i, 0.0F, 0.0F, 20.0F * i}};
        r.USE[n] = 1;
    }
    EXPECT_EQ(lsq(), "Singular Matrix: LSQ terminated\n");
    EXPECT_EQ(CRYSTAL_BLOCK.UB, start_ub());
}

// An index far beyond any reflection (typed as 1e30) fits a matrix whose cell the records
// cannot hold: the fit leaves UB, the cell and the MAT file alone, and nothing undefined is shown.
TEST_F(LsqTest, AFitWhoseCellIsBeyondTheRecordsLeavesUbAlone) {
    for (const Hkl h : {Hkl{{1, 0, 0}}, Hkl{{0, 1, 0}}, Hkl{{0, 0, 1}}, Hkl{{1, 1, 1}}}) {
        add(crystal_ub(), h);
    }
    add(crystal_ub(), Hkl{{1, 1, 0}}, Hkl{{1.0e30F, 3.0F, -10.0F}});
    const auto cell = CRYSTAL_BLOCK.CELL;
    EXPECT_EQ(lsq(), "Singular Matrix: LSQ terminated\n");
    EXPECT_EQ(CRYSTAL_BLOCK.UB, start_ub());
    EXPECT_EQ(CRYSTAL_BLOCK.CELL, cell);
    EXPECT_EQ(dir().read("TEST.mat"), "");
}

TEST_F(LsqTest, ThreeReflectionsSolveExactlyWithoutTableOrDeviations) {
    for (const Hkl h : {Hkl{{1, 0, 0}}, Hkl{{0, 1, 0}}, Hkl{{1, 1, 1}}}) add(crystal_ub(), h);
    const std::string out = lsq();
    EXPECT_EQ(out.find("TTHO"), std::string::npos);
    EXPECT_EQ(out.find("Sigmas"), std::string::npos);
    EXPECT_EQ(out.substr(0, 26), "\n       3 Reflections used");
    EXPECT_NE(out.find("Orientation Matrix:"), std::string::npos);
    EXPECT_NE(out.find(" Cell   "), std::string::npos);
    expect_close(CRYSTAL_BLOCK.UB, crystal_ub(), 2e-6F);
    for (float v : CRYSTAL_BLOCK.CELLESD) EXPECT_EQ(v, -1.0F);
    EXPECT_EQ(dir().read("TEST.mat"), "");  // the command saves, once
}

// The command writes the MAT file once, after the refinement: with no MAT file open each write
// would say so.
TEST_F(LsqTest, CommandWritesTheMatFileOnce) {
    for (const Hkl h : {Hkl{{1, 0, 0}}, Hkl{{0, 1, 0}}, Hkl{{1, 1, 1}}, Hkl{{1, 2, 0}}}) {
        add(crystal_ub(), h);
    }
    crystal::lsq_command();
    EXPECT_NE(dir().read("TEST.mat").find("NREFLN    4"), std::string::npos);
    core::FILE_NAMES.MATOPEN = 0;
    const std::string before = console() + errors();
    crystal::lsq_command();
    const std::string out = (console() + errors()).substr(before.size());
    std::size_t writes = 0;
    for (std::size_t at = out.find("NO MAT FILE IS OPEN"); at != std::string::npos;
         at = out.find("NO MAT FILE IS OPEN", at + 1)) {
        ++writes;
    }
    EXPECT_EQ(writes, 1U) << out;
}

// The settings come from 4-byte arithmetic, so an exact fit leaves residuals of rounding only.
TEST_F(LsqTest, ExactFitGivesDeviationsOfRoundingOnly) {
    for (const Hkl h :
         {Hkl{{1, 0, 0}}, Hkl{{0, 1, 0}}, Hkl{{0, 0, 1}}, Hkl{{1, 1, 1}}, Hkl{{2, -1, 3}}}) {
        add(crystal_ub(), h);
    }
    const std::string out = lsq();
    const auto sigmas = out.find(" Sigmas ");
    ASSERT_NE(sigmas, std::string::npos);
    // a, b, c and the angles print as 0.
    EXPECT_EQ(out.substr(sigmas, 62),
              " Sigmas    0.00000   0.00000   0.00000   0.000   0.000   0.000");
    const auto& cb = CRYSTAL_BLOCK;
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_LT(cb.CELLESD[k], (k >= 3 && k <= 5 ? 1e-3F : 1e-6F * cb.CELL[k])) << k;
    }
}

TEST_F(LsqTest, TableShowsListNumbersResidualsAndDeviations) {
    const Mat3 ub = crystal_ub();
    add(ub, Hkl{{1, 0, 0}});
    add(ub, Hkl{{0, 1, 0}}, 0);  // omitted: neither fitted nor shown
    add(ub, Hkl{{0, 1, 0}});
    add(ub, Hkl{{0, 0, 1}});
    add(ub, Hkl{{1, 1, 1}});
    REFLECTION_LIST.ANG[4](3) += 0.05F;  // entry 5 off by 0.05 degrees in chi
    const std::string out = lsq();
    EXPECT_TRUE(
        out.starts_with("\n\n   N  H  K  L    TTHO    TTHC         Vector Deltas\n\n   1  1  0  0"))
        << out;
    EXPECT_EQ(out.find("\n   2  0  1  0"), std::string::npos);
    EXPECT_NE(out.find("\n   3  0  1  0"), std::string::npos);
    EXPECT_NE(out.find("\n   5  1  1  1"), std::string::npos);
    EXPECT_NE(out.find("\n       4 Reflections used\n"), std::string::npos);
    EXPECT_NE(out.find(" Sigmas "), std::string::npos);
    for (float v : CRYSTAL_BLOCK.CELLESD) EXPECT_GT(v, 0.0F);
    expect_deviations_finite();
}

TEST_F(LsqTest, ListedIndicesAreTakenToTheNearestIntegerHalvesAwayFromZero) {
    const Mat3 ub = crystal_ub();
    add(ub, Hkl{{2, 0, 0}}, Hkl{{1.5F, 0.49F, 0}});
    add(ub, Hkl{{0, -2, 0}}, Hkl{{-0.49F, -1.5F, 0}});
    add(ub, Hkl{{0, 0, 1}}, Hkl{{0.2F, -0.3F, 1.4F}});
    add(ub, Hkl{{1, 1, 1}});
    const std::string out = lsq();
    EXPECT_NE(out.find("\n   1  2  0  0"), std::string::npos);
    EXPECT_NE(out.find("\n   2  0 -2  0"), std::string::npos);
    expect_close(CRYSTAL_BLOCK.UB, ub, 2e-6F);
}

// Four entries to fit, one whose indices round to 0 0 0 and one at 2theta 0.
static void list_with_entries_to_leave_out(const Mat3& ub,
                                           void (*add)(const Mat3&, Hkl, Hkl, int)) {
    for (const Hkl h : {Hkl{{1, 0, 0}}, Hkl{{0, 1, 0}}, Hkl{{0, 0, 1}}, Hkl{{1, 1, 1}}}) {
        add(ub, h, h, 1);
    }
    add(ub, Hkl{{1, 2, 0}}, Hkl{{0.3F, -0.2F, 0.4F}}, 1);  // indices round to 0 0 0
    add(ub, Hkl{{2, 1, 0}}, Hkl{{2, 1, 0}}, 1);
    REFLECTION_LIST.ANG[5] = Setting{{0.0F, 3.0F, 20.0F, 40.0F}};  // 2theta 0
}

TEST_F(LsqTest, EntriesWithoutIndicesOrAt2thetaZeroAreLeftOut) {
    const Mat3 ub = crystal_ub();
    list_with_entries_to_leave_out(ub, add);
    const std::string out = lsq();
    EXPECT_TRUE(
        out.starts_with(" List entry  5 left out: its indices round to 0 0 0\n"
                        " List entry  6 left out: its 2theta is 0\n\n\n   N  H  K  L"))
        << out;
    EXPECT_NE(out.find("\n       4 Reflections used\n"), std::string::npos);
    expect_close(CRYSTAL_BLOCK.UB, ub, 2e-6F);
    expect_deviations_finite();
}

// The constrained refinement leaves out the same entries, with the same lines.
TEST_F(LsqTest, TheConstrainedRefinementLeavesOutTheSameEntries) {
    list_with_entries_to_leave_out(crystal_ub(), add);
    const auto before = console().size();
    crystal::LSVEC(crystal::MONOCLINIC_B);
    const std::string out = console().substr(before);
    EXPECT_TRUE(
        out.starts_with(" List entry  5 left out: its indices round to 0 0 0\n"
                        " List entry  6 left out: its 2theta is 0\n"
                        "Results for Constrained Refinement\n"))
        << out;
    EXPECT_NE(out.find("\n       4 Reflections used\n"), std::string::npos) << out;
}

TEST_F(LsqTest, EntriesLeftOutCountAgainstTheThreeNeeded) {
    const Mat3 ub = crystal_ub();
    add(ub, Hkl{{1, 0, 0}});
    add(ub, Hkl{{0, 1, 0}});
    add(ub, Hkl{{0, 0, 1}}, Hkl{});
    EXPECT_EQ(lsq(),
              " List entry  3 left out: its indices round to 0 0 0\n"
              " Only   2 Reflection(s) with USE Flag Set, 3 are Needed for LSQ\n");
    EXPECT_EQ(CRYSTAL_BLOCK.UB, start_ub());
}

TEST_F(LsqTest, UnreachableCalculated2thetaPrintsAsterisks) {
    // Wavelength 12 Angstrom and a = 10 Angstrom: 100 lies at 2theta 73.74 degrees, 200 just
    // beyond the sphere. Observed at 2theta 170, 200 is fitted at a sine of theta of 1.037.
    core::WAVEL.WAVE = 12.0F;
    const Setting settings[] = {Setting{{73.7398F, 0, 0, 0}}, Setting{{170.0F, 0, 0, 0}},
                                Setting{{73.7398F, 0, 0, 90.0F}}, Setting{{73.7398F, 0, 90.0F, 0}}};
    const Hkl hs[] = {Hkl{{1, 0, 0}}, Hkl{{2, 0, 0}}, Hkl{{0, 1, 0}}, Hkl{{0, 0, 1}}};
    for (int i = 0; i < 4; ++i) {
        auto& r = REFLECTION_LIST;
        const auto n = static_cast<std::size_t>(r.NREF++);
        r.HKL[n] = hs[i];
        r.ANG[n] = settings[i];
        r.USE[n] = 1;
    }
    const std::string out = lsq();
    EXPECT_NE(out.find("\n   2  2  0  0  170.00********  "), std::string::npos) << out;
    EXPECT_EQ(out.find("nan"), std::string::npos);
    expect_deviations_finite();
}

TEST_F(LsqTest, CommandSavesTheMatFileAgainEvenWhenNothingWasFitted) {
    crystal::lsq_command();
    EXPECT_NE(dir().read("TEST.mat").find("NREFLN"), std::string::npos);
    EXPECT_EQ(CRYSTAL_BLOCK.UB, start_ub());
}

}  // namespace
