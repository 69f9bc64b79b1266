// clang-format off
// The link's LINE_MAX before the system headers that define a macro of that name.
#include "control/link.h"
// clang-format on
#include "control/sim_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "control/link_timing.h"
#include "control/motors.h"
#include "control/session.h"
#include "core/command_state.h"
#include "runtime/clock.h"
#include "shell/config_file.h"

namespace testing_support {

std::string sample_difprof() {
    std::ifstream f(std::string(DRAVIX_SOURCE_DIR) + "/resources/DIFPROF.DAT");
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

std::string theta_axis_difprof() {
    std::string s = sample_difprof();
    // CONFIG value 5: motor 2 carries omega + 2theta / 2.
    const std::string plain = "CONFIG    1    1    1    1    0";
    const auto at = s.find(plain);
    // Both texts are equally long, so whatever follows them keeps its column. When the line is
    // absent the text comes back unchanged.
    if (at != std::string::npos) s.replace(at, plain.size(), "CONFIG    1    1    1    1    1");
    return s;
}

std::vector<std::string> instrument_options(const std::string& positions,
                                            const std::vector<std::string>& more,
                                            bool phi_limited) {
    std::string limits = "1:-10:120,2:-60:60,3:-180:180,5:0:10,6:0:10";
    if (phi_limited) limits += ",4:-180:180";
    std::vector<std::string> o = {"--motors", "6",       "--theta-axis",  "--positions", positions,
                                  "--timing", "instant", "--hard-limits", limits};
    o.insert(o.end(), more.begin(), more.end());
    return o;
}

std::vector<std::string> omega_circle_options(const std::string& positions) {
    std::vector<std::string> o = instrument_options(positions);
    std::erase(o, "--theta-axis");
    return o;
}

std::string last_shutter_command(const std::vector<std::string>& lines) {
    std::string last;
    for (const std::string& l : lines) {
        if (l == "IO1;" || l == "IO0;") last = l;
    }
    return last;
}

bool SimControlTest::start_instrument(const std::string& positions,
                                      const std::vector<std::string>& more, int seconds) {
    return start(instrument_options(positions, more), theta_axis_difprof(), seconds);
}

std::vector<std::string> SimControlTest::sent_by(const std::string& line) {
    // The mark must be set before the line runs; commands_since_mark() then settles the link, so
    // lines still under way are included.
    mark();
    (void)output_of(line);
    return commands_since_mark();
}

bool SimControlTest::start(const std::vector<std::string>& options, const std::string& difprof,
                           int seconds) {
    // Started first, so that its time covers the simulator's start, the configuration and the
    // opening of the port as well as the test.
    watchdog_ = std::thread([this, seconds] {
        std::unique_lock lock(mutex_);
        if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
            std::fprintf(stderr, "test timed out after %d s\n", seconds);
            // _Exit ends the process without destructors or exit handlers, which could wait for
            // the very thread that hangs.
            std::_Exit(1);
        }
    });
    static std::atomic<long long> ticks{0};
    runtime::set_clock([] {
        // Example: the 6100th reading is 61000 ms, which gives 10:01:01.000.
        const long long ms = 10 * ++ticks;
        return runtime::LocalTime{2026,
                                  12,
                                  17,
                                  10,
                                  static_cast<int>(ms / 60000 % 60),
                                  static_cast<int>(ms / 1000 % 60),
                                  static_cast<int>(ms % 1000)};
    });
    // The waits of the program (the status poll, DEMO's dwell) pass at once: slept time is
    // counted, not spent.
    static std::atomic<long long> slept_ms{0};
    runtime::set_monotonic_clock({[] { return std::chrono::milliseconds(slept_ms.load()); },
                                  [](std::chrono::milliseconds d) { slept_ms += d.count(); }});
    dir().write("DIFPROF.DAT", difprof);
    // With 20 seconds the simulator gets 25: it outlives the watchdog, so a hang is reported as a
    // time-out rather than as a lost simulator.
    std::vector<std::string> args = {"--max-seconds", std::to_string(seconds + 5)};
    args.insert(args.end(), options.begin(), options.end());
    sim_ = std::make_unique<SimProcess>(dir().path(), args);
    if (!sim_->ready()) return false;
    control::LINK_TIMING = {.REPLY_MS = 400, .QUIET_MS = 50, .IDLE_MARGIN_S = 3, .LATE_MS = 200};
    core::REALMODE = 1;
    if (shell::READ_DIFPROF() != 0) return false;
    control::OPEN_DIF();
    // OPEN_DIF reports failure through ABORT, so it has to be looked at here, or the positions
    // would be read over a link that did not open.
    if (core::COMMAND_STATE.ABORT != 0) return false;
    control::INIT_MOTORS();
    return core::COMMAND_STATE.ABORT == 0;
}

void SimControlTest::stop_watchdog() {
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex, so the watchdog cannot test the flag and then miss the
        // notification.
        finished_ = true;
    }
    done_.notify_all();
    // A std::thread destroyed while joinable terminates the process, so it is joined here;
    // joinable() is false for a test that never called start().
    if (watchdog_.joinable()) watchdog_.join();
}

void SimControlTest::TearDown() {
    if (sim_) {
        settle();
        EXPECT_EQ(wire().find("HARD LIMIT"), std::string::npos) << wire();
    }
    // FINISH runs while the simulator still exists, and the watchdog is stopped after both are
    // done, so a hang at the end is caught too. The transcript was settled and searched before,
    // while the link was still in use.
    if (core::REALMODE == 1) control::FINISH();
    sim_.reset();
    control::LINK_TIMING = {};
    stop_watchdog();
    runtime::set_monotonic_clock({});
    ShellTest::TearDown();
}

std::string SimControlTest::wire() const {
    return sim_ ? sim_->transcript() : std::string();
}

void SimControlTest::mark() {
    mark_ = wire().size();
}

void SimControlTest::settle() {
    // The simulator has handled every line sent before it answers this query.
    const int abort = core::COMMAND_STATE.ABORT;
    control::SEND9000("?IO;");
    (void)control::READ9000();
    control::SEND_ACK();
    // The query may itself set ABORT; the saved value is put back so that a test sees what its own
    // commands left.
    core::COMMAND_STATE.ABORT = abort;
}

std::vector<std::string> SimControlTest::commands_since_mark() {
    settle();
    std::istringstream in(wire().substr(mark_));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("> ", 0) != 0) continue;
        const std::string text = line.substr(2);
        // This also drops the query and ACK that settle() has just added: "> IO1;" gives IO1;,
        // while "> ?IO;" and "> <ACK>" are left out.
        if (text == "<ACK>" || text.rfind('?', 0) == 0) continue;
        lines.push_back(text);
    }
    return lines;
}

}  // namespace testing_support
