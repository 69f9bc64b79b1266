// The program's waits: timed on the monotonic clock in whole hundredths, sleeping between
// readings with the window kept drawn, unmoved by steps of the local time.
#include "core/timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "kit/kit.h"
#include "kit/tty/tty_backend.h"
#include "runtime/clock.h"

namespace {

using std::chrono::milliseconds;

// A terminal that counts how often the window is kept drawn.
class CountingBackend : public kit::tty::TtyBackend {
  public:
    using TtyBackend::TtyBackend;
    void keep_drawn() override { ++redraws; }
    int redraws = 0;
};

// A monotonic clock that moves only when slept on, and a local clock that steps as the case
// says after its first reading; the backend records the redraws.
class Waits : public testing::Test {
  protected:
    void SetUp() override {
        kit::use_backend(&backend);
        runtime::set_monotonic_clock({[this] { return now; },
                                      [this](milliseconds d) {
                                          EXPECT_GT(d.count(), 0);
                                          EXPECT_LE(d.count(), 5);  // a few milliseconds at most
                                          now += d;
                                          ++sleeps;
                                          // A wait that never ends fails here, not by a hang.
                                          if (sleeps > 100'000) now += std::chrono::hours(1);
                                      }});
    }
    void TearDown() override {
        runtime::set_monotonic_clock({});
        runtime::set_clock({});
        kit::use_backend(nullptr);
    }
    // The local clock at `start`, stepped by `step` seconds after its first reading.
    void local_clock(int start_seconds, int step_seconds) {
        runtime::set_clock([this, start_seconds, step_seconds] {
            const int s = start_seconds + (local_readings++ > 0 ? step_seconds : 0);
            const int day = 86'400;
            const int t = ((s % day) + day) % day;
            return runtime::LocalTime{2026, 10, 25, t / 3600, t / 60 % 60, t % 60, 0};
        });
    }
    std::istringstream in;
    std::ostringstream out, err;
    CountingBackend backend{in, out, err, true};
    milliseconds now{0};
    int sleeps = 0;
    int local_readings = 0;
};

// The wait's length in whole hundredths: DELAY(50) ends when five hundredths have ticked since
// the call, DELAY(5) and DELAY(0) at the first reading, without sleeping.
TEST_F(Waits, DelayLastsWholeHundredthsOfTheMonotonicClock) {
    struct Case {
        int ms;
        int start_ms;    // the monotonic clock at the call
        int lasted_ms;   // how long the wait lasted
        int min_sleeps;  // sleeps of a few milliseconds between readings
    };
    const Case cases[] = {{50, 1000, 50, 10},
                          {50, 1007, 43, 9},
                          {5, 1000, 0, 0},
                          {0, 1003, 0, 0},
                          {5000, 0, 5000, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        now = milliseconds(c.start_ms);
        sleeps = 0;
        backend.redraws = 0;
        core::DELAY(c.ms);
        EXPECT_EQ(now.count() - c.start_ms, c.lasted_ms);
        EXPECT_GE(sleeps, c.min_sleeps);
        EXPECT_EQ(backend.redraws, sleeps + 1);  // the window is drawn before every reading
    }
}

// A step of the local time during the wait (the end of daylight saving, a time synchronisation,
// midnight) neither ends the wait early nor stretches it; the local time itself still steps.
TEST_F(Waits, StepOfTheLocalTimeNeitherEndsNorStretchesTheWait) {
    struct Case {
        const char* name;
        int start_seconds;  // local time of day at the call
        int step_seconds;   // the local clock's step during the wait
    };
    const Case cases[] = {{"daylight saving ends", 2 * 3600 + 59 * 60 + 59, -3600},
                          {"daylight saving begins", 1 * 3600 + 59 * 60 + 59, 3600},
                          {"synchronised back", 12 * 3600, -7},
                          {"synchronised forward", 12 * 3600, 90},
                          {"midnight", 86'399, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        local_clock(c.start_seconds, c.step_seconds);
        local_readings = 0;
        const int before = core::GET_TIME();
        now = milliseconds(1000);
        core::DELAY(5000);
        EXPECT_EQ(now.count(), 6000);
        EXPECT_NE(core::GET_TIME(), before);  // the local time did step meanwhile
    }
}

}  // namespace
