// A step scan of 200 points against the simulator in instant mode with a count time that rounds
// to nothing: what the scan costs beyond its counting (the program lines, the waits, the count
// array of 200 lines, the plot).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "control/motors.h"
#include "control/scans.h"
#include "control/session.h"
#include "core/command_state.h"
#include "core/file_names.h"
#include "core/window.h"
#include "kit/kit.h"
#include "kit/tty/tty_backend.h"
#include "shell/config_file.h"
#include "support/child_process.h"

#ifdef DRAVIX_SIM_PATH
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void BM_Scan200PointsOverhead(benchmark::State& state) {
    const fs::path dir =
        fs::temp_directory_path() / ("dravix-scan-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(DRAVIX_SOURCE_DIR) / "resources" / "DIFPROF.DAT", dir / "DIFPROF.DAT",
                  fs::copy_options::overwrite_existing);
    testing_support::ChildProcess sim(
        {DRAVIX_SIM_PATH, "--link", (dir / "COM1").string(), "--motors", "6", "--positions",
         "0,0,0,0,2,2", "--timing", "instant", "--max-seconds", "600"},
        dir, {{}, {}, {}, true});
    const bool up = sim.read_line(5s).has_value() && sim.read_line(5s) == "READY";
    std::istringstream in;
    std::ostringstream out;
    kit::tty::TtyBackend backend(in, out, out, false);
    kit::use_backend(&backend);
    // Both logs in the benchmark's own directory, never in the directory it is started from.
    core::FILE_NAMES.PROGDIR = dir.string() + "/";
    core::FILE_NAMES.DATADIR = dir.string() + "/";
    core::FILE_NAMES.MATNAME = "BENCH";
    core::REALMODE = 1;
    core::CREATE_REAL_MASTER();
    if (!up || shell::READ_DIFPROF() != 0) {
        state.SkipWithError("the simulator or the configuration is not there");
        return;
    }
    control::OPEN_DIF();
    control::INIT_MOTORS();
    float step = 0.01F;
    for (auto _ : state) {
        if (control::RUNSCAN(control::SCAN_CHI, step, 0.1F, 200).status != 0 ||
            core::COMMAND_STATE.ABORT != 0) {
            state.SkipWithError("the scan failed");
            break;
        }
        step = -step;  // back and forth, so that chi stays where it was
    }
    state.counters["points"] = 200;
    control::FINISH();
    kit::use_backend(nullptr);
    std::error_code ec;  // the simulator removes its link as it ends
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_Scan200PointsOverhead)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
#endif
