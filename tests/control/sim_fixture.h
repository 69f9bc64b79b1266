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

// The sample instrument with motor 2 as the theta axis and the slit motors fitted.
std::string theta_axis_difprof();

class SimControlTest : public ShellTest {
  protected:
    void TearDown() override;
    // Starts the simulator with the options given (--link and --transcript are added), reads
    // the configuration `difprof`, opens the port and reads the positions. Link time bounds are
    // shortened to fractions of a second. False when any of that failed.
    bool start(const std::vector<std::string>& options, const std::string& difprof,
               int seconds = 20);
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
