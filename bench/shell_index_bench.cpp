// Index generation of the shell collection for a large shell: a 30 Angstrom monoclinic cell
// to a resolution of 0.6 Angstrom (Mo K-alpha, 2theta up to 72.6 degrees), every quadrant,
// the walk through the ranges with the shell test and the absence test of every reflection.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/space_group.h"
#include "crystal/symmetry.h"
#include "measure/datacol_params.h"
#include "measure/shell_index.h"

namespace {

void set_up_large_shell() {
    const float cell[6] = {30.0F, 30.0F, 30.0F, 90.0F, 105.0F, 90.0F};
    core::Mat3 b;
    if (crystal::CALCB(cell, b) != 0) return;
    crystal::CRYSTAL_BLOCK.UB = b;
    core::WAVEL.NWAVE = 1;
    core::WAVEL.WAVE = 0.71073F;
    crystal::SPACE_GROUP = {};
    crystal::SPACE_GROUP.SPG = "c 1 2/c 1";
    if (crystal::SYMMETRY() != 0) return;
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    const float tth_max = 2.0F * std::asin(0.71073F / (2.0F * 0.6F)) * 57.29578F;
    d.SHELLTH[0] = {0.0F, tth_max};
    d.SHELLON[0] = 1;
    d.ISHELL = 1;
    d.QUAD = {-1, 1, -1, 1, -1, 1};
    d.INCORD = {1, 2, 3};
}

void BM_ShellIndexGeneration(benchmark::State& state) {
    set_up_large_shell();
    long inside = 0;
    long allowed = 0;
    for (auto _ : state) {
        inside = 0;
        allowed = 0;
        measure::SETINDEX();
        measure::IndexTriple h = measure::DATACOL_PARAMS.HKLSTART;
        do {
            if (measure::INSHELL(h) == 0) {
                ++inside;
                allowed += measure::ALLOWED();
            }
        } while (measure::advance_in_shell(h));
        benchmark::DoNotOptimize(allowed);
    }
    state.counters["reflections"] = static_cast<double>(inside);
    state.counters["allowed"] = static_cast<double>(allowed);
    state.counters["time_per_reflection"] = benchmark::Counter(
        static_cast<double>(inside),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShellIndexGeneration)->Unit(benchmark::kMillisecond);

}  // namespace
