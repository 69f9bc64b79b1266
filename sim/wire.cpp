/*
 * Carries the simulator's side of the serial line over a pseudo-terminal and records the traffic.
 * Wire::open must succeed before receive or send is used: it makes the terminal raw and publishes
 * its slave through the symbolic link. receive gathers bytes into pending_ until a line feed
 * completes a line, and send writes a reply within a time bound, so a reader that has stopped
 * can't block the simulator for good. Transcript is independent of Wire and gets its lines from
 * the caller.
 */
#include "wire.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace sim {

namespace fs = std::filesystem;

// Longest wait for the program to take a reply off the line before it is dropped.
static constexpr int WRITE_BOUND_MS = 2000;
// Pause inside a reply sent in two pieces.
static constexpr auto SPLIT_PAUSE = std::chrono::milliseconds(50);

Wire::~Wire() {
    std::error_code ec;
    // The link is removed only while it still points at this slave, so a link that another process
    // has since redirected is left alone.
    if (!link_.empty() && fs::is_symlink(link_, ec) && fs::read_symlink(link_, ec) == slave_) {
        fs::remove(link_, ec);
    }
    if (slave_hold_ >= 0) ::close(slave_hold_);
    if (master_ >= 0) ::close(master_);
}

bool Wire::open(const std::string& link, std::string& error) {
    // O_NONBLOCK makes a write to a full line return EAGAIN instead of blocking, which the
    // deadline in write_all depends on.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    slave_ = ::ptsname(master_);
    slave_hold_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
    // Raw mode turns off echo and line-ending translation, either of which would alter the
    // protocol's bytes.
    termios t{};
    if (slave_hold_ < 0 || ::tcgetattr(slave_hold_, &t) != 0) {
        error = "cannot open " + slave_;
        return false;
    }
    ::cfmakeraw(&t);
    ::tcsetattr(slave_hold_, TCSANOW, &t);
    std::error_code ec;
    // symlink_status does not follow the link, so a dangling link from an earlier run is
    // recognised and replaced, while a real file or directory is refused.
    if (fs::exists(fs::symlink_status(link, ec)) && !fs::is_symlink(fs::symlink_status(link, ec))) {
        error = link + " exists and is not a symbolic link";
        return false;
    }
    // The link is made under a name with the process id and then renamed over the old one. The
    // rename replaces it in one step, so a program opening the link finds the old or the new
    // target, not a gap.
    const std::string fresh = link + ".new" + std::to_string(::getpid());
    fs::remove(fresh, ec);
    fs::create_symlink(slave_, fresh, ec);
    if (!ec) fs::rename(fresh, link, ec);
    if (ec) {
        error = "cannot make the link " + link + ": " + ec.message();
        return false;
    }
    link_ = link;
    return true;
}

std::vector<std::string> Wire::receive(int ms) {
    std::vector<std::string> lines;
    pollfd p{master_, POLLIN, 0};
    // A timeout and a signal both return no lines, which gives the caller's loop a chance to look
    // at its termination flag.
    if (::poll(&p, 1, ms) <= 0) return lines;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
        // The program has the port open: from now on its closing is a hang-up.
        if (slave_hold_ >= 0) {
            ::close(slave_hold_);
            slave_hold_ = -1;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            // A line may span several calls: "?P" in one read and ";" with its line feed in the
            // next give "?P;" on the second call.
            if (c == '\n') {
                lines.push_back(std::exchange(pending_, {}));
            } else if (c != '\r') {
                pending_ += c;
            }
        }
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (slave_hold_ < 0) hung_up_ = true;
    }
    return lines;
}

void Wire::write_all(std::string_view bytes) {
    // The deadline covers the whole call. When it passes, the unsent rest is dropped and the
    // caller is not told.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(WRITE_BOUND_MS);
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        if (std::chrono::steady_clock::now() > deadline) return;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
}

void Wire::send(std::string_view line, bool split) {
    const std::string bytes = std::string(line) + "\r\n";
    if (!split) {
        write_all(bytes);
        return;
    }
    // The CR LF is counted in the halves: the reply "1" is three bytes and goes out as "1", then
    // CR LF.
    const std::size_t half = bytes.size() / 2;
    write_all(std::string_view(bytes).substr(0, half));
    std::this_thread::sleep_for(SPLIT_PAUSE);
    write_all(std::string_view(bytes).substr(half));
}

Transcript::Transcript(const std::string& path) {
    if (!path.empty()) file_.open(path, std::ios::trunc);
}

static std::string shown(std::string_view line) {
    std::string text;
    for (char c : line) {
        if (c == '\x06') {
            text += "<ACK>";
        } else {
            text += c;
        }
    }
    return text;
}

void Transcript::received(std::string_view line) {
    // endl flushes every record, so the file is current while the simulator still runs.
    if (file_.is_open()) file_ << "> " << shown(line) << std::endl;
}

void Transcript::sent(std::string_view line) {
    if (file_.is_open()) file_ << "< " << shown(line) << std::endl;
}

void Transcript::note(std::string_view line) {
    if (file_.is_open()) file_ << line << std::endl;
}

}  // namespace sim
