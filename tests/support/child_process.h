// Test support: child processes that never outlive their bound. A child still running when its
// bound passes is killed, so a hang fails its test instead of stopping the suite.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Where a child's standard streams go: a file (input read from it, output written to it), or,
// with an empty path, /dev/null; standard output may instead be a pipe the parent reads.
struct ChildStreams {
    std::filesystem::path in;
    std::filesystem::path out;
    std::filesystem::path err;
    bool out_pipe = false;
};

class ChildProcess {
  public:
    // Starts argv (argv[0] the executable's path) in directory `dir`.
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                 const ChildStreams& streams);
    // Kills the child when it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits at most `bound` for the child to end: its exit status (128 + the signal when a
    // signal ended it), or nullopt when it still runs.
    std::optional<int> wait_for(std::chrono::milliseconds bound);
    // Sends SIGTERM, waits at most `bound`, then kills; the exit status.
    int stop(std::chrono::milliseconds bound);
    // Sends signal `sig` to the child (not to its group), while it runs.
    void send(int sig) const;
    // One line of the piped standard output (without its LF), waiting at most `bound`.
    std::optional<std::string> read_line(std::chrono::milliseconds bound);

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::optional<int> status_;
    std::string buffered_;
};

// The next line (without its LF) from descriptor fd, with `pending` the bytes read before and
// not yet taken; waits at most `bound`, nullopt when no whole line comes or the stream ends.
std::optional<std::string> read_line_bounded(int fd, std::string& pending,
                                             std::chrono::milliseconds bound);

struct BoundedRun {
    int status = -1;         // exit status, or -1 when killed on expiry
    bool timed_out = false;  // the bound passed and the child was killed
};

// Runs argv in `dir` to its end or until `bound` passes.
BoundedRun run_bounded(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                       const ChildStreams& streams, std::chrono::milliseconds bound);

// What `body` returns, run in a forked child process; nothing when the child has not ended
// within `timeout` (it is then killed).
std::optional<std::string> output_of_child(const std::function<std::string()>& body,
                                           std::chrono::seconds timeout);

}  // namespace testing_support
