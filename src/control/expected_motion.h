// How long the motion started last should take: what bounds the next wait for idle motors.
#pragma once

#include <chrono>

namespace control {

struct ExpectedMotion {
    float batch_seconds = 0.0F;  // the moves loaded since the last start (they run together)
    double seconds = 0.0;        // the motion or program started last; 0 when nothing is expected
};

inline ExpectedMotion expected_motion{};

// Restores the start-up state (tests start each case from it).
inline void reset_expected_motion() {
    expected_motion = {};
}

// The end of one wait for idle motors: the expected duration of what was started plus a margin,
// from the moment the wait begins.
class WaitDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    WaitDeadline(double expected_seconds, int margin_seconds)
        : start_(Clock::now()),
          end_(start_ + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(expected_seconds + margin_seconds))) {}

    bool passed() const { return Clock::now() >= end_; }
    double seconds_waited() const {
        return std::chrono::duration<double>(Clock::now() - start_).count();
    }

  private:
    Clock::time_point start_;
    Clock::time_point end_;
};

}  // namespace control
