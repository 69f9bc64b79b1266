/*
 * Plays the controller end of a serial line from a thread that owns the master side of a
 * pseudo-terminal, and provides the timer thread that kills a stuck test. Bytes read in run()
 * collect in partial_, are cut at CR LF and go to answer(), which records the line, offers it to
 * the hook and otherwise falls back on the model. The mutex guards the recorded lines and the
 * hook, which the test thread shares with this loop.
 */
#include "fake_controller.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/format.h"

namespace testing_support {

// The thread starts in the initializer list, which works because thread_ is declared last: the
// mutex, condition variable and flag it uses exist by then.
Watchdog::Watchdog(int seconds)
    : thread_([this, seconds] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
              std::fprintf(stderr, "test did not finish within %d seconds\n", seconds);
              // Leaves without running destructors, since the hung test thread can't be unwound.
              std::_Exit(1);
          }
      }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    thread_.join();
}

std::string reply(const std::string& text) {
    return text + "\r\n";
}

FakeController::FakeController(const std::filesystem::path& dir) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
        slave_ = ::ptsname(master_);
        std::filesystem::create_symlink(slave_, dir / "COM1");
    }
    thread_ = std::thread([this] { run(); });
}

FakeController::~FakeController() {
    stop_ = true;
    thread_.join();
    if (master_ >= 0) ::close(master_);
}

void FakeController::hang_up() {
    stop_ = true;
    thread_.join();
    // An empty thread takes the place of the joined one, because the destructor joins
    // unconditionally.
    thread_ = std::thread([] {});
    ::close(master_);
    master_ = -1;
}

void FakeController::set_hook(Hook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<std::string> FakeController::lines() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> FakeController::received() const {
    // What was sent last may still be on its way: wait until nothing more arrives.
    std::size_t seen = lines().size();
    // Five equal counts in a row, 10 ms apart, end the wait; a new line sets the count back to 0.
    for (int quiet = 0; quiet < 5;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::size_t now = lines().size();
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    return lines();
}

std::string FakeController::wire() const {
    std::string all;
    for (const std::string& line : received()) all += line + "\n";
    return all;
}

void FakeController::send(const std::string& bytes) {
    if (master_ >= 0) (void)::write(master_, bytes.data(), bytes.size());
}

void FakeController::run() {
    while (!stop_) {
        pollfd pfd{master_, POLLIN, 0};
        // The 10 ms timeout lets the loop notice stop_ on a silent line.
        if (::poll(&pfd, 1, 10) <= 0) continue;
        char buf[512];
        const ssize_t got = ::read(master_, buf, sizeof buf);
        if (got <= 0) {
            ::usleep(10000);  // no slave open yet: the master reports a hang-up
            continue;
        }
        partial_.append(buf, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = partial_.find("\r\n")) != std::string::npos) {
            const std::string line = partial_.substr(0, end);
            partial_.erase(0, end + 2);
            answer(line);
        }
    }
}

void FakeController::answer(const std::string& line) {
    Hook hook;
    {
        std::lock_guard lock(mutex_);
        received_.push_back(line == "\x06" ? "ACK" : line);
        // The hook is copied so that it runs without the lock held.
        hook = hook_;
    }
    std::string bytes;
    if (!hook || !hook(line, bytes)) bytes = model_reply(line);
    send(bytes);
}

std::string FakeController::model_reply(const std::string& line) {
    if (line == "?P;") {
        std::string text;
        for (int m = 0; m < motors; ++m) (text += ':') += runtime::F(positions[m], 9, 3);
        return reply(text);
    }
    if (line == "?S;") {
        const bool busy = busy_polls > 0;
        // With busy_polls at 2, two replies report 0 for each motor and the third reports
        // status_bits.
        if (busy) --busy_polls;
        std::string text;
        for (int m = 0; m < motors; ++m)
            ((text += ':') += std::to_string(busy ? 0 : status_bits.load())) += ';';
        return reply(text);
    }
    if (line == "?IO;") return reply(std::to_string(shutter.load()));
    if (line == "IO1;") shutter = 1;
    if (line == "IO0;") shutter = 0;
    if (line.rfind("POS", 0) == 0 && line.size() > 5) {
        const int m = line[3] - '0';
        // The motor digit counts from 1 and the number starts at index 5: "POS2=10.5;" sets
        // positions[1] to 10.5.
        positions[static_cast<std::size_t>(m - 1)] = std::stof(line.substr(5));
    }
    return "";
}

}  // namespace testing_support
