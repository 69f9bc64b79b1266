// The instrument-free decisions of the centring: the nine-point search, the bounds of its walk,
// the scan widths and steps, the count times and the final scans' point counts.
#include "measure/centring_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "core/center_parms.h"
#include "measure/peak_fit.h"
#include "support/fake_controller.h"
#include "support/shell_fixture.h"

namespace {

// Rates of a peak of height h at x0 (steps from the centre) on a background of 10.
std::array<float, 9> peak_at(float x0, float h = 1000.0F, float width = 2.0F) {
    std::array<float, 9> r{};
    for (int i = 0; i < 9; ++i) {
        const float x = static_cast<float>(i - 4) - x0;
        r[static_cast<std::size_t>(i)] = 10.0F + h * std::exp(-x * x / (width * width));
    }
    return r;
}

TEST(NinePointDecision, EdgeVertexAndWiden) {
    struct Case {
        const char* what;
        std::array<float, 9> rate;
        measure::SearchMove move;
        int imax;
    } cases[] = {
        {"maximum at point 2: move by -3 steps", peak_at(-3.0F), measure::SEARCH_EDGE, 2},
        {"maximum at point 1", peak_at(-6.0F), measure::SEARCH_EDGE, 1},
        {"maximum at point 8", peak_at(3.2F), measure::SEARCH_EDGE, 8},
        {"maximum at point 9", peak_at(7.0F), measure::SEARCH_EDGE, 9},
        {"maximum at point 3, a peak", peak_at(-1.8F), measure::SEARCH_VERTEX, 3},
        {"centred peak", peak_at(0.3F), measure::SEARCH_VERTEX, 5},
        {"flat: opens upward", {5, 4, 3, 2, 6, 2, 3, 4, 5}, measure::SEARCH_WIDEN, 5},
        {"equal maxima at 4 and 6: the first",
         {1, 2, 3, 9, 5, 9, 3, 2, 1},
         measure::SEARCH_VERTEX,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const measure::SearchDecision d = measure::nine_point_decision(c.rate);
        EXPECT_EQ(d.move, c.move);
        EXPECT_EQ(d.imax, c.imax);
        float lo = 1.0E6F, hi = 0.0F;
        for (float r : c.rate) lo = std::min(lo, r), hi = std::max(hi, r);
        EXPECT_EQ(d.cmax, hi);
        EXPECT_EQ(d.cmin, lo);
        if (c.move == measure::SEARCH_VERTEX) {
            EXPECT_LE(std::fabs(d.xv), 2.5F);
        }
    }
    // A peak near the centre: the vertex lies close to it (a parabola through a Gaussian's top).
    EXPECT_NEAR(measure::nine_point_decision(peak_at(0.4F, 1000.0F, 4.0F)).xv, 0.4F, 0.1F);
    // Vertex beyond 2.5 steps: widen.
    const std::array<float, 9> skew{100, 103, 106, 109, 112, 115, 118, 117.9F, 117.8F};
    EXPECT_EQ(measure::nine_point_decision(skew).move, measure::SEARCH_WIDEN);
}

TEST(EdgeWalk, BoundsMovesAndTravel) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    measure::EdgeWalk walk(0.1F);                  // first step 0.1: 2.4 degrees in all
    for (int i = 0; i < measure::MAX_EDGE_MOVES; ++i) EXPECT_TRUE(walk.take(0.3F)) << i;
    EXPECT_FALSE(walk.take(0.3F));  // the seventh move
    measure::EdgeWalk far(0.1F);
    EXPECT_TRUE(far.take(-1.2F));
    EXPECT_TRUE(far.take(1.2F));
    EXPECT_FALSE(far.take(0.01F));  // beyond three widths of the first scan
    EXPECT_EQ(far.moves, 2);
}

class CentringStepsTest : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        core::CenterParms& p = core::CENTER_PARMS;
        p.OMW_A = 1.0F;
        p.OMW_B = 0.5F;
        p.FOM_A = 0.8F;
        p.FOM_B = 0.4F;
        p.NOM = 40;
        p.CHIW = 0.5F;
        p.REQCNT = 500.0F;
        p.MAXTIME = 4.0F;
    }
};

TEST_F(CentringStepsTest, WidthsUseTheMagnitudeOf2Theta) {
    const float t = std::tan(40.0F / 114.592F);
    EXPECT_FLOAT_EQ(measure::initial_omega_step(40.0F), (1.0F + 0.5F * t) / 8.0F);
    EXPECT_EQ(measure::initial_omega_step(-40.0F), measure::initial_omega_step(40.0F));
    EXPECT_FLOAT_EQ(measure::final_omega_step(-40.0F), (0.8F + 0.4F * t) / 40.0F);
    EXPECT_FLOAT_EQ(measure::chi_width(-30.0F, 4.0F), 0.5F * 2.0F / std::sin(30.0F * 0.00873F));
    // Without slit motors the width is the coefficient over sin(theta).
    EXPECT_FLOAT_EQ(measure::chi_width(30.0F, measure::SLIT_WITHOUT_MOTORS),
                    0.5F / std::sin(30.0F * 0.00873F));
}

TEST(CentringSteps, ChiStepRoundedAndRaised) {
    EXPECT_FLOAT_EQ(measure::initial_chi_step(0.07F), 0.01F);  // width below 0.08
    EXPECT_FLOAT_EQ(measure::initial_chi_step(1.0F), 0.125F);
    EXPECT_FLOAT_EQ(measure::initial_chi_step(1.2345F), 0.154F);
    // a slit read below 0 gives a width that is no number: the smallest step, as the final scan
    EXPECT_FLOAT_EQ(measure::initial_chi_step(measure::chi_width(30.0F, -1.0F)), 0.01F);
}

TEST(CentringSteps, DirectBeamRefused) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    for (float tth : {0.0F, 0.9F, -0.5F, -0.999F}) EXPECT_TRUE(measure::near_direct_beam(tth));
    for (float tth : {1.0F, -1.0F, 20.0F}) EXPECT_FALSE(measure::near_direct_beam(tth));
    EXPECT_TRUE(measure::near_direct_beam(std::nanf("")));
}

TEST_F(CentringStepsTest, CountTimeBetweenFloorAndMaximum) {
    EXPECT_FLOAT_EQ(measure::later_count_time(1000.0F, 0.25F), 0.5F);
    EXPECT_FLOAT_EQ(measure::later_count_time(10.0F, 0.25F), 4.0F);       // MAXTIME
    EXPECT_FLOAT_EQ(measure::later_count_time(0.0F, 0.25F), 4.0F);        // no peak: MAXTIME
    EXPECT_FLOAT_EQ(measure::later_count_time(100000.0F, 0.25F), 0.25F);  // floor of CENTER
    EXPECT_FLOAT_EQ(measure::later_count_time(100000.0F, 0.2F), 0.2F);    // floor of MINICENTER
}

TEST(CentringSteps, FinalScanPointCounts) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    EXPECT_FALSE(measure::chi_points_valid(4));
    EXPECT_TRUE(measure::chi_points_valid(5));
    EXPECT_TRUE(measure::chi_points_valid(200));
    EXPECT_FALSE(measure::chi_points_valid(201));
    EXPECT_FALSE(measure::omega_points_valid(1));
    EXPECT_FALSE(measure::omega_points_valid(5));
    EXPECT_TRUE(measure::omega_points_valid(6));
    EXPECT_TRUE(measure::omega_points_valid(200));
    EXPECT_FALSE(measure::omega_points_valid(201));
    EXPECT_FALSE(measure::omega_points_valid(-3));
}

TEST(CentringSteps, TruncatedWithinAnInteger) {
    EXPECT_EQ(measure::truncated(3002.9F), 3002);
    EXPECT_EQ(measure::truncated(-2.7F), -2);
    EXPECT_EQ(measure::truncated(1.0E30F), 2147483647);
    EXPECT_EQ(measure::truncated(-1.0E30F), -2147483647 - 1);
    EXPECT_EQ(measure::truncated(std::nanf("")), 0);
}

}  // namespace

namespace {

// Counts of a final scan of 21 points of step 0.03 degree about 20, 1 s a point.
struct FinalScan {
    const char* what;
    std::vector<float> y;
    bool found;         // the fit finds a peak within the scan
    float fwhm = 0.0F;  // the width it gives (profile fit), when found
};

std::vector<float> final_positions() {
    std::vector<float> x;
    for (int i = 0; i < 21; ++i) x.push_back(20.0F + static_cast<float>(i - 10) * 0.03F);
    return x;
}

// A pseudo-Voigt peak of FWHM h and mixing eta on a background, counts rounded.
std::vector<float> voigt_counts(float h, float eta, float area, float bg) {
    std::vector<float> y;
    for (const float x : final_positions()) {
        float dx0 = 0.0F, dh = 0.0F, deta = 0.0F;
        y.push_back(std::round(bg + area * measure::PSVOIGT(x, 20.01F, eta, h, dx0, dh, deta)));
    }
    return y;
}

std::vector<float> final_scans_ramp() {
    std::vector<float> y;
    for (int i = 0; i < 21; ++i) y.push_back(100.0F + 40.0F * static_cast<float>(i));
    return y;
}

// Flat counts of about 60 with a fixed pattern of counting noise.
std::vector<float> final_scans_noise() {
    std::vector<float> y;
    for (int i = 0; i < 21; ++i) y.push_back(60.0F + static_cast<float>((i * 7) % 11) - 5.0F);
    return y;
}

std::vector<float> final_scans_spike() {
    std::vector<float> y(21, 40.0F);
    y[13] = 900.0F;
    return y;
}

}  // namespace

// The final scans through their fits and the test of a found peak: a ramp, flat noise and a
// one-point spike are no peak, however the fit converges; clean Gaussian and pseudo-Voigt peaks
// are found with their own width and eta within 0 to 1.
TEST_F(CentringStepsTest, FinalScanFitsFindOnlyPeaksWithinTheScan) {
    core::CENTER_PARMS.MINRATE = 50.0F;
    const std::vector<float> x = final_positions();
    const FinalScan cases[] = {
        {"rising ramp", final_scans_ramp(), false},
        {"flat noise", final_scans_noise(), false},
        {"spike", final_scans_spike(), false},
        {"weak peak", voigt_counts(0.15F, 0.0F, 3.0F, 10.0F), false},
        {"clean gaussian", voigt_counts(0.15F, 0.0F, 300.0F, 20.0F), true, 0.15F},
        {"clean pseudo-voigt", voigt_counts(0.15F, 0.5F, 300.0F, 20.0F), true, 0.15F},
    };
    for (const FinalScan& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.y.size());
        std::size_t imax = 0;
        for (std::size_t i = 0; i < c.y.size(); ++i) {
            if (c.y[i] > c.y[imax]) imax = i;
        }
        const float step = x[1] - x[0];
        const float peak_rate = c.y[imax];  // 1 s a point
        // the profile fit of the final omega scan, from the centring's start values
        measure::ProfileParams p{c.y[0], 3.0F * step, 3.0F * c.y[imax], x[imax], 0.5F, 0.0F};
        std::vector<float> ycalc(c.y.size());
        std::array<float, 6> esd{};
        float chi2 = 0.0F;
        int istat = -1;
        measure::PKLSQ(x, c.y, n, {0.7093F, 0.0F}, 0.0F, 20.0F, p, {1, 1, 1, 1, 1, 0}, ycalc, esd,
                       chi2, istat);
        const bool profile_found = istat == measure::PKLSQ_CONVERGED &&
                                   measure::fitted_peak_found(p, p[1], p[2], p[3], x, peak_rate);
        EXPECT_EQ(profile_found, c.found) << "width " << p[1] << " eta " << p[4] << " at " << p[3];
        if (c.found) {
            EXPECT_NEAR(p[1], c.fwhm, 0.01F);
            EXPECT_NEAR(p[3], 20.01F, 0.005F);
        }
        if (istat == measure::PKLSQ_CONVERGED) {
            EXPECT_GE(p[4], 0.0F);
            EXPECT_LE(p[4], 1.0F);
        }
        // the Gaussian of the final chi scan
        measure::GaussParams g{c.y[0], 4.0F * step, c.y[imax] * 4.0F * step, x[imax]};
        int ifnd = -1;
        measure::PKLSQ_ONE(x, c.y, ycalc, n, g, ifnd);
        const bool chi_found =
            ifnd == 0 &&
            measure::fitted_peak_found(g, measure::gaussian_fwhm(g[1]), g[2], g[3], x, peak_rate);
        EXPECT_EQ(chi_found, c.found) << "s " << g[1] << " at " << g[3];
    }
}

// Each rule of a found peak on its own: finite parameters, the area above 0, the width at least
// one step (0.03 degree), the centre within the scan, the peak rate at least MINRATE.
TEST_F(CentringStepsTest, AFoundPeakPassesEveryRule) {
    core::CENTER_PARMS.MINRATE = 50.0F;
    const std::vector<float> x = final_positions();
    struct Case {
        const char* what;
        std::array<float, 4> p;  // background, width, area, centre
        float rate;
        bool found;
    } cases[] = {
        {"a peak", {10.0F, 0.1F, 50.0F, 20.0F}, 300.0F, true},
        {"centre at the first point", {10.0F, 0.1F, 50.0F, 19.7F}, 300.0F, true},
        {"centre beyond the scan", {10.0F, 0.1F, 50.0F, 20.4F}, 300.0F, false},
        {"width 0", {10.0F, 0.0F, 50.0F, 20.0F}, 300.0F, false},
        {"negative width", {10.0F, -0.2F, 50.0F, 20.0F}, 300.0F, false},
        {"width of one step", {10.0F, 0.03F, 50.0F, 20.0F}, 300.0F, true},
        {"narrower than a step", {10.0F, 0.029F, 50.0F, 20.0F}, 300.0F, false},
        {"negative area", {10.0F, 0.1F, -50.0F, 20.0F}, 300.0F, false},
        {"background not a number", {NAN, 0.1F, 50.0F, 20.0F}, 300.0F, false},
        {"infinite area", {10.0F, 0.1F, INFINITY, 20.0F}, 300.0F, false},
        {"too weak", {10.0F, 0.1F, 50.0F, 20.0F}, 49.9F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(measure::fitted_peak_found(c.p, c.p[1], c.p[2], c.p[3], x, c.rate), c.found);
    }
}
