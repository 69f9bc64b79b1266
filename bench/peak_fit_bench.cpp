// One profile fit of a final omega scan of 40 points (pseudo-Voigt, eta refined, the alpha1/alpha2
// doublet), and one Gaussian fit of a final chi scan of 40 points, from the centring's start
// values.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "measure/peak_fit.h"

namespace {

constexpr int N = 40;

struct OmegaScan {
    std::array<float, N> x{}, y{}, ycalc{};
    OmegaScan() {
        for (int i = 0; i < N; ++i) {
            const auto k = static_cast<std::size_t>(i);
            x[k] = 30.1F + (static_cast<float>(i) - 19.5F) * 0.045F;
            const float d = (x[k] - 30.1F) / 0.18F;
            // a smooth peak with a deterministic ripple in place of counting noise
            y[k] = std::round(30.0F + 40000.0F * std::exp(-2.7725887F * d * d) +
                              (i % 2 == 0 ? 1.0F : -1.0F) * std::sqrt(30.0F + 40000.0F));
        }
    }
};

void BM_ProfileFit40(benchmark::State& state) {
    OmegaScan s;
    for (auto _ : state) {
        measure::ProfileParams p{s.y[0], 3.0F * 0.045F, 3.0F * 40000.0F, 30.1F, 0.45F, 0.5F};
        std::array<float, 6> esd{};
        float chi2 = 0.0F;
        int istat = -1;
        measure::PKLSQ(s.x, s.y, N, {0.70930F, 0.71359F}, 0.0F, 60.0F, p, {1, 1, 1, 1, 1, 0},
                       s.ycalc, esd, chi2, istat);
        benchmark::DoNotOptimize(p);
        if (istat != 0) state.SkipWithError("the fit did not converge");
    }
}
BENCHMARK(BM_ProfileFit40);

void BM_GaussianFit40(benchmark::State& state) {
    OmegaScan s;
    for (auto _ : state) {
        measure::GaussParams p{s.y[0], 4.0F * 0.045F, 40000.0F * 4.0F * 0.045F, 30.1F};
        int ifnd = -1;
        measure::PKLSQ_ONE(s.x, s.y, s.ycalc, N, p, ifnd);
        benchmark::DoNotOptimize(p);
        if (ifnd != 0) state.SkipWithError("the fit did not converge");
    }
}
BENCHMARK(BM_GaussianFit40);

}  // namespace
