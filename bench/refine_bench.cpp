// Indexing with a known cell (INDC) on 3 and on 10 selected reflections of a monoclinic and a
// triclinic crystal, the cell from 60 2theta values (TLSQ) and the constrained refinement
// (CLSQ) of 16 reflections, each a whole command with its console output (sent nowhere).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>

#include "../tests/crystal/indc_lists.h"
#include "../tests/crystal/refine_fixture.h"
#include "core/command_state.h"
#include "core/file_names.h"
#include "crystal/constrained_refinement.h"
#include "crystal/crystal_block.h"
#include "crystal/indexing.h"
#include "crystal/tth_refinement.h"
#include "kit/kit.h"
#include "kit/tty/tty_backend.h"

namespace {

// A terminal that reads nothing and prints nowhere; the user log, which every console line is
// appended to as in a session, lives in the temporary directory for the run.
class QuietConsole {
  public:
    QuietConsole() : backend_(in_, out_, out_, false) {
        kit::use_backend(&backend_);
        const std::string dir = std::filesystem::temp_directory_path().string() + "/";
        core::FILE_NAMES.DATADIR = dir;
        core::FILE_NAMES.PROGDIR = dir;
        core::FILE_NAMES.MATNAME = "dravix-refine-bench";
    }
    ~QuietConsole() {
        kit::use_backend(nullptr);
        std::filesystem::remove(core::FILE_NAMES.DATADIR.str() + "dravix-refine-bench.LOG");
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;
    // Drops what was printed so far.
    void clear() { out_.str({}); }
    // What was printed since the last clear().
    std::string printed() const { return out_.str(); }

  private:
    std::istringstream in_;
    std::ostringstream out_;
    kit::tty::TtyBackend backend_;
};

// The whole command, keyword and answer, from the same matrix each time; what the last one
// printed.
std::string run_indc(benchmark::State& state, QuietConsole& console, const char* tolerances) {
    const core::Mat3 start = crystal::CRYSTAL_BLOCK.UB;
    std::string printed;
    for (auto _ : state) {
        crystal::CRYSTAL_BLOCK.UB = start;
        core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
        crystal::INDXC();
        core::COMMAND_STATE.INPUT_LINE = tolerances;
        crystal::INDXC();
        printed = console.printed();
        console.clear();
    }
    return printed;
}

void indc(benchmark::State& state, const char* name, const char* tolerances) {
    QuietConsole console;
    const testing_support::RefineFixture fx("indc", name);
    fx.install();
    const auto selected = static_cast<int>(state.range(0));
    for (int i = selected; i < core::REFLECTION_LIST.NREF; ++i) {
        core::REFLECTION_LIST.USE[static_cast<std::size_t>(i)] = 0;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        crystal::CRYSTAL_BLOCK.CELL[i] = static_cast<float>(fx.row("CELL")[i]);
    }
    run_indc(state, console, tolerances);
}

void BM_IndcMonoclinic(benchmark::State& state) {
    indc(state, "monoclinic_plus", "0.02 0.02");
}
void BM_IndcTriclinic(benchmark::State& state) {
    indc(state, "triclinic_plus", "0.02 0.02");
}
// Tolerances so tight that no pair gives a candidate: the whole search over every pair.
void BM_IndcTriclinicExhaustive(benchmark::State& state) {
    indc(state, "triclinic_plus", "0.0001 0.0001");
}
BENCHMARK(BM_IndcMonoclinic)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndcTriclinic)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndcTriclinicExhaustive)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

// INDC on lists of up to 60 reflections (tests/crystal/indc_lists.h) with the given cell in CELL.
void indc_list(benchmark::State& state, const std::array<double, 9>& ub,
               testing_support::LastEntry last, const char* tolerances) {
    QuietConsole console;
    testing_support::install_indc_list(ub, 0.71073, static_cast<int>(state.range(0)), last);
    crystal::CRYSTAL_BLOCK.UB = {};
    for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
    run_indc(state, console, tolerances);
}

// The triclinic crystal, one reflection of which fits no index, at the default tolerances: no
// trial can index that one, so the search ends at the first that indexes all the others.
void BM_IndcTriclinicOneUnindexable(benchmark::State& state) {
    indc_list(state, testing_support::triclinic_crystal(), testing_support::LastEntry::unindexable,
              "1 1");
}
// The same with the last reflection's 2theta fitting indices, only its direction none: no
// bound on the count ends the search early, every pair is searched.
void BM_IndcTriclinicOneMisdirected(benchmark::State& state) {
    indc_list(state, testing_support::triclinic_crystal(), testing_support::LastEntry::turned,
              "1 1");
}
// The triclinic crystal's reflections against a cubic cell of 50 Angstrom: large index limits,
// and tolerances under which no pair gives a candidate.
void BM_IndcCubic50NoCandidate(benchmark::State& state) {
    const std::array<double, 9> ub = testing_support::triclinic_crystal();
    static_cast<void>(testing_support::cubic_crystal(50.0));
    indc_list(state, ub, testing_support::LastEntry::kept, "0.001 0.001");
}
// Reflections of a cubic crystal of 50 Angstrom, found again.
void BM_IndcCubic50(benchmark::State& state) {
    indc_list(state, testing_support::cubic_crystal(50.0), testing_support::LastEntry::kept,
              "0.01 0.01");
}
BENCHMARK(BM_IndcTriclinicOneUnindexable)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndcTriclinicOneMisdirected)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndcCubic50NoCandidate)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndcCubic50)->Arg(60)->Unit(benchmark::kMillisecond);

// Crystals an operator meets, each list with one spoiled reflection so that no trial indexes
// all and the search runs over every pair (the first argument the number of reflections, the
// second the threads of the search, 0 for every core), at the default tolerances.
void indc_spoiled(benchmark::State& state, const std::array<double, 6>& cell,
                  testing_support::LastEntry last) {
    crystal::use_search_threads(static_cast<int>(state.range(1)));
    indc_list(state, testing_support::crystal_of(cell), last, "1 1");
    crystal::use_search_threads(0);
}
constexpr std::array<double, 6> TRICLINIC_600{7.12, 8.43, 10.25, 78.3, 85.6, 72.9};
constexpr std::array<double, 6> TRICLINIC_1800{10.7, 12.1, 15.2, 82.4, 76.9, 68.5};
constexpr std::array<double, 6> TRICLINIC_2600{11.2, 13.5, 18.4, 85.0, 80.0, 75.0};
constexpr std::array<double, 6> MONOCLINIC_2600{9.8, 14.2, 18.6, 90.0, 98.3, 90.0};

void BM_IndcTriclinic600Shifted(benchmark::State& state) {
    indc_spoiled(state, TRICLINIC_600, testing_support::LastEntry::shifted);
}
void BM_IndcTriclinic600Swung(benchmark::State& state) {
    indc_spoiled(state, TRICLINIC_600, testing_support::LastEntry::swung);
}
void BM_IndcTriclinic1800Swung(benchmark::State& state) {
    indc_spoiled(state, TRICLINIC_1800, testing_support::LastEntry::swung);
}
void BM_IndcTriclinic2600Shifted(benchmark::State& state) {
    indc_spoiled(state, TRICLINIC_2600, testing_support::LastEntry::shifted);
}
void BM_IndcMonoclinic2600Shifted(benchmark::State& state) {
    indc_spoiled(state, MONOCLINIC_2600, testing_support::LastEntry::shifted);
}
// Growth with the number of reflections, on every core and on one.
void growth(benchmark::internal::Benchmark* b) {
    for (const int threads : {0, 1}) {
        for (int n = 10; n <= 60; n += 10) b->Args({n, threads});
    }
}
void sizes(benchmark::internal::Benchmark* b) {
    for (const int threads : {0, 1}) {
        for (const int n : {30, 40}) b->Args({n, threads});
    }
}
BENCHMARK(BM_IndcTriclinic600Shifted)->Apply(growth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndcTriclinic600Swung)->Apply(growth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndcTriclinic1800Swung)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndcTriclinic2600Shifted)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndcMonoclinic2600Shifted)->Apply(sizes)->Unit(benchmark::kMillisecond);

// A wrong cell typed for a 60-reflection list (the triclinic crystal's reflections against a
// cubic cell of 25 Angstrom, a wide 2theta tolerance and a narrow angle tolerance): no trial
// indexes them all, and the index pairs to compare pass their bound of time, so the search
// stops after about the same wall time on one thread, on four and on every core (the argument,
// 0 for every core). The bounds are shortened to 1/64 here: a stop after about two seconds.
void BM_IndcWrongCellStopped(benchmark::State& state) {
    crystal::use_search_threads(static_cast<int>(state.range(0)));
    crystal::INDC_STATE.BOUND_SHARE = 1.0 / 64.0;
    QuietConsole console;
    const std::array<double, 9> ub = testing_support::triclinic_crystal();
    static_cast<void>(testing_support::cubic_crystal(25.0));
    testing_support::install_indc_list(ub, 0.71073, 60, testing_support::LastEntry::kept);
    crystal::CRYSTAL_BLOCK.UB = {};
    for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
    const std::string last = run_indc(state, console, "3 0.001");
    // 1 when the search was stopped by a bound of time, as it should be.
    state.counters["stopped"] = last.find("INDC stopped: more than") != std::string::npos ? 1 : 0;
    crystal::INDC_STATE.BOUND_SHARE = 1.0;
    crystal::use_search_threads(0);
}
BENCHMARK(BM_IndcWrongCellStopped)
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_Tlsq60(benchmark::State& state) {
    QuietConsole console;
    const testing_support::RefineFixture fx("tlsq", "triclinic_60");
    fx.install();
    for (auto _ : state) {
        crystal::TTHREFINE(crystal::TRICLINIC);
        console.clear();
    }
}
BENCHMARK(BM_Tlsq60)->Unit(benchmark::kMillisecond);

void BM_ClsqMonoclinic(benchmark::State& state) {
    QuietConsole console;
    const testing_support::RefineFixture fx("clsq", "monoclinic_b");
    fx.install();
    for (auto _ : state) {
        crystal::LSVEC(crystal::MONOCLINIC_B);
        console.clear();
    }
}
BENCHMARK(BM_ClsqMonoclinic)->Unit(benchmark::kMillisecond);

}  // namespace
