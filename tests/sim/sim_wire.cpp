/*
 * Talks to a terminal device through a non-blocking descriptor, with deadlines in place of
 * blocking calls. What has been read but not handed out waits in pending_, which line() and
 * bytes() use up before they read more. first_piece() looks only at the descriptor and leaves a
 * copy of its bytes in pending_, so the next line() or bytes() returns them again.
 */
#include "sim_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <utility>

#include "support/child_process.h"

namespace sim_testing {

using Clock = std::chrono::steady_clock;

SimWire::SimWire(const std::string& device) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

SimWire::~SimWire() {
    close();
}

void SimWire::close() {
    if (fd_ >= 0) ::close(fd_);
    // The -1 makes a second close, such as the destructor's, do nothing, and ends the loops of
    // write() and bytes() at once.
    fd_ = -1;
}

void SimWire::send(const std::string& line) {
    write(line + "\r\n");
}

void SimWire::write(const std::string& bytes) {
    std::string_view rest = bytes;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    // A full terminal buffer makes the non-blocking write return -1; the loop then tries again,
    // for 2 seconds at most.
    while (!rest.empty() && fd_ >= 0 && Clock::now() < deadline) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n > 0) rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string SimWire::bytes(std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    std::string got = std::exchange(pending_, {});
    while (fd_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        // A poll that times out or is interrupted goes back to the deadline check above, which
        // ends the loop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[1024];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

std::string SimWire::first_piece(std::chrono::milliseconds bound) {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, static_cast<int>(bound.count())) <= 0) return {};
    char chunk[1024];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) return {};
    const std::string piece(chunk, static_cast<std::size_t>(n));
    pending_ += piece;
    return piece;
}

std::optional<std::string> SimWire::line(std::chrono::milliseconds bound) {
    auto text = testing_support::read_line_bounded(fd_, pending_, bound);
    if (text) std::erase(*text, '\r');
    return text;
}

std::vector<std::string> SimWire::lines(int n, std::chrono::milliseconds bound) {
    std::vector<std::string> got;
    while (static_cast<int>(got.size()) < n) {
        auto l = line(bound);
        // One missing line ends the wait, so a silent simulator costs one bound and not n.
        if (!l) break;
        got.push_back(*l);
    }
    return got;
}

std::vector<std::string> SimWire::ask(const std::string& query, int n) {
    send(query);
    return lines(n);
}

SimOnLine::SimOnLine(std::vector<std::string> options)
    : sim(dir.path(), with_bound(std::move(options))), wire(sim.link().string()) {}

std::vector<std::string> SimOnLine::with_bound(std::vector<std::string> options) {
    options.insert(options.end(), {"--max-seconds", "20"});
    return options;
}

}  // namespace sim_testing
