// Cost of the geometry kernels: setting angles from indices per reflection (the inner step of a
// data collection and of every list command) in both geometry modes, indices from angles, and
// the matrix inverse of orders 3 and 16.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "core/device_block.h"
#include "core/instrument.h"
#include "core/motor_params.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/matrix.h"

namespace {

// A triclinic crystal in a general orientation, Mo radiation, a typical instrument.
void set_instrument(int geomode) {
    // CALPHI, CALCA and HCALC are handed no matrix, wavelength or limits, so these go into
    // program-wide blocks first. Nothing restores them afterwards: each benchmark that needs them
    // sets them again before its loop.
    core::Mat3& ub = crystal::CRYSTAL_BLOCK.UB;
    const std::array<float, 9> by_columns = {0.0912F,  -0.1203F, 0.0417F, 0.0688F, 0.0521F,
                                             -0.0874F, 0.0233F,  0.0561F, 0.0795F};
    ub.e = by_columns;
    core::WAVEL.WAVE = 0.71073F;
    core::SENSE = {1.0F, 1.0F, -1.0F, 1.0F};
    core::DEVICE_BLOCK.GEOMODE = geomode;
    core::DEVICE_BLOCK.PSIMAX = 60.0F;
    const std::array<float, 4> lo = {-10.0F, -60.0F, -180.0F, -180.0F};
    const std::array<float, 4> hi = {120.0F, 120.0F, 180.0F, 180.0F};
    // LOLIM and HILIM count from 1, the arrays from 0: m = 2 takes element 1, the range -60 to
    // 120.
    for (int m = 1; m <= 4; ++m) {
        core::LOLIM(m) = lo[static_cast<std::size_t>(m - 1)];
        core::HILIM(m) = hi[static_cast<std::size_t>(m - 1)];
    }
    core::MOTOR_PARAMS.CLEAR = 20.0F;
}

// The fixed seed repeats the same 1024 reflections from run to run, so timings can be compared.
std::vector<core::Hkl> reflections() {
    std::mt19937 rng(2006);
    std::uniform_int_distribution<int> index(-8, 8);
    std::vector<core::Hkl> hkl(1024);
    for (core::Hkl& h : hkl) {
        // Braces evaluate left to right, which fixes the draw that each index receives.
        h = core::Hkl{{static_cast<float>(index(rng)), static_cast<float>(index(rng)),
                       static_cast<float>(index(rng))}};
    }
    return hkl;
}

// CALPHI and CALCA for one reflection, the limit test included.
void angles_from_indices(benchmark::State& state, int geomode) {
    set_instrument(geomode);
    const std::vector<core::Hkl> hkl = reflections();
    std::size_t i = 0;
    for (auto _ : state) {
        core::Setting angles;
        // The mask wraps the counter without a division and fits only a list of 1024: 1023 is
        // followed by element 0. Refused reflections are timed too, as the status is not tested.
        const int status = crystal::CALCA(crystal::CALPHI(hkl[i++ & 1023]), angles);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(angles);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CALCA_bisecting(benchmark::State& state) {
    angles_from_indices(state, 0);
}
BENCHMARK(BM_CALCA_bisecting);

void BM_CALCA_fixed_phi(benchmark::State& state) {
    angles_from_indices(state, 1);
}
BENCHMARK(BM_CALCA_fixed_phi);

void BM_HCALC(benchmark::State& state) {
    set_instrument(0);
    std::vector<core::Setting> settings;
    for (const core::Hkl& h : reflections()) {
        core::Setting a;
        // Only settings that CALCA accepts are kept, so their number is not known beforehand; the
        // loop below therefore wraps with a modulo, which needs at least one.
        if (crystal::CALCA(crystal::CALPHI(h), a) == 0) settings.push_back(a);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // A fresh copy leaves the list as built, whatever HCALC does with its argument.
        core::Setting a = settings[i++ % settings.size()];
        core::Hkl h;
        const int status = crystal::HCALC(a, h);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HCALC);

// A well-conditioned matrix of order n stored by columns.
std::vector<float> test_matrix(int n) {
    std::mt19937 rng(1967);
    std::uniform_real_distribution<float> any(-1.0F, 1.0F);
    std::vector<float> a(static_cast<std::size_t>(n * n));
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Row i of column j. The diagonal outweighs the rest of its row, so an inverse exists:
            // for n = 3 it is at least 5 against at most 2, for n = 16 at least 31 against 15.
            a[static_cast<std::size_t>(j * n + i)] = any(rng) + (i == j ? 2.0F * n : 0.0F);
        }
    }
    return a;
}

void BM_MINV(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<float> a = test_matrix(n);
    // A separate output keeps the input unchanged, so every pass inverts the same matrix.
    std::vector<float> inverse(a.size());
    for (auto _ : state) {
        float det = 0.0F;
        const int status = crystal::MINV(a, inverse, n, n, det);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(inverse.data());
        benchmark::DoNotOptimize(det);
    }
}
BENCHMARK(BM_MINV)->Arg(3)->Arg(16);

}  // namespace
