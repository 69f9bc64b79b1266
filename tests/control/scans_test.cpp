// Count-time table and the scan requests refused before anything is sent.
#include "control/scans.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "control/link_fixture.h"
#include "control/link_timing.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/motor_params.h"
#include "support/shell_fixture.h"

namespace {

TEST(SetCountTime, RoundsToOneTwoOrFiveTimesAPowerOfTen) {
    struct Case {
        float t, expected;
    };
    const Case cases[] = {{0.7F, 0.5F},   {1.4F, 1.0F},     {1.5F, 2.0F},     {3.4F, 2.0F},
                          {3.5F, 5.0F},   {10.0F, 10.0F},   {14.0F, 10.0F},   {40.0F, 50.0F},
                          {99.0F, 50.0F}, {100.0F, 100.0F}, {400.0F, 500.0F}, {2000.0F, 500.0F},
                          {0.05F, 0.05F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(control::SET_COUNTTIME(c.t), c.expected);
    }
}

// Every time of the table gives itself exactly, and the switch points of every decade hold:
// float times such as 0.01 (0.0099999998) are not taken for the decade below.
TEST(SetCountTime, TableTimesAndSwitchPointsOfEveryDecade) {
    for (int k = -3; k <= 2; ++k) {
        const double decade = std::pow(10.0, k);
        for (const double v : {1.0, 2.0, 5.0}) {
            const auto t = static_cast<float>(v * decade);
            SCOPED_TRACE(t);
            EXPECT_EQ(control::SET_COUNTTIME(t), t);
        }
        const auto at = [decade](double v) { return control::SET_COUNTTIME(float(v * decade)); };
        EXPECT_EQ(at(1.5), float(2.0 * decade)) << decade;
        EXPECT_EQ(at(3.5), float(5.0 * decade)) << decade;
        EXPECT_EQ(at(1.4), float(1.0 * decade)) << decade;
        EXPECT_EQ(at(3.4), float(2.0 * decade)) << decade;
    }
}

// The count line carries the time with one decimal: what it carries is the time counted.
TEST(SetCountTime, TimeSentIsWhatTheCountLineCarries) {
    const struct {
        float t, sent;
    } cases[] = {{0.02F, 0.0F}, {0.034F, 0.0F}, {0.049F, 0.1F}, {0.05F, 0.1F},   {0.07F, 0.1F},
                 {0.1F, 0.1F},  {0.3F, 0.2F},   {1.0F, 1.0F},   {500.0F, 500.0F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(control::count_time_sent(c.t), c.sent);
    }
}

// The decade scaling never ends for such times: they give no count time at all.
TEST(SetCountTime, TimeNotAboveZeroGivesZeroWithoutLooping) {
    for (float t : {0.0F, -0.0F, -1.0F, -1.0E30F, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(control::SET_COUNTTIME(t), 0.0F);
    }
}

class RunscanRefusal : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        core::REALMODE = 1;
        core::CONFIG_WORDS.THETA_AXIS = 1;
        core::MOTOR_PARAMS.SPD = {400.0F, 400.0F, 400.0F, 400.0F, 400.0F, 400.0F};
    }
};

// Each request is refused with a warning before the controller is asked anything: no motion,
// zero counts, a failure status, ABORT untouched.
TEST_F(RunscanRefusal, BadRequestsNeverMoveAndReportFailure) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int itype;
        float step, time;
        int n;
        const char* warning;
    };
    const Case cases[] = {
        {2, 0.1F, 1.0F, 201, "*** Error calling runscan:   201 steps requested"},
        {2, 0.1F, 1.0F, 100000, "*** Error calling runscan: *****"},
        {2, 0.1F, 1.0F, 0, "Min allowed:     1"},
        {2, 0.1F, 1.0F, -5, "Min allowed:     1"},
        {0, 0.1F, 1.0F, 5, "scan type    0 unknown"},
        {6, 0.1F, 1.0F, 5, "scan type    6 unknown"},
        {2, 0.1F, 0.0F, 5, "count time     0.000 s, not above 0"},
        {2, 0.1F, -2.0F, 5, "count time    -2.000 s, not above 0"},
        {2, 0.1F, nan, 5, "not above 0"},
        {2, 0.1F, 0.02F, 5, "count time     0.020 s, sent as 0.0 s"},
        {2, 0.1F, 0.034F, 5, "sent as 0.0 s"},
        {2, 0.1F, 0.001F, 5, "sent as 0.0 s"},
        {2, 0.0F, 1.0F, 5, "is less than one motor step"},
        {3, 0.001F, 1.0F, 5, "is less than one motor step"},  // 0.4 motor steps
        {1, 0.002F, 1.0F, 5, "is less than one motor step"},  // omega half-step 0.4 steps
        {4, nan, 1.0F, 5, "is less than one motor step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        const auto before = console().size();
        const control::ScanResult r = control::RUNSCAN(c.itype, c.step, c.time, c.n);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(console().substr(before).find(c.warning), std::string::npos) << console();
        for (int k : r.counts) ASSERT_EQ(k, 0);
        EXPECT_EQ(r.tout, 0.0F);  // nothing was counted
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
    }
}

// The warning of a scan beyond 200 points is the one text, split at 80 columns by the console.
TEST_F(RunscanRefusal, TooManyPointsWarningText) {
    EXPECT_EQ(control::RUNSCAN(control::SCAN_OMEGA, 0.1F, 1.0F, 201).status, 1);
    EXPECT_EQ(console(),
              " **********WARNING**********\n"
              "*** Error calling runscan:   201 steps requested              Max allowed:   200\n");
}

class CountArray : public testing_support::LinkTest {};

// A count reply whose first line is no count and whose other lines come a moment later: they are
// discarded before the next query, so the status query that follows reads its own reply, and the
// repeated count query recovers the counts.
TEST_F(CountArray, TheRestOfAnUnreadableReplyNeverAnswersTheNextQuery) {
    connect();
    control::LINK_TIMING.QUIET_MS = 200;  // the rest comes within it, whatever the machine's load
    int queries = 0;
    testing_support::FakeController& c = *controller;
    controller->set_hook([&queries, &c](const std::string& line, std::string& bytes) {
        if (line != "?CNT;") return false;
        const std::string counts = "  100\r\n  200\r\n  300\r\nCEND\r\n";
        if (++queries > 1) {
            bytes = "   50\r\n" + counts;
            return true;
        }
        c.send("#?#?#\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        bytes = counts;
        return true;
    });
    std::array<int, 4> got{};
    control::READ_COUNT_ARRAY(4, got);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    EXPECT_EQ(got, (std::array<int, 4>{50, 100, 200, 300}));
    EXPECT_EQ(queries, 2);
    EXPECT_NE(console().find(" Error in reading count array"), std::string::npos);
    EXPECT_EQ(console().find("Decode Error"), std::string::npos) << console();
    EXPECT_NE(console().find("Recovered from Read Error in Read Count:   4 counts recovered"),
              std::string::npos);
}

}  // namespace
