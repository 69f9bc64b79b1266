// Test support for the simulator's own tests: the program's end of the line, opened on the
// simulator's pseudo-terminal, every read bounded.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/real_session.h"
#include "support/shell_fixture.h"

namespace sim_testing {

class SimWire {
  public:
    explicit SimWire(const std::string& device);
    ~SimWire();
    SimWire(const SimWire&) = delete;
    SimWire& operator=(const SimWire&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Sends the line and CR LF.
    void send(const std::string& line);
    // Sends the bytes as they are, without a line end.
    void write(const std::string& bytes);
    // The next line received (CR and LF removed), waiting at most `bound`.
    std::optional<std::string> line(std::chrono::milliseconds bound = std::chrono::seconds(2));
    // Up to n lines, each waited for at most `bound`; fewer when one does not come.
    std::vector<std::string> lines(int n,
                                   std::chrono::milliseconds bound = std::chrono::seconds(2));
    // Sends a query and reads n reply lines.
    std::vector<std::string> ask(const std::string& query, int n = 1);
    // Raw bytes received within `bound` (for replies that are not whole lines).
    std::string bytes(std::chrono::milliseconds bound);
    // The first piece of bytes that arrives within `bound` ("" when none does).
    std::string first_piece(std::chrono::milliseconds bound);
    // Closes the line: the program hangs up.
    void close();

  private:
    int fd_ = -1;
    std::string pending_;
};

// The simulator started with `options` (and at most 20 s to live) in a temporary directory, and
// the line to it: not open when the simulator did not come up.
struct SimOnLine {
    explicit SimOnLine(std::vector<std::string> options);
    testing_support::TempDir dir;
    testing_support::SimProcess sim;
    SimWire wire;

  private:
    static std::vector<std::string> with_bound(std::vector<std::string> options);
};

}  // namespace sim_testing
