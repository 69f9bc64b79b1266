// The processor time of a 10 s wait on the instrument (DELAY, as the status poll and DEMO wait),
// with the terminal's backend: what a night of waiting costs a core.
#include <benchmark/benchmark.h>

#include <ctime>
#include <sstream>

#include "core/timing.h"
#include "kit/kit.h"
#include "kit/tty/tty_backend.h"

namespace {

double process_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_TenSecondWait(benchmark::State& state) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    kit::tty::TtyBackend terminal(in, out, err, true);
    kit::use_backend(&terminal);
    double processor = 0.0;
    for (auto _ : state) {
        const double before = process_seconds();
        core::DELAY(10'000);
        processor += process_seconds() - before;
    }
    kit::use_backend(nullptr);
    const auto waits = static_cast<double>(state.iterations());
    state.counters["processor_s"] = processor / waits;
    state.counters["core_percent"] = 100.0 * processor / waits / 10.0;
}
BENCHMARK(BM_TenSecondWait)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
