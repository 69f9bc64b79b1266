// Space-group processing and the absence test that data collection runs for every generated
// reflection (LATABS, then ISPABS for the reflections it allows).
#include <benchmark/benchmark.h>

#include <vector>

#include "crystal/space_group.h"
#include "crystal/symmetry.h"

namespace {

const char* const SYMBOLS[] = {"p 1",        "p 1 21/c 1", "p n m a",  "i 41/a m d",
                               "p 63/m m c", "f d -3 m",   "p m -3 m", "i a -3 d"};

// Clears the whole record before the symbol goes in, so nothing derived from an earlier symbol
// reaches the next SYMMETRY().
void set_symbol(const char* symbol) {
    crystal::SPACE_GROUP = {};
    crystal::SPACE_GROUP.SPG = symbol;
}

void BM_Symmetry(benchmark::State& state) {
    const char* symbol = SYMBOLS[state.range(0)];
    for (auto _ : state) {
        // Only SPG is set again on each pass; the other fields stay as the pass before left them.
        crystal::SPACE_GROUP.SPG = symbol;
        benchmark::DoNotOptimize(crystal::SYMMETRY());
    }
    state.SetLabel(symbol);
}
// DenseRange includes both ends, hence the - 1: eight symbols give the arguments 0 to 7.
BENCHMARK(BM_Symmetry)->DenseRange(0, std::size(SYMBOLS) - 1);

// Every reflection of a shell-like box |h|, |k|, |l| <= 12: general and special ones alike.
std::vector<core::Hkl> box() {
    // 25 values per index make 25 * 25 * 25 = 15625 triples, 0 0 0 among them.
    std::vector<core::Hkl> all;
    for (int h = -12; h <= 12; ++h) {
        for (int k = -12; k <= 12; ++k) {
            for (int l = -12; l <= 12; ++l) {
                core::Hkl v;
                v(1) = static_cast<float>(h);
                v(2) = static_cast<float>(k);
                v(3) = static_cast<float>(l);
                all.push_back(v);
            }
        }
    }
    return all;
}

void BM_AbsenceTestPerReflection(benchmark::State& state) {
    const char* symbol = SYMBOLS[state.range(0)];
    set_symbol(symbol);
    // After SkipWithError the timed loop below makes no pass, so a refused symbol yields no
    // timing.
    if (crystal::SYMMETRY() != 0) state.SkipWithError("symbol refused");
    const std::vector<core::Hkl> reflections = box();
    for (auto _ : state) {
        int allowed = 0;
        for (const core::Hkl& v : reflections) {
            // The && keeps ISPABS from running on a reflection that LATABS has already refused.
            allowed += crystal::LATABS(v) == 1 && crystal::ISPABS(v) == 1 ? 1 : 0;
        }
        benchmark::DoNotOptimize(allowed);
    }
    // Counts single reflections as items, so the reported rate is per reflection and not per pass
    // over the box.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(reflections.size()));
    state.SetLabel(symbol);
}
BENCHMARK(BM_AbsenceTestPerReflection)->DenseRange(0, std::size(SYMBOLS) - 1);

}  // namespace
