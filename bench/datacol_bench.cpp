// One reflection's measurement overhead beyond its count time: dravix-tty measures reflections
// with INTS against the controller simulator in instant mode (moves and counts take no time),
// so the whole wall time is overhead: the drive, the scan program's loading and start, the
// count array, the integration, the console line and the data-file record written and flushed.
// The session with no reflection gives the fixed cost of start-up; the difference per
// reflection is the overhead of one.
//
// The check and append of one record to a data file of 10 and of 30,000 records: the check
// reads a bounded tail of the file, so its cost per record stays flat as the file grows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file_names.h"
#include "measure/std_data.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

// One scan record of 20 steps, numbered seq.
std::string bench_record(int seq) {
    std::vector<long long> counts(20, 1234);
    float cfac = 1.0F;
    core::Setting at;
    at.e = {20.0F, 10.0F, 30.0F, 40.0F};
    std::string r;
    measure::WRITE_REF_STDDATA(r, seq, {1, 2, 3}, 0.0F, at, 20, 0.05F, cfac, 0, 'N', counts);
    return r;
}

void BM_AppendToDataFile(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    const fs::path d =
        fs::temp_directory_path() / ("dravix-append-bench-" + std::to_string(getpid()));
    fs::create_directories(d);
    {
        std::string text;
        measure::WRITE_HEADER_STDDATA(text, {10, 10, 10, 90, 90, 90, 1000}, core::Mat3{}, 1.0F,
                                      "B");
        for (int i = 1; i <= records; ++i) text += bench_record(i);
        std::ofstream(d / "data.rfl", std::ios::binary) << text;
    }
    core::FILE_NAMES.DATSET = 1;
    core::FILE_NAMES.DATDIR = d.string() + "/";
    core::FILE_NAMES.DATFILE = "data.rfl";
    const std::string record = bench_record(records + 1);
    for (auto _ : state) {
        if (measure::append_to_data_file(record) != 0) state.SkipWithError("not appended");
    }
    state.counters["records"] = records;
    core::reset_file_names();
    fs::remove_all(d);
}
BENCHMARK(BM_AppendToDataFile)->Arg(10)->Arg(30000)->Unit(benchmark::kMicrosecond);

#ifdef DRAVIX_SIM_PATH

using namespace std::chrono_literals;

fs::path session_directory(int reflections) {
    const fs::path d =
        fs::temp_directory_path() /
        ("dravix-datacol-bench-" + std::to_string(getpid()) + "-" + std::to_string(reflections));
    fs::create_directories(d);
    fs::copy_file(DRAVIX_TTY_PATH, d / "dravix-tty", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(DRAVIX_SOURCE_DIR) / "resources" / "DIFPROF.DAT", d / "DIFPROF.DAT",
                  fs::copy_options::overwrite_existing);
    // 13 steps of 0.05 degrees, 1 s each: 13 s of counting per reflection on an instrument.
    std::ofstream(d / "xtal.mat")
        << "TITLE BENCHMARK\n"
           "CELL     10.0000   10.0000   10.0000   90.0000   90.0000   90.0000 1000.0000\n"
           "UB      0.100000  0.000000  0.000000\n"
           "UB      0.000000  0.100000  0.000000\n"
           "UB      0.000000  0.000000  0.100000\n"
           "WAVEL     1  0.710730  0.000000  0.000000\n"
           "SCANS1   50.00    3.00    4.00  200.00  1.0000  0.5000  2.0000  2.0000\n"
           "SCANS2   19   21    0    1    0.4000    0.6000    0.2000    0.5000\n"
           "DEVICE 0 0 1 1    0.00 -180.00  180.00 -180.00  180.00    0.00    0.00\n"
           "REFLECTION LIST START\nNREFLN    0\nREFLECTION LIST END\n"
           "SGROUP    0p 1\n"
           "DSCAN1  0.6000  0.0000\n"
           "DSCAN2   2.0   1.0 0.0500   1.0   0.0  20.0   3.0   0.0 10.00   0.0  3.00   0.0\n"
           "HKLORD   0   1   0   1   0   1   1   2   3\n"
           "ALLSTD    0  100\n"
           "HKLST   1    0    0    0    0\nHKLST   2    0    0    0    0\n"
           "HKLST   3    0    0    0    0\nHKLST   4    0    0    0    0\n"
           "HKLST   5    0    0    0    0\n"
           "SHELL     1    3.000   40.000    1\n";
    std::string typed = "y\nxtal.mat\nSET DATF\ndata.rfl\ny\nINTS\ny\n";
    for (int i = 0; i < reflections; ++i) typed += "2 0 0\n";
    typed += "0 0 0\n";  // then the end of input closes the program without parking
    std::ofstream(d / "typed") << typed;
    return d;
}

// Runs the program beside the simulator (started first, waited for until READY, both bounded).
void run_session(const fs::path& dir) {
    const std::string crystal =
        std::string(DRAVIX_SOURCE_DIR) + "/tests/fixtures/datacol/cubic_crystal.txt";
    testing_support::ChildProcess sim(
        {DRAVIX_SIM_PATH, "--link", "COM1", "--motors", "6", "--positions", "0,0,0,0,2,2",
         "--timing", "instant", "--crystal", crystal, "--max-seconds", "60"},
        dir, {{}, {}, {}, true});
    // Its device's path, then READY.
    if (!sim.read_line(5s) || sim.read_line(5s) != "READY") return;
    testing_support::run_bounded({(dir / "dravix-tty").string()}, dir, {dir / "typed", {}, {}},
                                 60s);
    sim.wait_for(5s);
}

void BM_IntsSession(benchmark::State& state) {
    const int reflections = static_cast<int>(state.range(0));
    const fs::path dir = session_directory(reflections);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(dir / "data.rfl");
        fs::remove(dir / "COM1");
        state.ResumeTiming();
        run_session(dir);
    }
    state.counters["reflections"] = reflections;
    fs::remove_all(dir);
}
BENCHMARK(BM_IntsSession)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(10);

#endif

}  // namespace
