// Cost of the fixed-width fields and of a free-format read: every console line, log entry and
// file record goes through them.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "runtime/format.h"
#include "runtime/free_format.h"

namespace {

// Setting angles as a report writes them.
constexpr std::array<float, 8> ANGLES = {12.3456F,  -45.0F,    179.99995F, 0.0F,
                                         -0.00004F, 1234.567F, 98.76543F,  -360.0F};

void BM_F10_4(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        std::string field = runtime::F(ANGLES[i++ % ANGLES.size()], 10, 4);
        benchmark::DoNotOptimize(field);
    }
}
BENCHMARK(BM_F10_4);

void BM_I5(benchmark::State& state) {
    int n = -600;
    for (auto _ : state) {
        std::string field = runtime::I(n, 5);
        benchmark::DoNotOptimize(field);
        n = n < 99999 ? n + 7 : -600;
    }
}
BENCHMARK(BM_I5);

void BM_E12_4(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        std::string field = runtime::E(ANGLES[i++ % ANGLES.size()], 12, 4);
        benchmark::DoNotOptimize(field);
    }
}
BENCHMARK(BM_E12_4);

// A typed line of four items: a motor number and three reals.
void BM_ReadList4(benchmark::State& state) {
    const std::string line = "  3 12.345, -45.5 1.5e2";
    int motor = 0;
    float a = 0, b = 0, c = 0;
    for (auto _ : state) {
        const int status = runtime::read_list(line, {motor, a, b, c});
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_ReadList4);

}  // namespace
