// The simulator's crystal model against the program's own geometry: the peaks lie where CALC
// puts the reflections. The two share no code, so each checks the other.
#include "sim/crystal_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/device_block.h"
#include "core/instrument.h"
#include "core/motor_params.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "sim/controller.h"
#include "support/shell_fixture.h"

namespace {

using core::Hkl;
using core::Setting;
using Angles = std::array<double, 4>;

// An orientation matrix of no symmetry, by rows.
constexpr double UB_ROWS[3][3] = {
    {0.0812, -0.0213, 0.0305}, {0.0354, 0.0921, -0.0118}, {-0.0262, 0.0194, 0.0853}};
constexpr double WAVE = 0.71073;

const char* const MODEL_TEXT =
    "# a test crystal\n"
    "ub 0.0812 -0.0213 0.0305  0.0354 0.0921 -0.0118  -0.0262 0.0194 0.0853\n"
    "wavelength 0.71073\n"
    "fwhm 0.1 0.3 0.2   # omega, chi, 2theta\n"
    "height 2000\n"
    "background 10\n";

sim::CrystalModel test_model() {
    sim::CrystalModel m;
    std::string error;
    EXPECT_TRUE(sim::parse_crystal_model(MODEL_TEXT, m, error)) << error;
    return m;
}

Angles to_angles(const Setting& s) {
    return {s(1), s(2), s(3), s(4)};
}

// The position along circle `circle` (0 to 3) within +-0.3 degrees of `a` where the model's
// rate is largest, in steps of 0.0005 degrees.
double peak_along(const sim::CrystalModel& m, Angles a, int circle) {
    const double centre = a[circle];
    double best = centre, best_rate = -1.0;
    for (int i = -600; i <= 600; ++i) {
        a[circle] = centre + i * 0.0005;
        const double r = sim::count_rate(m, a);
        if (r > best_rate) {
            best_rate = r;
            best = a[circle];
        }
    }
    return best;
}

// The program's geometry: this orientation matrix and wavelength, wide limits, no device.
class SimCrystal : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        core::WAVEL.WAVE = static_cast<float>(WAVE);
        core::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
        for (int m = 1; m <= 4; ++m) {
            core::LOLIM(m) = -400.0F;
            core::HILIM(m) = 400.0F;
        }
        core::DEVICE_BLOCK.PSIMAX = 90.0F;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                crystal::CRYSTAL_BLOCK.UB(i + 1, j + 1) = static_cast<float>(UB_ROWS[i][j]);
            }
        }
    }

    // CALC's setting of h in the present geometry mode.
    static Setting calc(const Hkl& h) {
        Setting a;
        EXPECT_EQ(crystal::CALCA(crystal::CALPHI(h), a), 0);
        return a;
    }

    // The model's peak lies at the setting on every circle, with the full height there.
    static void expect_peak_at(const sim::CrystalModel& m, const Angles& a) {
        EXPECT_NEAR(sim::count_rate(m, a), m.background + m.height, 0.002 * m.height);
        for (int circle = 0; circle < 4; ++circle) {
            SCOPED_TRACE("circle " + std::to_string(circle + 1));
            EXPECT_NEAR(peak_along(m, a, circle), a[circle], 0.002);
        }
    }

    const std::vector<Hkl> reflections = {Hkl{{1, 0, 0}}, Hkl{{0, 2, 1}}, Hkl{{2, -1, 3}},
                                          Hkl{{-1, 1, 2}}, Hkl{{3, 1, -1}}};
};

TEST_F(SimCrystal, PeaksLieAtTheBisectingSettingsOfCalc) {
    const sim::CrystalModel m = test_model();
    for (const Hkl& h : reflections) {
        SCOPED_TRACE(::testing::Message() << h(1) << " " << h(2) << " " << h(3));
        const Setting a = calc(h);
        EXPECT_EQ(a(2), 0.0F);
        expect_peak_at(m, to_angles(a));
    }
}

TEST_F(SimCrystal, PeaksLieAtTheFixedPhiSettingsOfCalc) {
    core::DEVICE_BLOCK.GEOMODE = 1;
    const sim::CrystalModel m = test_model();
    for (const Hkl& h : reflections) {
        SCOPED_TRACE(::testing::Message() << h(1) << " " << h(2) << " " << h(3));
        const Setting a = calc(h);
        EXPECT_EQ(a(4), 0.0F);
        expect_peak_at(m, to_angles(a));
    }
}

TEST_F(SimCrystal, PeaksLieAtSettingsTurnedAboutTheScatteringVector) {
    const sim::CrystalModel m = test_model();
    for (const float psi : {-60.0F, 25.0F, 70.0F}) {
        for (const Hkl& h : reflections) {
            SCOPED_TRACE(::testing::Message()
                         << "psi " << psi << " hkl " << h(1) << " " << h(2) << " " << h(3));
            Setting a = calc(h);
            (void)crystal::PSIANG(crystal::PSIMAT(a), psi, a);
            EXPECT_GT(std::fabs(a(2)), 0.01F);
            expect_peak_at(m, to_angles(a));
        }
    }
}

TEST_F(SimCrystal, PeaksFollowTheCircleSenses) {
    core::SENSE = {1.0F, -1.0F, -1.0F, 1.0F};
    sim::CrystalModel m = test_model();
    m.senses = {1, -1, -1, 1};
    for (const Hkl& h : reflections) {
        SCOPED_TRACE(::testing::Message() << h(1) << " " << h(2) << " " << h(3));
        Setting a = calc(h);
        (void)crystal::PSIANG(crystal::PSIMAT(a), 40.0F, a);
        expect_peak_at(m, to_angles(a));
    }
}

TEST_F(SimCrystal, DiffractingVectorIsTheProgramsScatteringVector) {
    sim::CrystalModel m = test_model();
    for (const std::array<float, 4>& senses :
         {std::array<float, 4>{1, 1, 1, 1}, std::array<float, 4>{1, -1, 1, -1}}) {
        core::SENSE = senses;
        m.senses = {senses[0], senses[1], senses[2], senses[3]};
        for (const Setting& s :
             {Setting{{23.5F, 4.0F, -31.0F, 117.0F}}, Setting{{-41.0F, -12.5F, 160.0F, -75.0F}}}) {
            Setting copy = s;
            const core::Vec3 x = crystal::CALCH(copy);
            const sim::Vec v = sim::diffracting_vector(m, to_angles(s));
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], x(i + 1), 2e-6);
        }
    }
}

TEST_F(SimCrystal, EquivalentSettingsOfBothSignsOfTwoThetaDiffract) {
    const sim::CrystalModel m = test_model();
    const Angles a = to_angles(calc(Hkl{{2, -1, 3}}));
    // Both signs of 2theta and omega, chi and phi turned: all eight settings of a reflection.
    const std::vector<Angles> eight = {{a[0], a[1], a[2], a[3]},
                                       {-a[0], a[1], a[2], a[3]},
                                       {-a[0], -a[1], a[2] + 180, a[3]},
                                       {a[0], -a[1], a[2] + 180, a[3]},
                                       {a[0], -a[1], 180 - a[2], a[3] + 180},
                                       {-a[0], -a[1], 180 - a[2], a[3] + 180},
                                       {-a[0], a[1], -a[2], a[3] + 180},
                                       {a[0], a[1], -a[2], a[3] + 180}};
    for (std::size_t k = 0; k < eight.size(); ++k) {
        SCOPED_TRACE("setting " + std::to_string(k + 1));
        EXPECT_NEAR(sim::count_rate(m, eight[k]), m.background + m.height, 0.002 * m.height);
    }
}

TEST_F(SimCrystal, PeakWidthsAreTheRockingAndDetectorWidths) {
    const sim::CrystalModel m = test_model();
    const Angles a = to_angles(calc(Hkl{{0, 2, 1}}));
    const double wo = m.fwhm_omega, wt = m.fwhm_2theta;
    // The chi width: the detector's height over 2 sin(theta).
    const double wc = m.fwhm_chi / (2.0 * std::sin(a[0] / 2.0 * std::numbers::pi / 180.0));
    struct Case {
        const char* name;
        Angles offset;
        double fraction;
    };
    for (const Case& c : {
             Case{"omega", {0, wo / 2, 0, 0}, 0.5},
             Case{"omega, other side", {0, -wo / 2, 0, 0}, 0.5},
             Case{"chi", {0, 0, wc / 2, 0}, 0.5},
             // 2theta with omega from the bisecting position kept: the detector alone.
             Case{"2theta", {wt / 2, 0, 0, 0}, 0.5},
             Case{"2theta, other side", {-wt / 2, 0, 0, 0}, 0.5},
             Case{"omega and 2theta", {wt / 2, wo / 2, 0, 0}, 0.25},
             Case{"far in omega", {0, 2.0, 0, 0}, 0.0},
         }) {
        SCOPED_TRACE(c.name);
        Angles b = a;
        for (int i = 0; i < 4; ++i) b[i] += c.offset[i];
        EXPECT_NEAR(sim::count_rate(m, b), m.background + c.fraction * m.height, 0.002 * m.height);
    }
}

TEST_F(SimCrystal, AlphaTwoPeaksWhereTheProfileFitExpectsThem) {
    sim::CrystalModel m = test_model();
    m.wavelength2 = 0.71359;
    m.ratio2 = 0.5;
    m.fwhm_omega = 0.03;
    m.fwhm_2theta = 2.0;  // a wide detector, open to both components
    const Setting s = calc(Hkl{{8, 4, -3}});
    // The alpha2 peak lies at omega + asin(R sin(theta)) - theta, R = lambda2 / lambda1, on
    // either side of the beam with the sign of 2theta.
    const double theta = s(1) / 2.0;
    const double shift =
        std::asin(m.wavelength2 / m.wavelength * std::sin(theta * std::numbers::pi / 180)) * 180 /
            std::numbers::pi -
        theta;
    ASSERT_GT(shift, 0.07);
    for (const double side : {1.0, -1.0}) {
        SCOPED_TRACE(side);
        Angles a = to_angles(s);
        a[0] *= side;
        // Omega scanned from 0.03 after the alpha1 peak past the alpha2 peak.
        Angles b = a;
        double best = 0.0, best_rate = 0.0;
        for (int i = 0; i <= 2000; ++i) {
            b[1] = a[1] + side * (0.03 + i * shift / 1000);
            const double r = sim::count_rate(m, b);
            if (r > best_rate && i > 0) {
                best_rate = r;
                best = b[1];
            }
        }
        EXPECT_NEAR(best, a[1] + side * shift, 0.003);
        EXPECT_NEAR(sim::count_rate(m, a), m.background + m.height, 0.05 * m.height);
    }
}

TEST_F(SimCrystal, GivenReflectionsHaveTheirOwnHeights) {
    sim::CrystalModel m = test_model();
    m.heights[{0, 2, 1}] = 300.0;
    m.heights[{1, 0, 0}] = 0.0;
    EXPECT_NEAR(sim::count_rate(m, to_angles(calc(Hkl{{0, 2, 1}}))), 310.0, 1.0);
    EXPECT_NEAR(sim::count_rate(m, to_angles(calc(Hkl{{0, -2, -1}}))), 310.0, 1.0);
    EXPECT_NEAR(sim::count_rate(m, to_angles(calc(Hkl{{1, 0, 0}}))), 10.0, 1.0);
    EXPECT_NEAR(sim::count_rate(m, to_angles(calc(Hkl{{2, -1, 3}}))), 2010.0, 4.0);
}

TEST_F(SimCrystal, ZeroErrorsMoveThePeaksByThemselves) {
    sim::CrystalModel m = test_model();
    m.zero = {0.12, -0.07, 0.25};
    const Angles a = to_angles(calc(Hkl{{-1, 1, 2}}));
    const Angles read = {a[0] + 0.12, a[1] - 0.07, a[2] + 0.25, a[3]};
    expect_peak_at(m, read);
}

TEST_F(SimCrystal, ControllerCountsThePeakWithPoissonNoiseWhileTheShutterIsOpen) {
    const Angles a = to_angles(calc(Hkl{{1, 0, 0}}));
    sim::Options o;
    o.theta_axis = true;
    o.seed = 7;
    // Motor 2 is the theta axis: omega + 2theta / 2.
    o.start = {a[0], a[1] + a[0] / 2, a[2], a[3], 0, 0};
    const std::vector<std::string> program = {"CLR;", "CCNT;",  "GSB10*20;", "NL;",
                                              "END;", "LIN10;", "CNT1.0;",   "NL;",
                                              "RET;", "NL;",    "START:;"};
    auto counts = [&](bool open) {
        sim::Controller c(o, test_model());
        if (open) (void)c.receive("IO1;", 0.0);
        for (const std::string& line : program) (void)c.receive(line, 0.0);
        return c.receive("?CNT;", 0.0);
    };
    const auto first = counts(true);
    ASSERT_EQ(first.size(), 21u);
    EXPECT_EQ(first.back(), "CEND");
    double sum = 0.0, distinct = 0.0;
    for (std::size_t i = 0; i + 1 < first.size(); ++i) {
        sum += std::stod(first[i]);
        if (i > 0 && first[i] != first[i - 1]) distinct += 1;
    }
    // 2010 counts per second: the mean of twenty within five standard errors (5 x 10).
    EXPECT_NEAR(sum / 20, 2010.0, 50.0);
    EXPECT_GT(distinct, 10);
    EXPECT_EQ(counts(true), first);  // the same seed, the same counts
    for (std::size_t i = 0; i + 1 < 21; ++i) EXPECT_EQ(counts(false)[i], "    0");
}

TEST(SimCrystalFile, ReadsEveryItem) {
    sim::CrystalModel m;
    std::string error;
    ASSERT_TRUE(
        sim::parse_crystal_model("ub 0.1 0 0  0 0.2 0  0 0 0.3\n"
                                 "wavelength 0.7093 0.71359 0.5\n"
                                 "fwhm 0.11 0.33 0.22\n"
                                 "height 1500\nbackground 7\n"
                                 "zero 0.05 -0.03 0.02\n"
                                 "peak 1 -2 3 250   # a weak one\n",
                                 m, error))
        << error;
    EXPECT_EQ(m.ub, (sim::Matrix{{{0.1, 0, 0}, {0, 0.2, 0}, {0, 0, 0.3}}}));
    EXPECT_EQ(m.wavelength, 0.7093);
    EXPECT_EQ(m.wavelength2, 0.71359);
    EXPECT_EQ(m.ratio2, 0.5);
    EXPECT_EQ(m.fwhm_omega, 0.11);
    EXPECT_EQ(m.fwhm_chi, 0.33);
    EXPECT_EQ(m.fwhm_2theta, 0.22);
    EXPECT_EQ(m.height, 1500);
    EXPECT_EQ(m.background, 7);
    EXPECT_EQ(m.zero, (std::array<double, 3>{0.05, -0.03, 0.02}));
    EXPECT_EQ(m.heights.at({1, -2, 3}), 250);
}

TEST(SimCrystalFile, TheDemonstrationCrystalReads) {
    sim::CrystalModel m;
    std::string error;
    EXPECT_TRUE(sim::read_crystal_model(DRAVIX_SOURCE_DIR "/sim/demo.crystal", m, error)) << error;
    EXPECT_EQ(m.zero, (std::array<double, 3>{0.05, -0.03, 0.02}));
}

TEST(SimCrystalFile, RefusesIncompleteOrUnreadableModels) {
    const std::vector<std::string> bad = {
        "wavelength 0.7\n",
        "ub 1 0 0 0 1 0 0 0 1\n",
        "ub 1 0 0 0 1 0 0 0 0\nwavelength 0.7\n",
        "ub 1 0 0 0 1 0 0 0 1\nwavelength 0.7\nfwhm 0.1 0 0.2\n",
        "ub 1 0 0 0 1 0 0 0 1\nwavelength 0.7\nheight x\n",
        "ub 1 0 0 0 1 0 0 0 1 5\nwavelength 0.7\n",
        "ub 1 0 0 0 1 0 0 0 1\nwavelength 0.7\ncolour red\n",
        "ub 1 0 0 0 1 0 0 0 1\nwavelength 0.7 0.71\n",
        "ub 1 0 0 0 1 0 0 0 1\nwavelength 0.7\npeak 1 0.5 0 100\n",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        sim::CrystalModel m;
        std::string error;
        EXPECT_FALSE(sim::parse_crystal_model(text, m, error));
        EXPECT_NE(error, "");
    }
}

}  // namespace
