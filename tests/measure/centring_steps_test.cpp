// The instrument-free decisions of the centring: the nine-point search, the bounds of its walk,
// the scan widths and steps, the count times and the final scans' point counts.
#include "measure/centring_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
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

// A Gaussian's width and area may both come out negative: the same curve, seen as positive.
TEST(CentringSteps, AGaussianWithANegativeWidthIsTheSameCurve) {
    const struct {
        measure::GaussParams fitted;
        measure::GaussParams seen;
    } cases[] = {
        {{10.0F, -0.05F, -40.0F, 12.6F}, {10.0F, 0.05F, 40.0F, 12.6F}},
        {{10.0F, 0.05F, 40.0F, 12.6F}, {10.0F, 0.05F, 40.0F, 12.6F}},
        {{10.0F, -0.05F, 40.0F, 12.6F}, {10.0F, 0.05F, -40.0F, 12.6F}},  // a dip stays a dip
    };
    for (const auto& c : cases) {
        EXPECT_EQ(measure::with_positive_width(c.fitted), c.seen);
    }
}

// A profile's FWHM and area likewise: the pseudo-Voigt of width -H is that of width H negated.
TEST(CentringSteps, AProfileWithANegativeWidthIsTheSameCurve) {
    const measure::ProfileParams fitted{20.0F, -0.05F, -300.0F, 12.6F, 0.3F, 0.0F};
    const measure::ProfileParams seen = measure::with_positive_width(fitted);
    EXPECT_EQ(seen, (measure::ProfileParams{20.0F, 0.05F, 300.0F, 12.6F, 0.3F, 0.0F}));
    for (const float x : {12.5F, 12.6F, 12.63F, 12.7F}) {
        SCOPED_TRACE(x);
        float dx0 = 0.0F, dh = 0.0F, deta = 0.0F;
        const float before = fitted[2] * measure::PSVOIGT(x, 12.6F, 0.3F, fitted[1], dx0, dh, deta);
        const float after = seen[2] * measure::PSVOIGT(x, 12.6F, 0.3F, seen[1], dx0, dh, deta);
        EXPECT_FLOAT_EQ(before, after);
        EXPECT_GT(after, 0.0F);
    }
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

// The final scans of the tests: 21 points of step `step` about 20 degrees, 1 s a point; the
// final chi scan holds the first 19.
std::vector<float> final_positions(int n = 21, float step = 0.03F) {
    std::vector<float> x;
    for (int i = 0; i < n; ++i) x.push_back(20.0F + static_cast<float>(i - 10) * step);
    return x;
}

// A fixed sequence of pseudo-random numbers (the generator's own numbers, the same everywhere).
struct Draws {
    std::mt19937 gen;
    explicit Draws(unsigned seed) : gen(seed) {}
    double uniform() { return static_cast<double>(gen()) / 4294967296.0; }
    // a Poisson count of the mean m (Knuth's product of uniforms; m up to some hundreds)
    float poisson(double m) {
        if (m > 200.0) return poisson(m / 2.0) + poisson(m / 2.0);
        const double limit = std::exp(-m);
        int k = 0;
        for (double p = uniform(); p > limit; p *= uniform()) ++k;
        return static_cast<float>(k);
    }
};

// A pseudo-Voigt peak of FWHM h and mixing eta, of `area` (counts times degrees), at x0 on a
// background, counts rounded or, with a seed, Poisson counts of that mean.
std::vector<float> voigt_counts(const std::vector<float>& x, float h, float eta, float area,
                                float bg, float x0 = 20.01F, unsigned seed = 0) {
    Draws d(seed);
    std::vector<float> y;
    for (const float xi : x) {
        float dx0 = 0.0F, dh = 0.0F, deta = 0.0F;
        const float m = bg + area * measure::PSVOIGT(xi, x0, eta, h, dx0, dh, deta);
        y.push_back(seed == 0 ? std::round(m) : d.poisson(m));
    }
    return y;
}

// The fit of a final scan, as the centring makes it, and the test of a found peak on it.
struct FitOutcome {
    bool found = false;
    float fwhm = 0.0F;
    float eta = 0.0F;
    float centre = 0.0F;
    measure::PeakSignificance significance;
};

// The final omega scan's profile fit, from the centring's start values.
FitOutcome omega_fit(const std::vector<float>& x, const std::vector<float>& y) {
    const auto n = static_cast<int>(y.size());
    const std::size_t imax =
        static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
    const float step = x[1] - x[0];
    measure::ProfileParams p{y[0], 3.0F * step, 3.0F * y[imax], x[imax], 0.5F, 0.0F};
    std::vector<float> ycalc(y.size());
    std::array<float, 6> esd{};
    float chi2 = 0.0F;
    int istat = -1;
    measure::PKLSQ(x, y, n, {0.7093F, 0.0F}, 0.0F, 20.0F, p, {1, 1, 1, 1, 1, 0}, ycalc, esd, chi2,
                   istat);
    const measure::FinalScanFit f{p, p[1], p[2], p[3], x, y, ycalc, y[imax], true};
    return {istat == measure::PKLSQ_CONVERGED && measure::fitted_peak_found(f), p[1], p[4], p[3],
            measure::peak_significance(f)};
}

// The final chi scan's Gaussian, from the centring's start values.
FitOutcome chi_fit(const std::vector<float>& x, const std::vector<float>& y) {
    const auto n = static_cast<int>(y.size());
    const std::size_t imax =
        static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
    const float step = x[1] - x[0];
    measure::GaussParams g{y[0], 4.0F * step, y[imax] * 4.0F * step, x[imax]};
    std::vector<float> ycalc(y.size());
    int ifnd = -1;
    measure::PKLSQ_ONE(x, y, ycalc, n, g, ifnd);
    const float fwhm = measure::gaussian_fwhm(g[1]);
    const measure::FinalScanFit f{g, fwhm, g[2], g[3], x, y, ycalc, y[imax]};
    return {ifnd == 0 && measure::fitted_peak_found(f), fwhm, 0.0F, g[3],
            measure::peak_significance(f)};
}

// Counts with no peak: uniform 0-500, Poisson noise on flat backgrounds, ramps and single spikes.
std::vector<std::vector<float>> garbage(int n) {
    std::vector<std::vector<float>> all;
    for (unsigned seed = 1; seed <= 16; ++seed) {
        Draws d(seed);
        std::vector<float> y;
        for (int i = 0; i < n; ++i) y.push_back(static_cast<float>(d.gen() % 501U));
        all.push_back(y);
    }
    for (unsigned seed = 1; seed <= 12; ++seed) {
        Draws d(100 + seed);
        const double mean = seed % 3 == 0 ? 300.0 : seed % 3 == 1 ? 60.0 : 120.0;
        std::vector<float> y;
        for (int i = 0; i < n; ++i) y.push_back(d.poisson(mean));
        all.push_back(y);
    }
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Draws d(200 + seed);
        const double slope = (seed % 2 == 0 ? 1.0 : -1.0) * (3.0 * seed + 3.0);
        std::vector<float> y;
        for (int i = 0; i < n; ++i) y.push_back(d.poisson(400.0 + slope * (i - n / 2)));
        all.push_back(y);
    }
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Draws d(300 + seed);
        std::vector<float> y;
        for (int i = 0; i < n; ++i) y.push_back(d.poisson(40.0));
        y[static_cast<std::size_t>((seed * 5) % static_cast<unsigned>(n))] += 200.0F * seed;
        all.push_back(y);
    }
    return all;
}

}  // namespace

// Counts with no peak, through the fits of both final scans and the test of a found peak: none
// is found. The reviewer's uniform counts among them.
TEST_F(CentringStepsTest, NoPeakFoundInCountsWithoutOne) {
    core::CENTER_PARMS.MINRATE = 50.0F;
    for (const int n : {19, 21}) {
        const std::vector<float> x = final_positions(n);
        std::vector<std::vector<float>> all = garbage(n);
        all.push_back(n == 19
                          ? std::vector<float>{96, 190, 49, 280, 364, 32, 288, 30, 316, 105, 254,
                                               348, 272, 218, 397, 160, 238, 299, 472}
                          : std::vector<float>{232, 185, 153, 127, 406, 92,  357, 399, 124, 41, 294,
                                               153, 268, 253, 448, 175, 373, 229, 147, 311, 37});
        EXPECT_GE(all.size(), 40U);
        for (std::size_t k = 0; k < all.size(); ++k) {
            SCOPED_TRACE(testing::Message() << n << " points, case " << k);
            for (const FitOutcome& o : {chi_fit(x, all[k]), omega_fit(x, all[k])}) {
                EXPECT_FALSE(o.found)
                    << "width " << o.fwhm << " sigmas " << o.significance.height_sigmas << " ratio "
                    << o.significance.chi2_ratio;
            }
        }
    }
}

// Real peaks, clean and with counting noise, strong and just above MINRATE: all found, with
// their widths.
TEST_F(CentringStepsTest, RealPeaksFoundWithTheirWidths) {
    core::CENTER_PARMS.MINRATE = 50.0F;
    struct Peak {
        float h, eta, area, bg, step;
    };
    const Peak peaks[] = {{0.15F, 0.0F, 300.0F, 20.0F, 0.03F}, {0.15F, 0.5F, 300.0F, 20.0F, 0.03F},
                          {0.30F, 0.0F, 300.0F, 20.0F, 0.04F}, {0.30F, 0.5F, 300.0F, 20.0F, 0.04F},
                          {0.15F, 0.5F, 12.0F, 10.0F, 0.03F},  {0.30F, 0.0F, 15.0F, 10.0F, 0.04F}};
    for (const Peak& pk : peaks) {
        for (unsigned seed = 0; seed <= 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "width " << pk.h << " eta " << pk.eta << " area "
                                            << pk.area << " seed " << seed);
            const std::vector<float> x = final_positions(21, pk.step);
            const std::vector<float> y =
                voigt_counts(x, pk.h, pk.eta, pk.area, pk.bg, 20.01F, seed);
            // clean counts give the width exactly; with counting noise a strong peak's within a
            // tenth, a weak one's (some 50 counts at the top) within 30 per cent
            const float tolerance = seed == 0 ? 0.01F : (pk.area >= 100.0F ? 0.1F : 0.3F) * pk.h;
            const FitOutcome o = omega_fit(x, y);
            EXPECT_TRUE(o.found) << o.significance.height_sigmas << " "
                                 << o.significance.chi2_ratio;
            EXPECT_NEAR(o.fwhm, pk.h, tolerance);
            EXPECT_GE(o.eta, 0.0F);
            EXPECT_LE(o.eta, 1.0F);
            if (seed == 0) {
                EXPECT_NEAR(o.centre, 20.01F, 0.005F);
            }
            if (pk.eta == 0.0F) {
                const FitOutcome g = chi_fit(x, y);
                EXPECT_TRUE(g.found);
                EXPECT_NEAR(g.fwhm, pk.h, tolerance);
            }
        }
    }
}

// Each rule of a found peak on its own, on a clean Gaussian of FWHM 0.15 (five steps of 0.03,
// scanned from 19.7 to 20.3): finite parameters, the area above 0, the width at least one step,
// both half-maximum points within the scan, the peak rate at least MINRATE, the height against
// its deviation, the fit against a sloping background.
TEST_F(CentringStepsTest, AFoundPeakPassesEveryRule) {
    core::CENTER_PARMS.MINRATE = 50.0F;
    const std::vector<float> x = final_positions();
    const std::vector<float> y = voigt_counts(x, 0.15F, 0.0F, 300.0F, 20.0F);
    struct Case {
        const char* what;
        std::array<float, 4> p;  // background, width, area, centre
        float rate;
        bool found;
    } cases[] = {
        {"a peak", {20.0F, 0.15F, 300.0F, 20.01F}, 300.0F, true},
        {"lower half maximum just within the scan", {20.0F, 0.15F, 300.0F, 19.78F}, 300.0F, true},
        {"lower half maximum before the scan", {20.0F, 0.15F, 300.0F, 19.77F}, 300.0F, false},
        {"upper half maximum just within the scan", {20.0F, 0.15F, 300.0F, 20.22F}, 300.0F, true},
        {"upper half maximum beyond the scan", {20.0F, 0.15F, 300.0F, 20.23F}, 300.0F, false},
        {"centre at the first point", {20.0F, 0.15F, 300.0F, 19.7F}, 300.0F, false},
        {"centre at the last point", {20.0F, 0.15F, 300.0F, 20.3F}, 300.0F, false},
        {"centre beyond the scan", {20.0F, 0.15F, 300.0F, 20.4F}, 300.0F, false},
        {"width 0", {20.0F, 0.0F, 300.0F, 20.01F}, 300.0F, false},
        {"negative width", {20.0F, -0.2F, 300.0F, 20.01F}, 300.0F, false},
        {"width of two steps", {20.0F, 0.06F, 300.0F, 20.01F}, 300.0F, true},
        {"between one step and two", {20.0F, 0.045F, 300.0F, 20.01F}, 300.0F, true},
        {"just over one step", {20.0F, 0.031F, 300.0F, 20.01F}, 300.0F, true},
        {"narrower than one step", {20.0F, 0.029F, 300.0F, 20.01F}, 300.0F, false},
        {"negative area", {20.0F, 0.15F, -300.0F, 20.01F}, 300.0F, false},
        {"background not a number", {NAN, 0.15F, 300.0F, 20.01F}, 300.0F, false},
        {"infinite area", {20.0F, 0.15F, INFINITY, 20.01F}, 300.0F, false},
        {"too weak", {20.0F, 0.15F, 300.0F, 20.01F}, 49.9F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const measure::FinalScanFit f{c.p, c.p[1], c.p[2], c.p[3], x, y, y, c.rate, true};
        EXPECT_EQ(measure::fitted_peak_found(f), c.found);
    }
    // the final chi scan asks only for the centre within the scan
    for (const float centre : {19.7F, 20.3F}) {
        SCOPED_TRACE(centre);
        const std::array<float, 4> p{20.0F, 0.15F, 300.0F, centre};
        const measure::FinalScanFit f{p, 0.15F, 300.0F, centre, x, y, y, 300.0F, false};
        EXPECT_TRUE(measure::fitted_peak_found(f));
    }
    // the model a flat line through counts that hold no peak: no height, no better than a line
    const std::vector<float> flat(x.size(), 60.0F);
    std::vector<float> noisy = flat;
    noisy[10] = 75.0F;
    const measure::FinalScanFit weak{cases[0].p, 0.15F, 300.0F, 20.01F, x, noisy, y, 300.0F};
    EXPECT_FALSE(measure::fitted_peak_found(weak));
}
