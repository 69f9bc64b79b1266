// Test support: the program in the real mode against the controller simulator smc9000-sim.
//
// SimProcess starts the simulator in a directory with --link DIR/COMn and --transcript
// DIR/smc9000.wire and waits (bounded) for its READY; it is stopped, at the latest, when the
// object goes. RealSession makes a temporary program directory with a copy of dravix-tty and a
// DIFPROF.DAT, starts the simulator there and runs the program with typed input under a bound:
// a program still running at the bound is killed and the test fails.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "shell_fixture.h"

namespace testing_support {

class SimProcess {
  public:
    // Starts smc9000-sim in `dir` with the given options; fails the test when it does not come
    // up within a few seconds.
    SimProcess(const std::filesystem::path& dir, const std::vector<std::string>& options,
               int port = 1);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ready() const { return ready_; }
    // The pseudo-terminal's slave device that DIR/COMn points to.
    const std::string& device() const { return device_; }
    const std::filesystem::path& link() const { return link_; }
    // The simulator's transcript so far, and what it wrote on its error stream.
    std::string transcript() const;
    std::string errors() const;
    // Waits at most `bound` for the simulator to end by itself (the program hung up).
    std::optional<int> wait_for(std::chrono::milliseconds bound) { return child_->wait_for(bound); }
    // Ends the simulator (after it has handled what the program sent), its exit status.
    int finish();

  private:
    std::filesystem::path dir_;
    std::filesystem::path link_;
    std::unique_ptr<ChildProcess> child_;
    std::string device_;
    bool ready_ = false;
};

struct RealRun {
    std::string out;         // standard output of dravix-tty
    std::string err;         // its standard error (the error and information boxes)
    int status = -1;         // its exit status
    bool timed_out = false;  // it was killed at the bound
};

class RealSession {
  public:
    // The simulator's options (without --link and --transcript; when they do not name
    // --motors, the simulator gets the motors that the configuration's slit word asks for) and
    // the text of DIFPROF.DAT (nullopt: resources/DIFPROF.DAT), and further files (name and
    // text) written into the program directory before the simulator starts, such as a crystal
    // model that the options name or a MAT file.
    explicit RealSession(std::vector<std::string> sim_options = {},
                         std::optional<std::string> difprof = std::nullopt,
                         const std::map<std::string, std::string>& files = {});

    // Runs dravix-tty with the typed lines `input`; a run still going after `bound` is killed
    // and fails the test. The simulator is then ended: a session runs the program once.
    RealRun run(const std::string& input,
                std::chrono::milliseconds bound = std::chrono::seconds(30));

    const TempDir& dir() const { return dir_; }
    SimProcess& sim() { return *sim_; }
    // The simulator's transcript: "> " lines received, "< " lines sent, HARD LIMIT records.
    std::string wire() const { return sim_->transcript(); }
    // The instrument log dravix.log and the user logs (*.LOG, in name order, joined).
    std::string instrument_log() const { return dir_.read("dravix.log"); }
    std::string user_log() const;

  private:
    TempDir dir_;
    std::unique_ptr<SimProcess> sim_;
};

// The simulator's options with --motors added from the configuration's slit word (4 or 6
// motors) unless they name it.
std::vector<std::string> with_motor_count(std::vector<std::string> options,
                                          const std::string& difprof);

// Words of an options file: blanks and line ends separate, "#" starts a comment.
std::vector<std::string> option_words(const std::string& text);

}  // namespace testing_support
