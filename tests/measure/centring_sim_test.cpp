// Centring, zero offsets, re-centring and profile scans against the simulator's crystal model
// (support/centring_crystal.h), whose peaks the simulator counts with Poisson noise, with hidden
// zero errors of 2theta, omega and chi. The centred angles are compared with the
// reflections' setting angles from the program's own geometry plus the hidden zero errors.
// clang-format off
// The link's LINE_MAX before the system headers that define a macro of that name.
#include "control/link.h"
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "control/motors.h"
#include "control/moves.h"
#include "control/scans.h"
#include "control/sim_fixture.h"
#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/device_block.h"
#include "core/instrument.h"
#include "core/log_switches.h"
#include "core/motor_params.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "measure/centring.h"
#include "measure/centring_steps.h"
#include "measure/peak_fit.h"
#include "measure/profile.h"
#include "measure/std_data.h"
#include "measure/zero_offsets.h"
#include "runtime/format.h"
#include "support/case_names.h"
#include "support/centring_crystal.h"

namespace {

using core::Setting;
using runtime::F;

constexpr float ZERO_2THETA = testing_support::CRYSTAL_ZERO_2THETA;
constexpr float ZERO_OMEGA = testing_support::CRYSTAL_ZERO_OMEGA;
constexpr float ZERO_CHI = testing_support::CRYSTAL_ZERO_CHI;

std::string difprof(bool theta_axis = true) {
    const std::string s = testing_support::centring_difprof(theta_axis);
    EXPECT_FALSE(s.empty());
    return s;
}

class CentringSim : public testing_support::SimControlTest {
  protected:
    // Starts the simulated instrument with the crystal, standing `offset` away from the
    // reading of the reflection hkl; motor 2 the theta axis or the omega circle as `theta_axis`
    // says.
    bool start_near(const core::Hkl& h, const Setting& offset,
                    const std::vector<std::string>& more = {}, int seconds = 20) {
        crystal::CRYSTAL_BLOCK.UB = testing_support::crystal_orientation();
        dir().write("xtal.txt", testing_support::crystal_model_text());
        // the expected angles, before the configuration is read
        use_instrument(testing_support::CRYSTAL_WAVELENGTH, {-120.0F, -60.0F, -180.0F, -180.0F},
                       {120.0F, 60.0F, 180.0F, 180.0F});
        expected = setting_of(h);
        Setting from = reading(expected);
        for (int j = 1; j <= 4; ++j) from(j) += offset(j);
        std::vector<std::string> o = {"--motors",
                                      "6",
                                      "--theta-axis",
                                      "--timing",
                                      "instant",
                                      "--positions",
                                      testing_support::controller_positions(from, theta_axis),
                                      "--crystal",
                                      dir().path().string() + "/xtal.txt",
                                      "--seed",
                                      "7",
                                      "--hard-limits",
                                      "1:-120:120,2:-60:60,3:-180:180,4:-180:180"};
        if (!theta_axis) std::erase(o, "--theta-axis");
        o.insert(o.end(), more.begin(), more.end());
        if (!SimControlTest::start(o, difprof(theta_axis), seconds)) return false;
        crystal::CRYSTAL_BLOCK.UB = testing_support::crystal_orientation();
        return true;
    }
    void TearDown() override {
        settle();
        EXPECT_EQ(wire().find("HARD LIMIT"), std::string::npos);
        SimControlTest::TearDown();
    }
    static Setting setting_of(const core::Hkl& h) {
        Setting a;
        EXPECT_EQ(crystal::CALCA(crystal::CALPHI(h), a), 0);
        return a;
    }
    // What the circles read at the true setting a.
    static Setting reading(Setting a) {
        a(1) += ZERO_2THETA;
        a(2) += ZERO_OMEGA;
        a(3) += ZERO_CHI;
        return a;
    }
    Setting expected;
    bool theta_axis = true;
};

// The same on both kinds of instrument: motor 2 a theta axis carrying omega + 2theta / 2, or the
// omega circle itself, carried along with 2theta by the instrument.
class CentringOnBothInstruments : public CentringSim, public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        CentringSim::SetUp();
        theta_axis = GetParam();
    }
};

INSTANTIATE_TEST_SUITE_P(Instruments, CentringOnBothInstruments, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "ThetaAxis" : "OmegaCircle";
                         });

// Tolerances, degrees, each above the largest deviation seen over sixteen seeds of the counting
// noise while the detector alone made the 2theta profile, and held over nine seeds with the
// crystal rocking. Omega comes from the profile fit of a peak of 0.25 degrees and some thousands
// of counts, driven to in whole motor steps of 0.0025 (at most 0.005 seen): 0.01. Chi comes from
// the Gaussian fit of a peak four times wider, counted a fifth of a second a point (median 0.01,
// nine in ten within 0.03, at most 0.083 seen): 0.1; the chi zero, a mean over eight settings
// (at most 0.013 seen): 0.03. The reflecting condition fixes the crystal's angle, omega plus half
// of 2theta: the omega scans put it at the peak, within omega's tolerance, wherever 2theta
// stands. 2theta on one side comes from the one nine-point omega/2theta search, whose profile is
// the narrow detector opening times the rocking curve seen at twice its width; the parabola
// through nine points of a peak narrower than their span leaves its vertex towards where the
// search started, so from 0.08 away 2theta moves only part of the way: 0.1. The true 2theta of
// CNTR is the difference of the crystal's angles at the two sides, which the reflecting
// condition fixes: 0.05. The 2theta zero is the mean of the two sides' readings, which keeps
// what the searches leave: 0.03; the mean omega of the two sides carries half of that.
constexpr float OMEGA_TOLERANCE = 0.01F;
constexpr float CHI_TOLERANCE = 0.1F;
constexpr float CHI_ZERO_TOLERANCE = 0.03F;
constexpr float SEARCH_2THETA_TOLERANCE = 0.1F;
constexpr float TWO_SIDED_2THETA_TOLERANCE = 0.05F;
constexpr float ZERO_2THETA_TOLERANCE = 0.03F;
// A phi that no centring moves stays where it stood, in whole motor steps.
constexpr float PHI_TOLERANCE = 0.5F / 400.0F;

// The crystal's angle in the diffraction plane as the readings give it: omega plus half of
// 2theta, what the reflecting condition fixes.
float crystal_angle(const Setting& s) {
    return s(2) + s(1) / 2.0F;
}

TEST_P(CentringOnBothInstruments, CentFindsThePeakAtThisSide) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{{0.08F, -0.12F, 0.5F, 0.0F}}));
    output_of("CENT");
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    ASSERT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_CNTR) << console();
    EXPECT_EQ(backend().prompt(), "Add to Reflection List<Y,N>,<Y>?");
    output_of("");
    const core::ReflectionList& list = core::REFLECTION_LIST;
    ASSERT_EQ(list.NREF, 1);
    const Setting want = reading(expected);
    const Setting& got = list.ANG[0];
    EXPECT_NEAR(got(1), want(1), SEARCH_2THETA_TOLERANCE) << console();
    EXPECT_NEAR(crystal_angle(got), crystal_angle(want), OMEGA_TOLERANCE) << console();
    EXPECT_NEAR(got(3), want(3), CHI_TOLERANCE) << console();
    EXPECT_NEAR(got(4), want(4), PHI_TOLERANCE);
    EXPECT_EQ(list.REF[0], core::KIND_CENT);
    EXPECT_GT(list.INTENSITY[0], 2000);
    for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(list.HKL[0](j), static_cast<float>(j), 0.05F);  // the zero errors count
    const std::string w = wire();
    EXPECT_LT(w.rfind("> IO1;"), w.rfind("> IO0;"));
}

// CNTR: the true 2theta from both sides, the hidden 2theta zero, and the circles left at the
// centred setting with the shutter closed.
TEST_P(CentringOnBothInstruments, CntrFindsTrue2ThetaAndItsZero) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{{0.08F, -0.12F, 0.5F, 0.0F}}));
    const std::string out = output_of("CNTR");
    ASSERT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_CNTR) << console();
    const auto zero_at = out.find("   Zero: ");
    ASSERT_NE(zero_at, std::string::npos) << out;
    const float zero = std::stof(out.substr(zero_at + 9, 9));
    EXPECT_NEAR(zero, ZERO_2THETA, ZERO_2THETA_TOLERANCE) << out;
    output_of("y");
    const core::ReflectionList& list = core::REFLECTION_LIST;
    ASSERT_EQ(list.NREF, 1);
    const Setting want = reading(expected);
    EXPECT_NEAR(list.ANG[0](1), expected(1), TWO_SIDED_2THETA_TOLERANCE);  // corrected by the zero
    EXPECT_NEAR(list.ANG[0](2), want(2), OMEGA_TOLERANCE);
    EXPECT_NEAR(list.ANG[0](3), want(3), CHI_TOLERANCE);
    EXPECT_EQ(list.REF[0], core::KIND_CNTR);
    // the circles at true 2theta plus the zero, the shutter closed
    Setting now;
    control::RDALLMTR(now);
    EXPECT_NEAR(now(1), want(1), TWO_SIDED_2THETA_TOLERANCE);
    EXPECT_NEAR(now(2), want(2), OMEGA_TOLERANCE);
    const std::string w = wire();
    EXPECT_LT(w.rfind("> IO1;"), w.rfind("> IO0;"));
    // An answer starting with n adds nothing; a full list takes nothing.
    output_of("CNTR");
    output_of("no");
    EXPECT_EQ(list.NREF, 1);
    core::REFLECTION_LIST.NREF = core::MAX_REFLECTIONS;
    output_of("CNTR");
    EXPECT_EQ(output_of(""), " Maximum Number of List Items, Not Added.\n");
    EXPECT_EQ(list.NREF, core::MAX_REFLECTIONS);
}

// Omega/2theta and 2theta step scans centred on the reflection: the moves of each motor to the
// start (11 steps back) and of one step, in whole motor steps (0.2 degrees of 2theta are 80), and
// the maximum of the counts in the middle.
TEST_P(CentringOnBothInstruments, StepScansCentredOnTheReflectionPeakInTheMiddle) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}));
    using Lines = std::vector<std::string>;
    struct Moves {
        Lines to_start;
        Lines step;
    };
    struct Case {
        int type;
        Moves theta_axis;
        Moves omega_circle;
    };
    const Case cases[] = {
        {control::SCAN_OMEGA_2THETA,
         {{"1:-2.200S400;", "2:-1.100S400;"}, {"1:0.200S400;", "2:0.100S200;"}},
         {{"1:-2.200S400;"}, {"1:0.200S400;"}}},
        {control::SCAN_2THETA,
         {{"1:-2.200S400;"}, {"1:0.200S400;"}},
         {{"1:-2.200S400;", "2:1.100S400;"}, {"1:0.200S400;", "2:-0.100S200;"}}},
    };
    const Setting at = reading(expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        mark();
        constexpr int N = 21;
        const control::ScanResult scan = control::RUNSCAN(c.type, 0.2F, 0.5F, N);
        ASSERT_EQ(scan.status, 0) << errors();
        const Lines sent = commands_since_mark();
        const auto clr = std::find(sent.begin(), sent.end(), "CLR;");
        const auto start = std::find(clr, sent.end(), "START:;");
        const auto lin = std::find(start, sent.end(), "LIN10;");
        const auto cnt = std::find(lin, sent.end(), "CNT0.5;");
        ASSERT_NE(cnt, sent.end());
        const Moves& want = theta_axis ? c.theta_axis : c.omega_circle;
        EXPECT_EQ(Lines(clr + 1, start), want.to_start);
        EXPECT_EQ(Lines(lin + 1, cnt), want.step);
        EXPECT_NEAR(scan.x[N / 2], at(1), 0.5F / 400.0F);
        const int top = static_cast<int>(
            std::max_element(scan.counts.begin(), scan.counts.begin() + N) - scan.counts.begin());
        EXPECT_LE(std::abs(top - N / 2), 1) << top;
        EXPECT_GT(scan.counts[N / 2], 1000);  // of 1500 at the top
        // the centroid of the scan.counts (a background of 5 a second against thousands)
        double sum = 0.0, moment = 0.0;
        for (int i = 0; i < N; ++i) {
            sum += scan.counts[i];
            moment += scan.counts[i] * static_cast<double>(scan.x[i]);
        }
        EXPECT_NEAR(moment / sum, at(1), 0.05);
        // back where it started
        ASSERT_EQ(control::DRIVE(1, at(1), 0), 0);
        ASSERT_EQ(control::DRIVE(2, at(2), 0), 0);
    }
}

// The used reflections in eight settings each: the hidden zero offsets come back.
TEST_F(CentringSim, ZrefRecoversTheZeroOffsets) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}, {}, 30));
    core::ReflectionList& list = core::REFLECTION_LIST;
    list.NREF = 2;
    const core::Hkl hkl[2] = {{{1, 2, 3}}, {{2, -2, 3}}};
    for (std::size_t i = 0; i < 2; ++i) {
        list.HKL[i] = hkl[i];
        list.ANG[i] = setting_of(hkl[i]);
        list.USE[i] = 1;
    }
    core::LOG_SWITCHES.LOGSCANS = 0;
    for (const char* line : {"ZREF", "y", "", "", ""}) output_of(line);
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    const std::string out = console();
    const auto at = out.find("   AVERAGE ZEROES AND OFFSETS FROM  2 REFLECTIONS");
    ASSERT_NE(at, std::string::npos) << out;
    const auto angles = out.find("     Angles: ", at);
    ASSERT_NE(angles, std::string::npos);
    const float z2 = std::stof(out.substr(angles + 13, 9));
    const float zw = std::stof(out.substr(angles + 22, 9));
    const float zc = std::stof(out.substr(angles + 31, 9));
    // The zero of the theta axis, half the 2theta zero plus the omega zero, is the crystal's
    // angle, which the reflecting condition fixes. The 2theta zero comes from the one-sided
    // searches of the eight settings, which move 2theta only part of the way to the top: it
    // lies between none and the whole.
    EXPECT_NEAR(zw, ZERO_2THETA / 2.0F + ZERO_OMEGA, OMEGA_TOLERANCE) << out;
    EXPECT_GE(z2, -ZERO_2THETA_TOLERANCE) << out;
    EXPECT_LE(z2, ZERO_2THETA + ZERO_2THETA_TOLERANCE) << out;
    EXPECT_NEAR(zc, ZERO_CHI, CHI_ZERO_TOLERANCE) << out;
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.REF[i], core::KIND_EIGHT);
        EXPECT_EQ(list.USE[i], 1);
        EXPECT_GT(list.INTENSITY[i], 1000);
        const Setting want = setting_of(hkl[i]);
        EXPECT_NEAR(list.ANG[i](1), want(1), SEARCH_2THETA_TOLERANCE);
        EXPECT_NEAR(list.ANG[i](3), want(3), CHI_TOLERANCE);
    }
    EXPECT_EQ(core::LOG_SWITCHES.LOGSCANS, 0);  // restored
    // every final omega scan of the run went to the centring file
    std::ifstream centring(measure::centring_file_path());
    std::string text((std::istreambuf_iterator<char>(centring)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("REFLECTIONS CENTERED WITH TEST.MAT"), std::string::npos) << text;
    Setting now;
    control::RDALLMTR(now);
    EXPECT_EQ(now, Setting{});  // every circle driven to 0
}

// REF re-centres each used entry at both sides; an entry that cannot be found is marked.
TEST_F(CentringSim, RefRecentresTheListAndMarksWhatItCannotFind) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}, {}, 30));
    core::ReflectionList& list = core::REFLECTION_LIST;
    list.NREF = 3;
    const core::Hkl hkl[3] = {{{1, 2, 3}}, {{0, 0, 0}}, {{2, -2, 3}}};
    for (std::size_t i = 0; i < 3; ++i) {
        list.HKL[i] = hkl[i];
        list.USE[i] = 1;
        list.INTENSITY[i] = 99;
        list.REF[i] = core::KIND_CENT;
    }
    list.ANG[1] = Setting{{25.0F, 3.0F, 10.0F, 20.0F}};  // no reflection there
    for (const char* line : {"REF", "y", "", ""}) output_of(line);
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    EXPECT_NE(console().find(" Reflection No.  2 Not Found or too Weak."), std::string::npos);
    EXPECT_EQ(list.USE[1], 0);
    EXPECT_EQ(list.INTENSITY[1], 0);
    EXPECT_EQ(list.REF[1], core::KIND_TYPED);
    for (std::size_t i : {0U, 2U}) {
        SCOPED_TRACE(i);
        const Setting want = reading(setting_of(hkl[i]));
        EXPECT_EQ(list.REF[i], core::KIND_CNTR);
        EXPECT_NEAR(list.ANG[i](1), want(1) - ZERO_2THETA, TWO_SIDED_2THETA_TOLERANCE);
        EXPECT_NEAR(list.ANG[i](2), want(2), OMEGA_TOLERANCE + ZERO_2THETA / 2.0F);
        EXPECT_NEAR(list.ANG[i](3), want(3), CHI_TOLERANCE);
        EXPECT_GT(list.INTENSITY[i], 1000);
    }
}

// A reflection ZREF attempts and cannot centre is left unused with no intensity.
TEST_F(CentringSim, ZrefLeavesAFailedReflectionUnused) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}));
    core::ReflectionList& list = core::REFLECTION_LIST;
    list.NREF = 1;
    list.HKL[0] = core::Hkl{{0, 0, 0}};
    list.ANG[0] = Setting{{25.0F, 3.0F, 10.0F, 20.0F}};
    list.USE[0] = 1;
    list.INTENSITY[0] = 500;
    for (const char* line : {"ZREF", "y", "", "", ""}) output_of(line);
    EXPECT_NE(console().find(" Reflection Not Found"), std::string::npos) << console();
    EXPECT_EQ(list.USE[0], 0);
    EXPECT_EQ(list.INTENSITY[0], 0);
    EXPECT_EQ(console().find("Successes so far"), std::string::npos);
}

// ZREF ends with every circle at 0 only where the limits allow it: with chi limited to 10 to 170
// degrees nothing moves after the last reflection.
TEST_F(CentringSim, ZrefEndsWithoutADrivePastALimit) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}));
    core::LOLIM(3) = 10.0F;
    core::HILIM(3) = 170.0F;
    core::DEVICE_BLOCK.CHILIM = 1;
    core::ReflectionList& list = core::REFLECTION_LIST;
    list.NREF = 1;
    list.HKL[0] = core::Hkl{{0, 0, 0}};
    list.ANG[0] = Setting{{25.0F, 3.0F, 5.0F, 20.0F}};  // chi below its limit: not accessible
    list.USE[0] = 1;
    Setting before;
    control::RDALLMTR(before);
    for (const char* line : {"ZREF", "y", "y", "", "", ""}) output_of(line);
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    EXPECT_NE(console().find(" Reflection  1 not Accessible."), std::string::npos) << console();
    EXPECT_NE(console().find("Target angle OUT OF BOUNDS"), std::string::npos) << console();
    Setting after;
    control::RDALLMTR(after);
    EXPECT_EQ(after, before);
}

// PROF: the profile in the file, the circles back at the start, the shutter closed; a scan
// with an end beyond a software limit moves nothing.
TEST_F(CentringSim, ProfWritesItsFileAndReturns) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}));
    core::LOG_SWITCHES.LOGPROF = 1;
    Setting before;
    control::RDALLMTR(before);
    // the file goes to the working directory: the test's own
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir().path());
    for (const char* line : {"PROF", "5", "11", "0.1", "0.5"}) output_of(line);
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    const std::string file = dir().read(measure::PROFILE_FILE);
    EXPECT_EQ(file.substr(0, 23), " PEAK PROFILE IN 2THETA") << file;
    std::istringstream lines(file);
    std::string line;
    int points = 0;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        ++points;
        EXPECT_EQ(line.size(), 21U) << line;  // F10.4 less its first column, 2X, F10.2
    }
    EXPECT_EQ(points, 11);
    // back at the start, in whole motor steps
    Setting after;
    control::RDALLMTR(after);
    for (int j = 1; j <= 4; ++j) EXPECT_NEAR(after(j), before(j), 1.5F / 400.0F) << j;
    const std::string w = wire();
    EXPECT_LT(w.rfind("> IO1;"), w.rfind("> IO0;"));

    // From 2theta 80, 200 steps of 0.5 degrees end beyond 120 degrees: no scan, no move away.
    ASSERT_EQ(control::DRIVE(1, 80.0F, 0), 0);
    control::RDALLMTR(before);
    mark();
    for (const char* line : {"PROF", "5", "200", "0.5", "0.1"}) output_of(line);
    EXPECT_NE(console().find("the scan would leave the software limits"), std::string::npos);
    for (const std::string& c : commands_since_mark()) {
        EXPECT_NE(c, "LIN10;");
        EXPECT_EQ(c.find("1:-"), std::string::npos) << c;  // no relative pre-move
    }
    std::filesystem::current_path(here);
    control::RDALLMTR(after);
    EXPECT_EQ(after, before);
    EXPECT_LT(wire().rfind("> IO1;"), wire().rfind("> IO0;"));
}

TEST_F(CentringSim, RefusedCloseToTheDirectBeam) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}));
    ASSERT_EQ(control::DRIVE(1, 0.6F, 0), 0);
    mark();
    const std::string out = output_of("CENT");
    EXPECT_NE(out.find(measure::CENTRING_DIRECT_BEAM), std::string::npos) << out;
    EXPECT_NE(out.find(" Peak Not Centered."), std::string::npos);
    for (const std::string& c : commands_since_mark()) EXPECT_NE(c, "START:;");
    const std::string prof = output_of("PROF");
    // an empty line, the refusal, an empty line
    EXPECT_EQ(prof, "\n  PROFILING PROHIBITED CLOSE TO DIRECT BEAM\n\n");
}

// A rate that is the same everywhere keeps the maximum at the first point: the search walks
// towards it no more than its bound, and the centring fails with the shutter closed.
TEST_F(CentringSim, SearchWalkIsBounded) {
    ASSERT_TRUE(SimControlTest::start(
        {"--motors", "6", "--theta-axis", "--timing", "instant", "--positions", "20,10,30,40,2,2",
         "--rate", "200", "--hard-limits", "1:-120:120,2:-60:60,3:-180:180,4:-180:180"},
        difprof()));
    Setting before;
    control::RDALLMTR(before);
    mark();
    const std::string out = output_of("CENT");
    EXPECT_NE(
        out.find(
            " CENTERING FAILURE IN MTSTEP, MOTOR =  2, PEAK NOT FOUND WITHIN THE SEARCH RANGE"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(" Peak Not Centered."), std::string::npos);
    int scans = 0;
    for (const std::string& c : commands_since_mark()) scans += c.rfind("GSB", 0) == 0 ? 1 : 0;
    EXPECT_LE(scans, measure::MAX_EDGE_MOVES + 1);
    Setting after;
    control::RDALLMTR(after);
    EXPECT_LE(std::fabs(after(2) - before(2)),
              3.0F * 8.0F * measure::initial_omega_step(20.0F) + 0.6F);
    const std::string w = wire();
    EXPECT_LT(w.rfind("> IO1;"), w.rfind("> IO0;"));
}

// Near a software limit the walk stops at the limit: nothing is driven or scanned beyond it.
TEST_F(CentringSim, SearchNeverPassesALimit) {
    ASSERT_TRUE(SimControlTest::start(
        {"--motors", "6", "--theta-axis", "--timing", "instant", "--positions", "20,-48,30,40,2,2",
         "--rate", "200", "--hard-limits", "1:-120:120,2:-50:50,3:-180:180,4:-180:180"},
        difprof()));
    const std::string out = output_of("CENT");  // omega -58, its limit -60
    EXPECT_NE(out.find(" Peak Not Centered."), std::string::npos) << out;
    Setting after;
    control::RDALLMTR(after);
    EXPECT_GE(after(2), -60.0F);
}

// Point counts the final scans cannot hold fail the centring where they are used.
TEST_F(CentringSim, FinalScanStepsOutOfRangeFail) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}));
    core::CENTER_PARMS.NOM = 300;
    const std::string out = output_of("CENT");
    EXPECT_NE(out.find(" Number of steps of the final omega scan out of range:     300"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" Peak Not Centered."), std::string::npos);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
}

// A controller that dies during the centring: the command ends at once and the shutter was
// commanded closed after it was opened.
TEST_F(CentringSim, ShutterClosedWhenTheControllerDies) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}, {"--fault", "dead@40"}));
    mark();
    output_of("CENT");
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    // (the transcript read after the simulator has had the time of one reply to record it)
    const std::vector<std::string> sent = commands_since_mark();
    std::string last;
    for (const std::string& c : sent) {
        if (c == "IO1;" || c == "IO0;") last = c;
    }
    EXPECT_EQ(last, "IO0;");
}

// The PROF questions: values out of range asked again, the lower ends ending the dialogue, and
// the steps, step and time kept for the next PROF.
TEST_F(CentringSim, ProfDialogue) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}));
    struct Step {
        const char* line;
        const char* prompt;  // nullptr: the dialogue has ended
    };
    const Step steps[] = {
        {"PROF", "PROF: INPUT 1=TH/2TH, 2=OMEGA, 3=CHI, 4=PHI, 5=2THETA:"},
        {"6", "Invalid Value, ReType:"},
        {"-1", "Invalid Value, ReType:"},
        {"x", "Invalid Value, ReType:"},
        {"2", "ENTER NUMBER OF STEPS:"},
        {"4", "Invalid Value, ReType:"},
        {"201", "Invalid Value, ReType:"},
        {"5", "ENTER STEP SIZE (DEGREES):"},
        {"0.51", "Invalid Value, ReType:"},
        {"0.5", "ENTER COUNT TIME PER STEP:"},
        {"99.5", "Invalid Value, ReType:"},
        {"0.0005", nullptr},  // ends without a scan
        {"PROF", "PROF: INPUT 1=TH/2TH, 2=OMEGA, 3=CHI, 4=PHI, 5=2THETA:"},
        {"", nullptr},  // an empty scan type is 0
        {"PROF", "PROF: INPUT 1=TH/2TH, 2=OMEGA, 3=CHI, 4=PHI, 5=2THETA:"},
        {"2", "ENTER NUMBER OF STEPS:"},
        {"", "ENTER STEP SIZE (DEGREES):"},  // 5 kept
        {"0.00005", nullptr},
        {"PROF", "PROF: INPUT 1=TH/2TH, 2=OMEGA, 3=CHI, 4=PHI, 5=2THETA:"},
        {"2", "ENTER NUMBER OF STEPS:"},
        {"/", "ENTER STEP SIZE (DEGREES):"},  // nothing typed: 5 kept
        {"/", "ENTER COUNT TIME PER STEP:"},  // 0.5 kept
        {"0.0005", nullptr},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.line);
        output_of(st.line);
        if (st.prompt == nullptr) {
            EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
        } else {
            EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_PROF);
            EXPECT_EQ(backend().prompt(), st.prompt);
        }
    }
    EXPECT_EQ(wire().find("LIN10;"), std::string::npos);  // no scan ran
}

// With the parabola the final omega search stands at the vertex: the width shows as 0, no
// profile is fitted (LASTOM stays), and omega is as good as with the profile.
TEST_F(CentringSim, CentWithTheParabola) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{{0.08F, -0.12F, 0.5F, 0.0F}}));
    core::CENTER_PARMS.PARABOLA = true;
    measure::LASTOM = 123.0F;
    const std::string out = output_of("CENT");
    ASSERT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_CNTR) << console();
    // (eta is the one held from the last profile fit of the run)
    EXPECT_NE(out.find("                    Width:  0.000 Eta: "), std::string::npos) << out;
    EXPECT_EQ(measure::LASTOM, 123.0F);
    output_of("y");
    const Setting want = reading(expected);
    EXPECT_NEAR(crystal_angle(core::REFLECTION_LIST.ANG[0]), crystal_angle(want), OMEGA_TOLERANCE);
    EXPECT_NEAR(core::REFLECTION_LIST.ANG[0](3), want(3), CHI_TOLERANCE);
}

// Without slit motors the chi scans take their width from the coefficient alone (a slit of 1):
// no slit position of 0 makes them empty.
TEST_F(CentringSim, CentWithoutSlitMotors) {
    crystal::CRYSTAL_BLOCK.UB = testing_support::crystal_orientation();
    dir().write("xtal.txt", testing_support::crystal_model_text());
    use_instrument(testing_support::CRYSTAL_WAVELENGTH, {-120.0F, -60.0F, -180.0F, -180.0F},
                   {120.0F, 60.0F, 180.0F, 180.0F});
    expected = setting_of({{1, 2, 3}});
    std::string config = difprof();
    const std::string with_slits = "CONFIG    1    1    1    1    1    0    1    1";
    const auto at = config.find(with_slits);
    ASSERT_NE(at, std::string::npos);
    config.replace(at, with_slits.size(), "CONFIG    1    1    1    1    1    0    1    0");
    Setting from = reading(expected);
    from(3) += 0.5F;
    std::string positions = testing_support::controller_positions(from);
    positions.resize(positions.rfind(",2,2"));  // four motors
    ASSERT_TRUE(SimControlTest::start(
        {"--motors", "4", "--theta-axis", "--timing", "instant", "--positions", positions,
         "--crystal", dir().path().string() + "/xtal.txt", "--seed", "7", "--hard-limits",
         "1:-120:120,2:-60:60,3:-180:180,4:-180:180"},
        config));
    crystal::CRYSTAL_BLOCK.UB = testing_support::crystal_orientation();
    output_of("CENT");
    ASSERT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_CNTR) << console();
    output_of("y");
    const Setting want = reading(expected);
    EXPECT_NEAR(crystal_angle(core::REFLECTION_LIST.ANG[0]), crystal_angle(want), OMEGA_TOLERANCE);
    EXPECT_NEAR(core::REFLECTION_LIST.ANG[0](3), want(3), CHI_TOLERANCE);
}

// Without goniometer constants ZREF says the crystal offsets cannot be computed, and still gives
// the true angles and zeroes and stores the reflection.
TEST_F(CentringSim, ZrefWithoutGoniometerConstants) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}, {}, 30));
    core::GONCON = {0.0F, 0.0F};
    core::ReflectionList& list = core::REFLECTION_LIST;
    list.NREF = 1;
    list.HKL[0] = core::Hkl{{1, 2, 3}};
    list.USE[0] = 1;
    const auto before = console().size();
    for (const char* line : {"ZREF", "y", "", "", ""}) output_of(line);
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    const std::string out = console().substr(before);
    EXPECT_NE(out.find("  CALC_OFFSETS SAYS CRYSTAL OFFSETS CANNOT BE COMPUTED"), std::string::npos)
        << out;
    EXPECT_EQ(out.find(" CRYSTAL OFFSETS: "), std::string::npos);
    EXPECT_NE(out.find("          ZEROES: "), std::string::npos);
    for (const char* bad : {"Inf", "NaN", "***"})
        EXPECT_EQ(out.find(bad), std::string::npos) << bad;
    EXPECT_EQ(list.REF[0], core::KIND_EIGHT);
}

// With the alpha1/alpha2 doublet the final omega scan is centred between the two peaks: omega
// is first raised by half the separation in theta at positive 2theta, lowered at negative.
TEST_F(CentringSim, OmegaScanCentredBetweenTheDoublet) {
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{}));
    core::WAVEL = {2, 0.7093F, 0.71359F, 0.5F};
    core::LOG_SWITCHES.LOGSCANS = 1;
    const Setting at = reading(expected);
    for (const float sign : {1.0F, -1.0F}) {
        SCOPED_TRACE(sign);
        ASSERT_EQ(control::DRIVE(1, sign * at(1), 0), 0);
        ASSERT_EQ(control::DRIVE(2, at(2), 0), 0);
        Setting before;
        control::RDALLMTR(before);
        const std::filesystem::path file = measure::centring_file_path();
        std::filesystem::remove(file);
        measure::reset_centring_file();
        const measure::OmegaScanResult r = measure::OMSTEP(0.2F, 0.03F, 21);
        ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
        ASSERT_EQ(r.ifnd, 0) << console();
        const double theta1 = before(1) / 2.0;
        const double theta2 =
            std::asin(0.71359 / 0.7093 * std::sin(theta1 / 57.295776)) * 57.295776;
        const double centre = before(2) + (theta2 - theta1) / 2.0;
        // the scan's centre, as the centring file records it (omega in columns 40-49)
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line) && line.rfind("R ", 0) != 0) {
        }
        ASSERT_GT(line.size(), 49U) << line;
        EXPECT_NEAR(std::stod(line.substr(39, 10)), centre, 0.5 / 400.0 + 1.0E-4) << line;
    }
}

// ZREF and REF on the sample instrument (chi limits -180 to 180) with a reflection 0.93 degree
// from chi 0: its settings at chi + 180 stand 0.93 degree within the limit, and the chi scans
// there, some degrees wide, would pass it. The scans are refused, the reflection is counted as
// not found with that reason, and nothing is driven past a limit.
constexpr core::Hkl NEAR_CHI_ZERO{{0, 3, -1}};

class CentringNearChiZero : public CentringSim {
  protected:
    // The sample instrument, standing at the reflection; false when it could not be started.
    bool start_sample() {
        theta_axis = false;
        if (!start_near(NEAR_CHI_ZERO, Setting{}, {}, 30)) return false;
        EXPECT_NEAR(expected(3), -0.93F, 0.01F);
        EXPECT_EQ(core::LOLIM(3), -180.0F);
        EXPECT_EQ(core::HILIM(3), 180.0F);
        core::ReflectionList& list = core::REFLECTION_LIST;
        list.NREF = 1;
        list.HKL[0] = NEAR_CHI_ZERO;
        list.ANG[0] = expected;
        list.USE[0] = 1;
        list.INTENSITY[0] = 500;
        list.REF[0] = core::KIND_CENT;
        return true;
    }
    // Every chi position the controller reported stayed within the limits.
    void expect_within_limits() {
        const std::string w = wire();
        EXPECT_EQ(w.find("HARD LIMIT"), std::string::npos) << w;
        Setting now;
        control::RDALLMTR(now);
        EXPECT_GE(now(3), -180.0F);
        EXPECT_LE(now(3), 180.0F);
    }
};

TEST_F(CentringNearChiZero, ZrefSaysTheScansPassTheLimits) {
    ASSERT_TRUE(start_sample());
    for (const char* line : {"ZREF", "y", "", "", ""}) output_of(line);
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    const std::string out = console();
    EXPECT_NE(out.find(" Reflection OUT-OF-BOUNDS: its scans pass the limits"), std::string::npos)
        << out;
    EXPECT_EQ(out.find(" Reflection Not Found"), std::string::npos) << out;
    EXPECT_EQ(out.find("Successes so far"), std::string::npos) << out;
    const core::ReflectionList& list = core::REFLECTION_LIST;
    EXPECT_EQ(list.USE[0], 0);
    EXPECT_EQ(list.INTENSITY[0], 0);
    expect_within_limits();
}

// REF at the list angles of the setting at chi + 180 (2theta kept, omega turned): the centring's
// searches there pass the chi limit.
TEST_F(CentringNearChiZero, RefSaysTheScansPassTheLimits) {
    ASSERT_TRUE(start_sample());
    const Setting turned = measure::equivalent_setting(expected, 4);
    ASSERT_NEAR(turned(3), 179.07F, 0.01F);
    core::REFLECTION_LIST.ANG[0] = turned;
    for (const char* line : {"REF", "y", "", "A"}) output_of(line);
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    const std::string out = console();
    EXPECT_NE(out.find(" Reflection No.  1 not Accessible: its scans pass the limits."),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Not Found or too Weak"), std::string::npos) << out;
    const core::ReflectionList& list = core::REFLECTION_LIST;
    EXPECT_EQ(list.USE[0], 0);
    EXPECT_EQ(list.INTENSITY[0], 0);
    EXPECT_EQ(list.REF[0], core::KIND_TYPED);
    expect_within_limits();
}

// CENT with scripted count arrays over its final scans: the simulator gives a run of 19 points
// (the final chi scan, NCHI) or of 21 (the final omega scan, NOM) the counts of the script, and
// the crystal's counts to every other scan, so the searches find the peak as usual.
constexpr int FINAL_CHI_POINTS = 19;
constexpr int FINAL_OMEGA_POINTS = 21;
// The final omega scan's step in the test: FOM_A / NOM with FOM_B 0, whole motor steps.
constexpr float FINAL_OMEGA_STEP = 0.04F;

struct FinalScanScript {
    const char* name;
    std::vector<int> counts;   // of the final chi scan (19) or the final omega scan (`points`)
    bool centred;              // a peak: its width and eta; else the centring fails
    const char* failure = "";  // the line of the failed fit before the centring's failure
    float fwhm = 0.0F;         // the width and eta of a centred peak
    float eta = 0.0F;
    int points = FINAL_OMEGA_POINTS;  // the final omega scan: NOM, its step and the position of
    float step = FINAL_OMEGA_STEP;    // a centred peak above the scan's centre, degrees
    float x0 = 0.01F;
};

std::vector<int> ramp(int n) {
    std::vector<int> c;
    for (int i = 0; i < n; ++i) c.push_back(100 + 40 * i);
    return c;
}

// Flat counts of about 60 with a fixed pattern of counting noise.
std::vector<int> flat_noise(int n) {
    std::vector<int> c;
    for (int i = 0; i < n; ++i) c.push_back(55 + (i * 7) % 11);
    return c;
}

std::vector<int> spike(int n) {
    std::vector<int> c(static_cast<std::size_t>(n), 40);
    c[static_cast<std::size_t>(n / 2 + 3)] = 900;
    return c;
}

// A pseudo-Voigt peak of FWHM h and mixing eta, x0 degrees above the centre of a final omega
// scan of n points of `step`, on a background of 20 counts, counts rounded.
std::vector<int> omega_peak(float h, float eta, float x0 = 0.01F, int n = FINAL_OMEGA_POINTS,
                            float step = FINAL_OMEGA_STEP) {
    std::vector<int> c;
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i - n / 2) * step;
        float dx0 = 0.0F, dh = 0.0F, deta = 0.0F;
        c.push_back(static_cast<int>(
            std::lround(20.0F + 300.0F * measure::PSVOIGT(x, x0, eta, h, dx0, dh, deta))));
    }
    return c;
}

std::string counts_option(const std::vector<int>& counts) {
    std::string s;
    for (const int c : counts) {
        if (!s.empty()) s += ',';
        s += std::to_string(c);
    }
    return s;
}

class CentWithScriptedFinalScans : public CentringSim,
                                   public testing::WithParamInterface<FinalScanScript> {};

// The ramp's Gaussian and the profile of a peak 0.15 degree beyond the omega scan's end converge
// with their centres beyond the scans; the chi spike's Gaussian is singular; the profile fits of
// the flat noise and of the omega spike do not converge (no line of their own, as the profile
// fit has none).
const FinalScanScript FINAL_SCAN_SCRIPTS[] = {
    {"RampOverChi", ramp(FINAL_CHI_POINTS), false, " No peak in the final chi scan"},
    {"SpikeOverChi", spike(FINAL_CHI_POINTS), false, " Singularity in PKLSQ_ONE"},
    {"FlatNoiseOverOmega", flat_noise(FINAL_OMEGA_POINTS), false},
    {"SpikeOverOmega", spike(FINAL_OMEGA_POINTS), false},
    {"PeakBeyondOmega", omega_peak(0.30F, 0.0F, 0.55F), false, " No peak in the final omega scan"},
    {"UniformOverChi",
     {96, 190, 49, 280, 364, 32, 288, 30, 316, 105, 254, 348, 272, 218, 397, 160, 238, 299, 472},
     false,
     " No peak in the final chi scan"},
    {"UniformOverOmega",
     {232, 185, 153, 127, 406, 92,  357, 399, 124, 41, 294,
      153, 268, 253, 448, 175, 373, 229, 147, 311, 37},
     false,
     " No peak in the final omega scan"},
    {"CleanGaussian", omega_peak(0.30F, 0.0F), true, "", 0.30F, 0.0F},
    {"CleanPseudoVoigt", omega_peak(0.30F, 0.5F), true, "", 0.30F, 0.5F},
};

using testing_support::PrintTo;

INSTANTIATE_TEST_SUITE_P(Scripts, CentWithScriptedFinalScans, testing::ValuesIn(FINAL_SCAN_SCRIPTS),
                         testing_support::CaseName{});

TEST_P(CentWithScriptedFinalScans, FailsOnNoPeakAndGivesTheWidthOfAPeak) {
    const FinalScanScript& script = GetParam();
    ASSERT_TRUE(start_near({{1, 2, 3}}, Setting{{0.08F, -0.12F, 0.5F, 0.0F}},
                           {"--counts", counts_option(script.counts)}));
    core::CenterParms& cp = core::CENTER_PARMS;
    ASSERT_EQ(cp.NCHI, FINAL_CHI_POINTS);
    ASSERT_EQ(cp.NOM, FINAL_OMEGA_POINTS);
    cp.NOM = script.points;
    cp.FOM_A = script.step * static_cast<float>(script.points);
    cp.FOM_B = 0.0F;
    const std::string out = output_of("CENT");
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    const Setting want = reading(expected);
    Setting now;
    control::RDALLMTR(now);
    if (script.centred) {
        ASSERT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_CNTR) << out;
        const auto at = out.find("Width: ");
        ASSERT_NE(at, std::string::npos) << out;
        const float fwhm = std::stof(out.substr(at + 7, 6));
        const float eta = std::stof(out.substr(at + 18, 6));
        EXPECT_NEAR(fwhm, script.fwhm, 0.005F) << out;
        EXPECT_NEAR(eta, script.eta, 0.05F) << out;
        EXPECT_GE(eta, 0.0F);
        EXPECT_LE(eta, 1.0F);
        // omega at the scripted peak, x0 above the centre of the final omega scan, which the
        // search put within 0.04 degree of the crystal's peak
        EXPECT_NEAR(crystal_angle(now), crystal_angle(want) + script.x0,
                    FINAL_OMEGA_STEP + OMEGA_TOLERANCE)
            << out;
        return;
    }
    // the failure: its lines in order, the positions reported, the shutter closed, nothing
    // offered for the list
    std::vector<std::string> lines = {
        "Failure in Center: Minicenter flagged ifnd=1", "MOTOR POSITIONS AFTER FAILURE OF CENTER:",
        F(now(1), 10, 4) + F(now(2), 10, 4) + F(now(3), 10, 4) + F(now(4), 10, 4),
        " Peak Not Centered."};
    if (*script.failure != '\0') lines.insert(lines.begin(), script.failure);
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = out.find("\n" + line + "\n", at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << out;
    }
    EXPECT_NE(core::COMMAND_STATE.INPUT_STATE, core::PENDING_CNTR);
    EXPECT_EQ(out.find("Calculated indices"), std::string::npos) << out;
    EXPECT_EQ(out.find("Width:"), std::string::npos) << out;
    EXPECT_EQ(testing_support::last_shutter_command(commands_since_mark()), "IO0;");
    EXPECT_EQ(core::REFLECTION_LIST.NREF, 0);
    // nothing driven beyond the final scans: chi within the half width of the chi scan (its
    // centre from the search, within a tenth of a degree of the peak), omega within the omega
    // scan's
    const float chi_half_span = 1.25F * measure::chi_width(want(1), 2.0F) / 2.0F;
    EXPECT_NEAR(now(3), want(3), chi_half_span + CHI_TOLERANCE) << out;
    EXPECT_NEAR(now(2), want(2),
                script.step * static_cast<float>(script.points / 2) + OMEGA_TOLERANCE)
        << out;
    EXPECT_NEAR(now(1), want(1), SEARCH_2THETA_TOLERANCE) << out;
}

// Real peaks in the final omega scan, from sharp ones little more than a step wide to ordinary
// ones, over 21 points and over 11, one of them near the scan's end with both half-maximum
// points within it: each is centred, with its width.
FinalScanScript real_peak(const char* name, float h, float eta, int n, float step,
                          float x0 = 0.01F) {
    return {name, omega_peak(h, eta, x0, n, step), true, "", h, eta, n, step, x0};
}

const FinalScanScript REAL_PEAKS[] = {
    real_peak("Fwhm004Of21", 0.04F, 0.3F, 21, 0.03F),
    real_peak("Fwhm005Of21", 0.05F, 0.0F, 21, 0.03F),
    real_peak("Fwhm006Of21", 0.06F, 0.5F, 21, 0.03F),
    real_peak("Fwhm010Of21", 0.10F, 0.3F, 21, 0.03F),
    real_peak("Fwhm030Of21", 0.30F, 0.3F, 21, 0.03F),
    real_peak("Fwhm010NearTheEndOf21", 0.10F, 0.3F, 21, 0.03F, 0.22F),
    real_peak("Fwhm004Of11", 0.04F, 0.3F, 11, 0.03F),
    real_peak("Fwhm008Of11", 0.08F, 0.3F, 11, 0.055F),
    real_peak("Fwhm010Of11", 0.10F, 0.0F, 11, 0.055F),
    real_peak("Fwhm030Of11", 0.30F, 0.3F, 11, 0.055F),
};

INSTANTIATE_TEST_SUITE_P(RealPeaks, CentWithScriptedFinalScans, testing::ValuesIn(REAL_PEAKS),
                         [](const testing::TestParamInfo<FinalScanScript>& p) {
                             return std::string(p.param.name);
                         });

// Flanks of peaks beyond the final omega scan's end: the counts rising to its last point, which
// a fit takes for a peak at the scan's edge, or Gaussians of FWHM 0.25 whose centre lies 0.1 to
// 0.5 degree beyond the last point. None is centred.
std::vector<int> rising_flank() {
    std::vector<int> c(10, 0);
    for (const int v : {1, 2, 4, 2, 3, 5, 13, 11, 28, 29, 46}) c.push_back(v);
    return c;
}

FinalScanScript gaussian_flank(const char* name, float beyond, int n = FINAL_OMEGA_POINTS) {
    const float last = static_cast<float>(n / 2) * FINAL_OMEGA_STEP;
    return {name, omega_peak(0.25F, 0.0F, last + beyond, n), false, "", 0.0F, 0.0F, n};
}

const FinalScanScript FLANKS[] = {
    {"RisingToTheLastPoint", rising_flank(), false, " No peak in the final omega scan"},
    gaussian_flank("GaussianCentred01Beyond", 0.1F),
    gaussian_flank("GaussianCentred02Beyond", 0.2F),
    gaussian_flank("GaussianCentred03Beyond", 0.3F),
    gaussian_flank("GaussianCentred04Beyond", 0.4F),
    gaussian_flank("GaussianCentred05Beyond", 0.5F),
    gaussian_flank("GaussianCentred01BeyondOf11", 0.1F, 11),
    gaussian_flank("GaussianCentred03BeyondOf11", 0.3F, 11),
};

INSTANTIATE_TEST_SUITE_P(Flanks, CentWithScriptedFinalScans, testing::ValuesIn(FLANKS),
                         [](const testing::TestParamInfo<FinalScanScript>& p) {
                             return std::string(p.param.name);
                         });

// The final omega scan of the crystal itself, at its reflecting setting, for crystals whose
// rocking width is sharp or ordinary (the simulator's counting noise on the peak): the scan of
// 21 or 11 points fits each with its width and centre.
struct RockingCase {
    const char* name;
    float fwhm;  // the crystal's rocking width, degrees
    int points;
    float step;
};

class FinalOmegaScanOfTheCrystal : public CentringSim,
                                   public testing::WithParamInterface<RockingCase> {};

TEST_P(FinalOmegaScanOfTheCrystal, FitsTheRockingWidth) {
    const RockingCase& c = GetParam();
    std::string text = testing_support::crystal_model_text();
    const std::string ordinary = "fwhm 0.25 ";
    const auto at = text.find(ordinary);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, ordinary.size(), "fwhm " + std::to_string(c.fwhm) + " ");
    dir().write("rocking.txt", text);
    // (the later --crystal stands)
    ASSERT_TRUE(
        start_near({{1, 2, 3}}, Setting{}, {"--crystal", dir().path().string() + "/rocking.txt"}));
    const Setting want = reading(expected);
    const measure::OmegaScanResult r = measure::OMSTEP(0.5F, c.step, c.points);
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    ASSERT_EQ(r.ifnd, 0) << console();
    EXPECT_NEAR(r.fwhm, c.fwhm, 0.15F * c.fwhm) << console();
    EXPECT_NEAR(r.ompos, want(2), OMEGA_TOLERANCE);
    EXPECT_EQ(measure::LASTOM, r.ompos);
}

const RockingCase ROCKING_CASES[] = {
    {"Fwhm004Of21", 0.04F, 21, 0.03F},  {"Fwhm005Of21", 0.05F, 21, 0.03F},
    {"Fwhm006Of21", 0.06F, 21, 0.03F},  {"Fwhm010Of21", 0.10F, 21, 0.03F},
    {"Fwhm030Of21", 0.30F, 21, 0.03F},  {"Fwhm004Of11", 0.04F, 11, 0.03F},
    {"Fwhm008Of11", 0.08F, 11, 0.055F}, {"Fwhm010Of11", 0.10F, 11, 0.055F},
    {"Fwhm030Of11", 0.30F, 11, 0.055F},
};

INSTANTIATE_TEST_SUITE_P(Widths, FinalOmegaScanOfTheCrystal, testing::ValuesIn(ROCKING_CASES),
                         [](const testing::TestParamInfo<RockingCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
