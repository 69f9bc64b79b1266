// Test support: a scripted controller on the master side of a pseudo-terminal, linked as COM1
// in a program directory, and a watchdog that ends a test that hangs.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Ends the process with a failure message when the test has not finished within `seconds`, so
// that a hang fails that test alone.
class Watchdog {
  public:
    explicit Watchdog(int seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// A controller answering the wire protocol from a small model: positions (controller
// coordinates), motors idle after `busy_polls` busy status replies, the shutter following
// "IO1;" and "IO0;". A fault hook sees every line first and may answer it itself.
class FakeController {
  public:
    // Raw bytes to send for a received line ("" sends nothing); false leaves it to the model.
    using Hook = std::function<bool(const std::string& line, std::string& reply)>;

    // Opens the pseudo-terminal and links `dir`/COM1 to its slave device.
    explicit FakeController(const std::filesystem::path& dir);
    ~FakeController();
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;

    void set_hook(Hook hook);
    // Every line received, CR LF removed, ACK shown as "ACK", once the line has been quiet for
    // 50 ms (what was sent last may still be on its way).
    std::vector<std::string> received() const;
    // Received lines joined by "\n" with a final "\n".
    std::string wire() const;
    // Sends raw bytes at once.
    void send(const std::string& bytes);
    // Stops answering and closes the master side (the line goes dead).
    void hang_up();
    const std::string& slave_path() const { return slave_; }

    std::array<float, 6> positions{};
    int motors = 4;
    std::atomic<int> busy_polls{0};
    std::atomic<int> shutter{0};
    std::atomic<int> status_bits{1};  // the idle status of each motor

  private:
    std::vector<std::string> lines() const;
    void run();
    void answer(const std::string& line);
    std::string model_reply(const std::string& line);

    int master_ = -1;
    std::string slave_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    Hook hook_;
    std::string partial_;
    std::thread thread_;
};

// The reply line with its CR LF.
std::string reply(const std::string& text);

}  // namespace testing_support
