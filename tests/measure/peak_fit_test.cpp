// The peak fits against scipy's least squares of the same synthetic scans (tables written by
// tools/gen_peak_fixture.py), the nine-point parabola against numpy.polyfit, and the fits' edges.
#include "measure/peak_fit.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_controller.h"
#include "support/peer_numbers.h"
#include "support/shell_fixture.h"

namespace {

struct PeerCase {
    std::string name;
    bool profile = false;
    std::vector<double> wl, tt, flags, start, x, y, fit, esd, chi2;
};

using testing_support::numbers;

std::vector<PeerCase> read_cases() {
    std::vector<PeerCase> cases;
    std::ifstream file(DRAVIX_SOURCE_DIR "/tests/fixtures/peaks/fits.txt");
    EXPECT_TRUE(file.good());
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string label;
        in >> label;
        if (label == "case") {
            PeerCase c;
            std::string kind;
            in >> c.name >> kind;
            c.profile = kind == "profile";
            cases.push_back(c);
            continue;
        }
        PeerCase& c = cases.back();
        const std::vector<double> v = numbers(in);
        if (label == "wl") c.wl = v;
        if (label == "tt") c.tt = v;
        if (label == "flags") c.flags = v;
        if (label == "start") c.start = v;
        if (label == "x") c.x = v;
        if (label == "y") c.y = v;
        if (label == "fit") c.fit = v;
        if (label == "esd") c.esd = v;
        if (label == "chi2") c.chi2 = v;
    }
    return cases;
}

std::vector<float> floats(const std::vector<double>& v) {
    return {v.begin(), v.end()};
}

// The fits stop when no shift exceeds 0.01 (profile) or 0.02 (Gaussian) of its standard
// deviation, and damp the last shift: the centre and width stand within a few hundredths of a
// standard deviation of the exact minimum. A tenth of a standard deviation tells a fault (a
// wrong derivative, weight or offset moves them by more) from that, and is far below anything
// that matters to the setting angles.
constexpr double TOLERANCE = 0.1;

class PeakPeerTest : public testing_support::ShellTest {};

TEST_F(PeakPeerTest, ProfileAndGaussianFitsMatchScipy) {
    const std::vector<PeerCase> cases = read_cases();
    ASSERT_EQ(cases.size(), 10U);
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> x = floats(c.x);
        const std::vector<float> y = floats(c.y);
        std::vector<float> ycalc(x.size());
        const int n = static_cast<int>(x.size());
        std::vector<float> p;
        if (c.profile) {
            measure::ProfileParams pp{};
            measure::ProfileFlags flags{};
            for (std::size_t i = 0; i < 6; ++i) {
                pp[i] = static_cast<float>(c.start[i]);
                flags[i] = static_cast<int>(c.flags[i]);
            }
            std::array<float, 6> esd{};
            float chi2 = 0.0F;
            int istat = -1;
            measure::PKLSQ(x, y, n, {static_cast<float>(c.wl[0]), static_cast<float>(c.wl[1])},
                           0.0F, static_cast<float>(c.tt[0]), pp, flags, ycalc, esd, chi2, istat);
            ASSERT_EQ(istat, measure::PKLSQ_CONVERGED);
            EXPECT_NEAR(chi2, c.chi2[0], 1.0E-3 * c.chi2[0]);
            for (std::size_t i = 0; i < 6; ++i) {
                SCOPED_TRACE(i + 1);
                EXPECT_NEAR(esd[i], c.esd[i], 0.01 * c.esd[i]);
            }
            p.assign(pp.begin(), pp.end());
        } else {
            measure::GaussParams gp{};
            for (std::size_t i = 0; i < 4; ++i) gp[i] = static_cast<float>(c.start[i]);
            int ifnd = -1;
            measure::PKLSQ_ONE(x, y, ycalc, n, gp, ifnd);
            ASSERT_EQ(ifnd, 0);
            p.assign(gp.begin(), gp.end());
        }
        // centre (4), width (2), and every other refined parameter
        for (std::size_t i = 0; i < p.size(); ++i) {
            SCOPED_TRACE(i + 1);
            if (c.esd[i] == 0.0) {
                EXPECT_EQ(p[i], static_cast<float>(c.fit[i]));
                continue;
            }
            EXPECT_NEAR(p[i], c.fit[i], TOLERANCE * c.esd[i]);
        }
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (std::fabs(ycalc[k] - y[k]) > 8.0 * std::sqrt(y[k] + 1.0) + 1.0)
                ADD_FAILURE() << "point " << k << " fitted " << ycalc[k] << " measured " << y[k];
        }
    }
}

TEST(NinePointParabola, MatchesPolyfit) {
    std::ifstream file(DRAVIX_SOURCE_DIR "/tests/fixtures/peaks/parabola.txt");
    ASSERT_TRUE(file.good());
    int cases = 0;
    std::vector<double> rates;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string label;
        in >> label;
        const std::vector<double> v = numbers(in);
        if (label == "rates") {
            rates = v;
            continue;
        }
        SCOPED_TRACE(++cases);
        std::array<float, 9> r{};
        double scale = 0.0;
        for (std::size_t i = 0; i < 9; ++i) {
            r[i] = static_cast<float>(rates[i]);
            scale = std::max(scale, std::fabs(rates[i]));
        }
        const measure::NinePointParabola fit = measure::nine_point_parabola(r);
        // Float sums of nine rates: a few units in the last place of the largest.
        EXPECT_NEAR(fit.b, v[1], 1.0E-6 * scale);
        EXPECT_NEAR(fit.c, v[2], 1.0E-6 * scale);
    }
    EXPECT_EQ(cases, 12);
}

TEST(ProfileFunctions, ShapesAndDerivatives) {
    float dx0 = 0.0F, dh = 0.0F, deta = 0.0F;
    // Beyond six widths the Gaussian part vanishes with its derivatives.
    EXPECT_EQ(measure::GAUSS(1.21F, 0.0F, 0.2F, dx0, dh), 0.0F);
    EXPECT_EQ(dx0, 0.0F);
    EXPECT_EQ(dh, 0.0F);
    const float l = measure::LORENTZ(1.21F, 0.0F, 0.2F, dx0, dh);
    EXPECT_GT(l, 0.0F);
    EXPECT_FLOAT_EQ(measure::PSVOIGT(1.21F, 0.0F, 0.3F, 0.2F, dx0, dh, deta), 0.3F * l);
    EXPECT_FLOAT_EQ(deta, l);
    // Peak values of unit-area profiles of width H: c1 / H and (2 / pi) / H.
    EXPECT_FLOAT_EQ(measure::GAUSS(3.0F, 3.0F, 0.5F, dx0, dh), 0.93943727F / 0.5F);
    EXPECT_FLOAT_EQ(measure::LORENTZ(3.0F, 3.0F, 0.5F, dx0, dh), 0.63661975F / 0.5F);
    // Half maximum at half the width.
    EXPECT_NEAR(measure::GAUSS(3.25F, 3.0F, 0.5F, dx0, dh), 0.93943727F, 1.0E-6);
    EXPECT_NEAR(measure::LORENTZ(3.25F, 3.0F, 0.5F, dx0, dh), 0.63661975F, 1.0E-6);
    // Derivatives against central differences.
    const float e = 1.0E-3F;
    float a = 0.0F, b = 0.0F;
    const float v = measure::PSVOIGT(0.13F, 0.05F, 0.4F, 0.2F, dx0, dh, deta);
    const float up = measure::PSVOIGT(0.13F, 0.05F + e, 0.4F, 0.2F, a, b, b);
    const float down = measure::PSVOIGT(0.13F, 0.05F - e, 0.4F, 0.2F, a, b, b);
    EXPECT_NEAR(dx0, (up - down) / (2.0F * e), 1.0E-3F * std::fabs(dx0));
    const float wide = measure::PSVOIGT(0.13F, 0.05F, 0.4F, 0.2F + e, a, b, b);
    const float narrow = measure::PSVOIGT(0.13F, 0.05F, 0.4F, 0.2F - e, a, b, b);
    EXPECT_NEAR(dh, (wide - narrow) / (2.0F * e), 1.0E-2F * std::fabs(dh));
    EXPECT_GT(v, 0.0F);
}

// A clean Gaussian-shaped omega scan of 40 points with counts from the model, rounded.
struct Scan {
    std::vector<float> x, y;
    std::vector<float> ycalc;
};

Scan profile_scan(float height, float fwhm, float centre, float bg, int n = 40) {
    Scan s;
    for (int i = 0; i < n; ++i) {
        const float x = centre + (static_cast<float>(i) - 19.3F) * 0.04F;
        const float d = (x - centre) / fwhm;
        s.x.push_back(x);
        s.y.push_back(std::round(bg + height * std::exp(-2.7725887F * d * d)));
    }
    s.ycalc.resize(static_cast<std::size_t>(n));
    return s;
}

TEST(Pklsq, OneWavelengthDropsTheRatio) {
    Scan s = profile_scan(500.0F, 0.16F, 10.0F, 10.0F);
    measure::ProfileParams p{s.y[0], 0.12F, 1500.0F, 10.0F, 0.3F, 0.7F};
    std::array<float, 6> esd{};
    float chi2 = 0.0F;
    int istat = -1;
    measure::PKLSQ(s.x, s.y, 40, {0.7093F, 0.0F}, 0.0F, 20.0F, p, {1, 1, 1, 1, 0, 0}, s.ycalc, esd,
                   chi2, istat);
    EXPECT_EQ(istat, measure::PKLSQ_CONVERGED);
    EXPECT_EQ(p[5], 0.0F);
    EXPECT_EQ(p[4], 0.3F);  // eta held
    EXPECT_EQ(esd[4], 0.0F);
    EXPECT_NEAR(p[3], 10.0F, 1.0E-3F);
}

TEST(Pklsq, RefusesWhatItCannotFit) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    Scan s = profile_scan(500.0F, 0.16F, 10.0F, 10.0F, 6);
    struct Case {
        const char* what;
        int n;
        measure::ProfileFlags flags;
        float area;
        int status;
    } cases[] = {
        {"six refined, six points", 6, {1, 1, 1, 1, 1, 1}, 1500.0F, measure::PKLSQ_TOO_FEW},
        {"nothing refined", 6, {0, 0, 0, 0, 0, 0}, 1500.0F, measure::PKLSQ_TOO_FEW},
        {"area 0", 6, {1, 1, 1, 1, 1, 0}, 0.0F, measure::PKLSQ_SINGULAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        measure::ProfileParams p{10.0F, 0.036F, c.area, 10.0F, 0.3F, 0.5F};
        std::array<float, 6> esd{};
        float chi2 = 0.0F;
        int istat = -1;
        measure::PKLSQ(s.x, s.y, c.n, {0.7093F, 0.7136F}, 0.0F, 20.0F, p, c.flags, s.ycalc, esd,
                       chi2, istat);
        EXPECT_EQ(istat, c.status);
    }
}

// A one-point peak whose fit takes eta far below 0, and whose refits with eta held at 0 and at
// 1 both fail: the profile fit has failed as those refits did, not for want of points.
TEST(Pklsq, FailedRefitsAtTheEtaBoundsGiveTheirStatus) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    const std::vector<float> y{7, 2, 6, 6, 2, 4, 4, 8, 7, 285, 23, 2, 8, 5, 1, 6, 2, 3, 5, 5, 8};
    const int n = static_cast<int>(y.size());
    std::vector<float> x, ycalc(y.size());
    for (int i = 0; i < n; ++i) x.push_back(20.0F + static_cast<float>(i - 10) * 0.05F);
    // the final omega scan's start values
    const measure::ProfileParams start{7.0F, 0.15F, 3.0F * 285.0F, x[9], 0.5F, 0.0F};
    const auto fit = [&](measure::ProfileParams& p, const measure::ProfileFlags& flags) {
        std::array<float, 6> esd{};
        float chi2 = 0.0F;
        int istat = -1;
        measure::PKLSQ(x, y, n, {0.71073F, 0.0F}, 0.0F, 20.0F, p, flags, ycalc, esd, chi2, istat);
        return istat;
    };
    int held_status = -1;
    for (const float bound : {0.0F, 1.0F}) {
        SCOPED_TRACE(bound);
        measure::ProfileParams held = start;
        held[4] = bound;
        held_status = fit(held, {1, 1, 1, 1, 0, 0});
        EXPECT_NE(held_status, measure::PKLSQ_CONVERGED);
    }
    measure::ProfileParams p = start;
    const int istat = fit(p, {1, 1, 1, 1, 1, 0});
    EXPECT_LT(p[4], 0.0F);  // eta as the first fit left it: the refits were made
    EXPECT_EQ(istat, held_status);
    EXPECT_EQ(istat, measure::PKLSQ_SINGULAR);
}

// A very strong peak fits precisely: its tiny variances are no degeneracy.
TEST(Pklsq, StrongPeakIsAPreciseFitNotADegenerateOne) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    Scan s = profile_scan(4.0E6F, 0.16F, 10.0F, 100.0F);
    // counting noise of one standard deviation, alternating in sign
    for (std::size_t i = 0; i < s.y.size(); ++i)
        s.y[i] += std::round((i % 2 == 0 ? 1.0F : -1.0F) * std::sqrt(s.y[i]));
    measure::ProfileParams p{s.y[0], 0.12F, 3.0F * 4.0E6F, 10.0F, 0.3F, 0.0F};
    std::array<float, 6> esd{};
    float chi2 = 0.0F;
    int istat = -1;
    measure::PKLSQ(s.x, s.y, 40, {0.7093F, 0.0F}, 0.0F, 20.0F, p, {1, 1, 1, 1, 1, 0}, s.ycalc, esd,
                   chi2, istat);
    EXPECT_EQ(istat, measure::PKLSQ_CONVERGED);
    EXPECT_LT(esd[3] * esd[3] * chi2, 1.0E-8F);  // the variance an absolute test rejected
    EXPECT_NEAR(p[3], 10.0F, 1.0E-4F);

    const int n = 30;
    std::vector<float> x, y, ycalc(n);
    for (int i = 0; i < n; ++i) {
        x.push_back(40.0F + (static_cast<float>(i) - 14.6F) * 0.06F);
        const float t = (x.back() - 40.0F) / 0.25F;
        y.push_back(std::round(50.0F + 4.0E6F * std::exp(-t * t / 2.0F)));
        y.back() += std::round((i % 2 == 0 ? 1.0F : -1.0F) * std::sqrt(y.back()));
    }
    measure::GaussParams g{y[0], 0.24F, 4.0E6F * 0.24F, 40.0F};
    int ifnd = -1;
    measure::PKLSQ_ONE(x, y, ycalc, n, g, ifnd);
    EXPECT_EQ(ifnd, 0);
    EXPECT_NEAR(g[3], 40.0F, 1.0E-4F);
}

class PklsqOneTest : public testing_support::ShellTest {};

TEST_F(PklsqOneTest, FlatScanIsSingularAndTooFewPointsFail) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    std::vector<float> x, y(10, 0.0F), ycalc(10);
    for (int i = 0; i < 10; ++i) x.push_back(static_cast<float>(i) * 0.1F);
    measure::GaussParams g{0.0F, 0.4F, 0.0F, 0.5F};  // no peak: scale 0
    int ifnd = -1;
    measure::PKLSQ_ONE(x, y, ycalc, 10, g, ifnd);
    EXPECT_EQ(ifnd, 1);
    EXPECT_NE(console().find(" Singularity in PKLSQ_ONE"), std::string::npos);
    measure::GaussParams h{1.0F, 0.4F, 1.0F, 0.5F};
    ifnd = -1;
    measure::PKLSQ_ONE(x, y, ycalc, 4, h, ifnd);
    EXPECT_EQ(ifnd, 1);
}

TEST_F(PklsqOneTest, NoConvergenceWritesTheDiagnosticFile) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    // Noise without a peak, and a start that sends the width through zero: the fit wanders for
    // its hundred cycles.
    const std::vector<float> y{14, 21, 19, 12, 40, 8, 32, 3, 26, 30};
    std::vector<float> x, ycalc(10);
    for (int i = 0; i < 10; ++i) x.push_back(static_cast<float>(i) * 0.1F);
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir().path());  // the file goes to the working directory
    measure::GaussParams g{14.0F, 0.345842F, 10.8262F, 0.218286F};
    int ifnd = -1;
    measure::PKLSQ_ONE(x, y, ycalc, 10, g, ifnd);
    std::filesystem::current_path(here);
    EXPECT_EQ(ifnd, 1);
    EXPECT_NE(console().find(" No Convergence in PKLSQ_ONE"), std::string::npos) << console();
    std::ifstream file(dir().path() / measure::PKLSQ_ONE_DIAGNOSTIC);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 12U);  // the line, the parameters, one line per point
    EXPECT_EQ(lines[0], " No Convergence in PKLSQ_ONE");
    EXPECT_EQ(lines[1].size(), 56U);                       // 4E14.6
    EXPECT_EQ(lines[2], "   0.000000E+00  0.140000E+02");  // 1X,2E14.6
}

}  // namespace
