// The simulator's crystal model against an independent geometry: the peaks lie at the setting
// angles that xrayutilities' Eulerian cradle gives for the reflections, and the diffracting
// vector is the cradle's scattering vector (tables written by tools/gen_sim_crystal_fixture.py).
// The tables are solved in double precision from the model's own matrix and wavelength, so
// the peaks must lie within the scan step of 0.0005 degree used to find them (0.002 allowed).
#include "sim/crystal_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "sim/controller.h"

namespace {

using Angles = std::array<double, 4>;
using Indices = std::array<int, 3>;
using Senses = std::array<int, 3>;  // omega, chi, phi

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

// One row of the table: a setting of a reflection, or a scattering vector at a setting.
struct Row {
    std::string kind;  // bisecting, fixed-phi, turned (omega held away from 0) or vector
    Senses senses{};
    Indices hkl{};
    Angles angles{};  // 2theta, omega, chi, phi, degrees
    sim::Vec vector{};
};

// The table's crystal and rows.
struct Table {
    sim::Matrix ub{};
    double wavelength = 0.0;
    std::vector<Row> rows;
};

Table read_table() {
    Table t;
    std::ifstream in(DRAVIX_SOURCE_DIR "/tests/fixtures/sim_crystal/settings.txt");
    EXPECT_TRUE(in) << "the table of settings is missing";
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Row r;
        if (!(fields >> r.kind) || r.kind[0] == '#') continue;
        if (r.kind == "ub") {
            for (sim::Vec& row : t.ub) fields >> row[0] >> row[1] >> row[2];
        } else if (r.kind == "wavelength") {
            fields >> t.wavelength;
        } else {
            for (int& s : r.senses) fields >> s;
            if (r.kind != "vector") fields >> r.hkl[0] >> r.hkl[1] >> r.hkl[2];
            for (double& a : r.angles) fields >> a;
            if (r.kind == "vector") fields >> r.vector[0] >> r.vector[1] >> r.vector[2];
            t.rows.push_back(r);
        }
        EXPECT_TRUE(fields) << line;
    }
    return t;
}

// The rows of one kind at the given senses.
std::vector<Row> rows_of(const Table& t, const std::string& kind, Senses senses = {1, 1, 1}) {
    std::vector<Row> found;
    for (const Row& r : t.rows) {
        if (r.kind == kind && r.senses == senses) found.push_back(r);
    }
    return found;
}

// The bisecting setting of h at the senses 1, 1, 1.
Angles bisecting(const Table& t, const Indices& h) {
    for (const Row& r : rows_of(t, "bisecting")) {
        if (r.hkl == h) return r.angles;
    }
    ADD_FAILURE() << "no bisecting setting of " << h[0] << " " << h[1] << " " << h[2];
    return {};
}

// The model's circle senses (2theta's plays no part) for the table's senses of omega, chi, phi.
std::array<double, 4> model_senses(const Senses& s) {
    return {1.0, static_cast<double>(s[0]), static_cast<double>(s[1]), static_cast<double>(s[2])};
}

::testing::Message trace(const Row& r) {
    return ::testing::Message() << r.kind << " " << r.hkl[0] << " " << r.hkl[1] << " " << r.hkl[2]
                                << " at " << r.angles[0] << " " << r.angles[1] << " " << r.angles[2]
                                << " " << r.angles[3];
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

class SimCrystal : public ::testing::Test {
  protected:
    // The model's peak lies at the setting on every circle, with the full height there.
    static void expect_peak_at(const sim::CrystalModel& m, const Angles& a) {
        EXPECT_NEAR(sim::count_rate(m, a), m.background + m.height, 0.002 * m.height);
        for (int circle = 0; circle < 4; ++circle) {
            SCOPED_TRACE("circle " + std::to_string(circle + 1));
            EXPECT_NEAR(peak_along(m, a, circle), a[circle], 0.002);
        }
    }

    const Table table = read_table();
};

TEST_F(SimCrystal, TheTableIsTheTestCrystal) {
    const sim::CrystalModel m = test_model();
    EXPECT_EQ(table.ub, m.ub);
    EXPECT_EQ(table.wavelength, m.wavelength);
}

// Omega 0 (bisecting), phi 0 (fixed phi), and omega held away from 0: settings turned about
// the scattering vector.
TEST_F(SimCrystal, PeaksLieAtTheSettingsOfEachGeometry) {
    const sim::CrystalModel m = test_model();
    struct Case {
        const char* kind;
        int circle;  // the circle whose angle the geometry fixes
        bool zero;   // at 0, or away from it
        std::size_t rows;
    };
    for (const Case& c : {Case{"bisecting", 1, true, 7}, Case{"fixed-phi", 3, true, 5},
                          Case{"turned", 1, false, 15}}) {
        const std::vector<Row> rows = rows_of(table, c.kind);
        EXPECT_EQ(rows.size(), c.rows) << c.kind;
        for (const Row& r : rows) {
            SCOPED_TRACE(trace(r));
            if (c.zero) {
                EXPECT_EQ(r.angles[c.circle], 0.0);
            } else {
                EXPECT_GT(std::fabs(r.angles[c.circle]), 0.01);
            }
            expect_peak_at(m, r.angles);
        }
    }
}

TEST_F(SimCrystal, PeaksFollowTheCircleSenses) {
    sim::CrystalModel m = test_model();
    const Senses senses = {-1, -1, 1};
    m.senses = model_senses(senses);
    const std::vector<Row> rows = rows_of(table, "turned", senses);
    ASSERT_GE(rows.size(), 5u);
    for (const Row& r : rows) {
        SCOPED_TRACE(trace(r));
        expect_peak_at(m, r.angles);
    }
}

TEST_F(SimCrystal, DiffractingVectorIsTheCradlesScatteringVector) {
    sim::CrystalModel m = test_model();
    int rows = 0;
    for (const Row& r : table.rows) {
        if (r.kind != "vector") continue;
        SCOPED_TRACE(trace(r));
        m.senses = model_senses(r.senses);
        const sim::Vec v = sim::diffracting_vector(m, r.angles);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], r.vector[i], 1e-9);
        ++rows;
    }
    EXPECT_GE(rows, 4);
}

TEST_F(SimCrystal, EquivalentSettingsOfBothSignsOfTwoThetaDiffract) {
    const sim::CrystalModel m = test_model();
    const Angles a = bisecting(table, {2, -1, 3});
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
    const Angles a = bisecting(table, {0, 2, 1});
    const double wo = m.fwhm_omega, wt = m.fwhm_2theta;
    // The chi width: the detector's height over 2 sin(theta).
    const double wc = m.fwhm_chi / (2.0 * std::sin(a[0] / 2.0 * std::numbers::pi / 180.0));
    ASSERT_DOUBLE_EQ(wt / 4, wo / 2);  // the test crystal's widths
    struct Case {
        const char* name;
        Angles offset;
        double fraction;
    };
    for (const Case& c : {
             Case{"omega", {0, wo / 2, 0, 0}, 0.5},
             Case{"omega, other side", {0, -wo / 2, 0, 0}, 0.5},
             Case{"chi", {0, 0, wc / 2, 0}, 0.5},
             // 2theta with omega falling by half of it: the crystal still, the detector alone.
             Case{"2theta", {wt / 2, -wt / 4, 0, 0}, 0.5},
             Case{"2theta, other side", {-wt / 2, wt / 4, 0, 0}, 0.5},
             // Omega kept: the crystal turns by half the 2theta change, wt / 4 = wo / 2 here.
             Case{"2theta, omega kept", {wt / 2, 0, 0, 0}, 0.25},
             // The crystal turned back by wo / 2 and the detector on by wt / 2.
             Case{"omega and 2theta", {wt / 2, -wo / 2 - wt / 4, 0, 0}, 0.25},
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
    const Angles s = bisecting(table, {8, 4, -3});
    // The alpha2 peak lies at omega + asin(R sin(theta)) - theta, R = lambda2 / lambda1, on
    // either side of the beam with the sign of 2theta.
    const double theta = s[0] / 2.0;
    const double shift =
        std::asin(m.wavelength2 / m.wavelength * std::sin(theta * std::numbers::pi / 180)) * 180 /
            std::numbers::pi -
        theta;
    ASSERT_GT(shift, 0.07);
    for (const double side : {1.0, -1.0}) {
        SCOPED_TRACE(side);
        Angles a = s;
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
    EXPECT_NEAR(sim::count_rate(m, bisecting(table, {0, 2, 1})), 310.0, 1.0);
    EXPECT_NEAR(sim::count_rate(m, bisecting(table, {0, -2, -1})), 310.0, 1.0);
    EXPECT_NEAR(sim::count_rate(m, bisecting(table, {1, 0, 0})), 10.0, 1.0);
    EXPECT_NEAR(sim::count_rate(m, bisecting(table, {2, -1, 3})), 2010.0, 4.0);
}

TEST_F(SimCrystal, ZeroErrorsMoveThePeaksByThemselves) {
    sim::CrystalModel m = test_model();
    m.zero = {0.12, -0.07, 0.25};
    const Angles a = bisecting(table, {-1, 1, 2});
    const Angles read = {a[0] + 0.12, a[1] - 0.07, a[2] + 0.25, a[3]};
    expect_peak_at(m, read);
}

TEST_F(SimCrystal, ControllerCountsThePeakWithPoissonNoiseWhileTheShutterIsOpen) {
    const Angles a = bisecting(table, {1, 0, 0});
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

// Profiles of 2 0 0 scanned by the controller's step program, on an instrument with a theta
// axis (motor 2 turns the crystal) and on one whose motor 2 is omega itself (the omega circle
// carried along with half of 2theta): the width at half height of each against the Gaussian
// model's own, worked out here from the rocking and detector widths.
class SimCrystalScan : public ::testing::TestWithParam<bool> {
  protected:
    // A scan of 121 points centred on the peak; per point 2theta moves by `two_theta` and the
    // crystal turns by `crystal` degrees. The width at half height, in points.
    double width_in_points(double two_theta, double crystal) const {
        constexpr int N = 121;
        const bool theta_axis = GetParam();
        sim::CrystalModel m;
        std::string error;
        EXPECT_TRUE(
            sim::parse_crystal_model("ub 0.1 0 0 0 0.1 0 0 0 0.1\nwavelength 0.71073\n"
                                     "fwhm 0.25 0.6 1.0\nheight 50000\nbackground 0\n",
                                     m, error))
            << error;
        const double peak = 2.0 * std::asin(0.2 * 0.71073 / 2.0) * 180.0 / std::numbers::pi;
        // Motor 2 is the crystal's angle on a theta axis, omega (crystal less theta) without.
        const double motor_2 = theta_axis ? crystal : crystal - two_theta / 2.0;
        const double back = (N + 1) / 2.0;
        sim::Options o;
        o.theta_axis = theta_axis;
        o.start = {
            peak - back * two_theta, (theta_axis ? peak / 2.0 : 0.0) - back * motor_2, 0, 0, 0, 0};
        sim::Controller c(o, m);
        for (const std::string& line :
             {std::string("IO1;"), std::string("CLR;"), std::string("CCNT;"),
              "GSB10*" + std::to_string(N) + ";", std::string("NL;"), std::string("END;"),
              std::string("LIN10;"), "1:" + std::to_string(two_theta) + "S400;",
              "2:" + std::to_string(motor_2) + "S200;", std::string("CNT1.0;"), std::string("NL;"),
              std::string("RET;"), std::string("NL;"), std::string("START:;")}) {
            (void)c.receive(line, 0.0);
        }
        const std::vector<int>& counts = c.counts();
        EXPECT_EQ(counts.size(), static_cast<std::size_t>(N));
        if (counts.size() != static_cast<std::size_t>(N)) return 0.0;
        const auto top = std::max_element(counts.begin(), counts.end()) - counts.begin();
        EXPECT_NEAR(top, N / 2, 3);
        const double half = counts[top] / 2.0;
        // Where the counts fall through half height on either side, between two points.
        auto crossing = [&](int step) {
            int i = static_cast<int>(top);
            while (i + step >= 0 && i + step < N && counts[i + step] > half) i += step;
            if (i + step < 0 || i + step >= N) return static_cast<double>(i);
            return i + step * (counts[i] - half) / (counts[i] - counts[i + step]);
        };
        return crossing(1) - crossing(-1);
    }
};

TEST_P(SimCrystalScan, WidthsAreTheRockingAndDetectorWidthsTogether) {
    const double wo = 0.25, wt = 1.0;  // the model's rocking and detector widths
    // The omega/2theta profile in 2theta: exp(-4 ln 2 ((d / 2 / wo)^2 + (d / wt)^2)) halves at
    // d = w / 2.
    const double w = 1.0 / std::sqrt(1.0 / (4.0 * wo * wo) + 1.0 / (wt * wt));
    struct Case {
        const char* name;
        double width;      // degrees of 2theta, or of omega for an omega scan
        double two_theta;  // per point
        double crystal;    // turn per point
    };
    for (const Case& c : {Case{"omega", wo, 0.0, wo / 30}, Case{"omega/2theta", w, w / 30, w / 60},
                          Case{"2theta, crystal still", wt, wt / 30, 0.0}}) {
        SCOPED_TRACE(c.name);
        const double step = c.two_theta != 0.0 ? c.two_theta : c.crystal;
        EXPECT_NEAR(width_in_points(c.two_theta, c.crystal) * step, c.width, 0.02 * c.width);
    }
}

INSTANTIATE_TEST_SUITE_P(ThetaAxis, SimCrystalScan, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithThetaAxis" : "MotorTwoIsOmega";
                         });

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
