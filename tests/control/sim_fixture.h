// Test support: control routines called in-process against smc9000-sim on a pseudo-terminal.
// The program directory of ShellTest gets a DIFPROF.DAT and the link COM1 to the simulator; the
// port is opened as at start-up. Every test has its own time-out: a watchdog ends the test
// process with a failure when the test has not finished within its seconds, so a hang fails
// that test and not the suite. The clock advances 10 ms at every reading, so that the program's
// busy waits end at once.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/real_session.h"
#include "support/shell_fixture.h"

namespace testing_support {

// The sample instrument of resources/DIFPROF.DAT: motor 2 the omega circle itself, the slit
// motors fitted.
std::string sample_difprof();

// The sample instrument with motor 2 as the theta axis and the slit motors fitted.
std::string theta_axis_difprof();

// Simulator options for that instrument: six motors, motor 2 the theta axis, the start
// positions given (controller coordinates), instant timing, and hard limits at the software
// limits (phi's only when `phi_limited`), then `more` (a later --timing replaces instant).
std::vector<std::string> instrument_options(const std::string& positions,
                                            const std::vector<std::string>& more = {},
                                            bool phi_limited = true);

// The same for the sample instrument, whose motor 2 is the omega circle itself.
std::vector<std::string> omega_circle_options(const std::string& positions);

// The last of the shutter commands "IO1;" and "IO0;" among lines sent ("" when none).
std::string last_shutter_command(const std::vector<std::string>& lines);

class SimControlTest : public ShellTest {
  protected:
    // The simulator's HARD LIMIT record never appears.
    void TearDown() override;
    // Starts the simulator with the options given (--link and --transcript are added), reads
    // the configuration `difprof`, opens the port and reads the positions. Link time bounds are
    // shortened to fractions of a second. False when any of that failed.
    bool start(const std::vector<std::string>& options, const std::string& difprof,
               int seconds = 20);
    // start() for the theta-axis instrument with instrument_options.
    bool start_instrument(const std::string& positions, const std::vector<std::string>& more = {},
                          int seconds = 20);
    // The command lines a typed line sends (queries and ACK left out).
    std::vector<std::string> sent_by(const std::string& line);
    // The simulator's transcript so far: every line it received ("> ") and sent ("< ").
    std::string wire() const;
    // The lines the program sent since the last mark(), ACK and queries left out (after a
    // query of the shutter, answered only when the simulator has handled all lines before).
    std::vector<std::string> commands_since_mark();
    void settle();
    void mark();

  private:
    void stop_watchdog();
    std::unique_ptr<SimProcess> sim_;
    std::size_t mark_ = 0;
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
};

}  // namespace testing_support
