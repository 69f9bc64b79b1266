// One profile fit of a final omega scan of 40 points (pseudo-Voigt, eta refined, the alpha1/alpha2
// doublet) on a doublet's counts, and one Gaussian fit of a final chi scan of 40 points on a
// single Gaussian peak's counts, each from the centring's start values. The counts are Poisson
// draws about the model (a fixed seed, so every run fits the same scans); the reduced
// chi-squared of each fit is reported beside its time and should come out near 1.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "measure/peak_fit.h"

namespace {

constexpr int N = 40;
constexpr float BACKGROUND = 30.0F;                           // counts per point
constexpr std::array<float, 2> WAVES = {0.70930F, 0.71359F};  // Mo K alpha1, alpha2
constexpr float TWO_THETA = 60.0F;
constexpr float ALPHA2_RATIO = 0.5F;

struct Scan {
    std::array<float, N> x{}, y{}, ycalc{};
    float step = 0.0F;
    std::size_t imax = 0;  // the point of most counts
};

// A scan of N points of `step` about `centre`, with Poisson counts about `mean(x)`.
template <class Mean>
Scan counted_scan(float centre, float step, std::uint32_t seed, Mean mean) {
    Scan s;
    s.step = step;
    std::mt19937 draw(seed);
    for (std::size_t k = 0; k < N; ++k) {
        s.x[k] = centre + (static_cast<float>(k) - 19.5F) * step;
        std::poisson_distribution<int> counts(mean(s.x[k]));
        s.y[k] = static_cast<float>(counts(draw));
        if (s.y[k] > s.y[s.imax]) s.imax = k;
    }
    return s;
}

// The omega scan: a pseudo-Voigt doublet of FWHM 0.18 degree, eta 0.5, an alpha1 area of 9000
// (a peak of about 40000 counts), alpha2 where the Bragg angle of its wavelength lies.
Scan omega_scan() {
    constexpr float X0 = 30.1F, FWHM = 0.18F, ETA = 0.5F, AREA = 9000.0F;
    constexpr double DEGREES = 57.29577951308232;
    const double theta = TWO_THETA / 2.0;
    const auto x2 = static_cast<float>(
        X0 + std::asin(WAVES[1] / WAVES[0] * std::sin(theta / DEGREES)) * DEGREES - theta);
    return counted_scan(X0, 0.045F, 1967, [&](float x) {
        float dx0 = 0.0F, dh = 0.0F, deta = 0.0F;
        const float v1 = measure::PSVOIGT(x, X0, ETA, FWHM, dx0, dh, deta);
        const float v2 = measure::PSVOIGT(x, x2, ETA, FWHM, dx0, dh, deta);
        return BACKGROUND + AREA * (v1 + ALPHA2_RATIO * v2);
    });
}

// The chi scan: a Gaussian of FWHM 0.7 degree and height 20000 counts.
Scan chi_scan() {
    constexpr float X0 = 12.3F, FWHM = 0.7F, HEIGHT = 20000.0F;
    return counted_scan(X0, 0.06F, 1974, [](float x) {
        const float d = (x - X0) / FWHM;
        return BACKGROUND + HEIGHT * std::exp(-2.7725887F * d * d);
    });
}

// The reduced chi-squared of the fitted curve with weights 1 / (counts + 1), as the profile
// fit weighs them, for a fit of `refined` parameters.
double reduced_chi2(const Scan& s, int refined) {
    double sum = 0.0;
    for (std::size_t k = 0; k < N; ++k) {
        const double r = s.y[k] - s.ycalc[k];
        sum += r * r / (s.y[k] + 1.0);
    }
    return sum / (N - refined);
}

void BM_ProfileFit40(benchmark::State& state) {
    Scan s = omega_scan();
    float chi2 = 0.0F;
    for (auto _ : state) {
        measure::ProfileParams p{s.y[0],      3.0F * s.step, 3.0F * s.y[s.imax],
                                 s.x[s.imax], 0.45F,         ALPHA2_RATIO};
        std::array<float, 6> esd{};
        int istat = -1;
        measure::PKLSQ(s.x, s.y, N, WAVES, 0.0F, TWO_THETA, p, {1, 1, 1, 1, 1, 0}, s.ycalc, esd,
                       chi2, istat);
        benchmark::DoNotOptimize(p);
        if (istat != 0) state.SkipWithError("the fit did not converge");
    }
    state.counters["chi2"] = chi2;
}
BENCHMARK(BM_ProfileFit40);

void BM_GaussianFit40(benchmark::State& state) {
    Scan s = chi_scan();
    for (auto _ : state) {
        measure::GaussParams p{s.y[0], 4.0F * s.step, s.y[s.imax] * 4.0F * s.step, s.x[s.imax]};
        int ifnd = -1;
        measure::PKLSQ_ONE(s.x, s.y, s.ycalc, N, p, ifnd);
        benchmark::DoNotOptimize(p);
        if (ifnd != 0) state.SkipWithError("the fit did not converge");
    }
    state.counters["chi2"] = reduced_chi2(s, 4);
}
BENCHMARK(BM_GaussianFit40);

}  // namespace
