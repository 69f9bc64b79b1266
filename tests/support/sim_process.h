// Test support: smc9000-sim as a child process, started and waited for READY within a bound,
// and ended by SIGTERM.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

class SimProcess {
  public:
    SimProcess() = default;
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    // Runs `program` with `args` and waits at most ready_ms for its line READY.
    bool start(const std::string& program, const std::vector<std::string>& args, int ready_ms);
    void stop();

  private:
    pid_t pid_ = -1;
};

}  // namespace testing_support
