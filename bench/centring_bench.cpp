// One whole centring (CENTER at the present side: omega, omega/2theta, omega and chi searches,
// the final chi and omega scans with their fits, and the drives to the centres) against the
// simulator in instant mode, where moves and counts take no time: the wall time is what the
// centring costs beyond its count time. Each centring starts from the same setting, 0.1 degree
// of omega, 0.5 of chi and 0.08 of 2theta off the peak; the drive there is timed too.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "control/motors.h"
#include "control/moves.h"
#include "control/session.h"
#include "core/command_state.h"
#include "core/file_names.h"
#include "core/target_block.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "kit/kit.h"
#include "kit/tty/tty_backend.h"
#include "measure/centring.h"
#include "shell/config_file.h"
#include "support/centring_crystal.h"
#include "support/child_process.h"

#ifdef DRAVIX_SIM_PATH
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void BM_CentringOverhead(benchmark::State& state) {
    const fs::path dir =
        fs::temp_directory_path() / ("dravix-centring-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "DIFPROF.DAT") << testing_support::centring_difprof();
    std::ofstream(dir / "xtal.txt") << testing_support::crystal_model_text();
    std::istringstream in;
    std::ostringstream out;
    kit::tty::TtyBackend backend(in, out, out, false);
    kit::use_backend(&backend);
    core::FILE_NAMES.PROGDIR = dir.string() + "/";
    core::FILE_NAMES.DATADIR = dir.string() + "/";  // the user log there too
    core::FILE_NAMES.LDATADIR = static_cast<int>(dir.string().size()) + 1;
    core::REALMODE = 1;
    core::CREATE_REAL_MASTER();
    if (shell::READ_DIFPROF() != 0) {
        state.SkipWithError("the configuration is not there");
        return;
    }
    crystal::CRYSTAL_BLOCK.UB = testing_support::crystal_orientation();
    core::Setting start;
    if (crystal::CALCA(crystal::CALPHI(core::Hkl{{1, 2, 3}}), start) != 0) {
        state.SkipWithError("the reflection is out of reach");
        return;
    }
    start(1) += testing_support::CRYSTAL_ZERO_2THETA + 0.08F;
    start(2) += testing_support::CRYSTAL_ZERO_OMEGA - 0.1F;
    start(3) += testing_support::CRYSTAL_ZERO_CHI + 0.5F;
    testing_support::ChildProcess sim(
        {DRAVIX_SIM_PATH, "--link", (dir / "COM1").string(), "--motors", "6", "--theta-axis",
         "--positions", testing_support::controller_positions(start), "--timing", "instant",
         "--crystal", (dir / "xtal.txt").string(), "--max-seconds", "600"},
        dir, {{}, {}, {}, true});
    const bool up = sim.read_line(5s).has_value() && sim.read_line(5s) == "READY";
    if (!up) {
        state.SkipWithError("the simulator is not there");
        return;
    }
    control::OPEN_DIF();
    control::INIT_MOTORS();
    int centred = 0;
    for (auto _ : state) {
        core::TARGET_BLOCK.TANG = start;
        control::DRIVEP();
        const int ifnd = measure::CENTER(measure::CENTRE_THIS_SIDE).ifnd;
        if (core::COMMAND_STATE.ABORT != 0) {
            state.SkipWithError("the centring failed on the link");
            break;
        }
        centred += ifnd == 0 ? 1 : 0;
    }
    state.counters["centred"] = centred;
    control::FINISH();
    kit::use_backend(nullptr);
    std::error_code ec;  // the simulator removes its link as it ends
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_CentringOverhead)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
#endif
