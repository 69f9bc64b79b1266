// Step scans and counts against the simulated controller: the program lines, the points and
// counts, the scan plot, the count array's repeats, and the shutter closed after every failure.
// clang-format off
#include "shell/dispatcher.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>

#include "control/motor_positions.h"
#include "control/scans.h"
#include "control/shutter_state.h"
#include "control/sim_fixture.h"
#include "core/command_state.h"
#include "core/gui_block.h"
#include "core/window.h"

namespace {

using Lines = std::vector<std::string>;

class ScansSim : public testing_support::SimControlTest {
  protected:
    // 2theta 20, omega 10 (theta axis 20).
    bool start_at_omega_10(const std::vector<std::string>& more = {}) {
        return start_instrument("20,20,0,0,2,2", more);
    }
    int scan(int type, float step, float time, int n) {
        const control::ScanResult r = control::RUNSCAN(type, step, time, n);
        counts = r.counts;
        tout = r.tout;
        x = r.x;
        return r.status;
    }
    // A scan under the simulator's fault that fails with " Error in reading count array" and
    // the shutter commanded closed; the number of count queries it made.
    std::size_t queries_of_failed_scan(const std::string& fault) {
        if (!start_at_omega_10({"--fault", fault})) return 0;
        EXPECT_EQ(scan(control::SCAN_OMEGA, 0.1F, 1.0F, 5), 1);
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
        EXPECT_NE(console().find(" Error in reading count array"), std::string::npos);
        EXPECT_EQ(control::SHUTTER_STATE.SHUT_SET, 0);
        return count_queries();
    }
    // The "?CNT;" queries the simulator received.
    std::size_t count_queries() {
        settle();
        const std::string w = wire();
        std::size_t queries = 0;
        for (auto at = w.find("> ?CNT;"); at != std::string::npos; at = w.find("> ?CNT;", at + 1)) {
            ++queries;
        }
        return queries;
    }
    control::ScanCounts counts{};
    control::ScanPoints x{};
    float tout = 0.0F;
};

TEST_F(ScansSim, OmegaScanOfFivePointsCentredOnTheStart) {
    ASSERT_TRUE(start_at_omega_10());
    core::CREATE_REAL_MASTER();
    mark();
    EXPECT_EQ(scan(control::SCAN_OMEGA, 0.1F, 1.4F, 5), 0) << errors() << wire();
    EXPECT_EQ(commands_since_mark(),
              (Lines{"IO1;", "CLR;", "2:-0.300S400;", "START:;", "CLR;", "CLR;", "CCNT;",
                     "GSB10*5;", "NL;", "END;", "LIN10;", "2:0.100S400;", "CNT1.0;", "NL;", "RET;",
                     "NL;", "START:;"}));
    EXPECT_FLOAT_EQ(tout, 1.0F);
    const float expected[] = {9.8F, 9.9F, 10.0F, 10.1F, 10.2F};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(x[i], expected[i], 1.0E-4F);
        EXPECT_EQ(counts[i], 100);
    }
    EXPECT_EQ(counts[5], 0);
    EXPECT_NEAR(control::MOTOR_POSITIONS.MOTOR_POS[1] - control::MOTOR_POSITIONS.MOTOR_POS[0] / 2,
                10.2F, 1.0E-4F);
    // The plot of the real layout: five points, the peak, the scan type; the panel's rate.
    const auto& panel = backend();
    EXPECT_EQ(panel.widget(core::GUI_BLOCK.scan_type).text, "Omega scan  ");
    EXPECT_EQ(panel.widget(core::GUI_BLOCK.scan_max).text, "Max:   100 at    9.800");
    EXPECT_DOUBLE_EQ(panel.widget(core::GUI_BLOCK.count_rate).value, 100.0);
    const auto fills =
        std::count_if(panel.drawing().begin(), panel.drawing().end(),
                      [](const std::string& op) { return op.rfind("RFILL", 0) == 0; });
    EXPECT_EQ(fills, 5);
    EXPECT_NE(panel.svg().find("<svg"), std::string::npos);
}

// Omega/2theta: motor 2 by half the step in whole steps, motor 1 by twice that.
TEST_F(ScansSim, OmegaTwoThetaScanStepsBothMotors) {
    ASSERT_TRUE(start_at_omega_10());
    mark();
    EXPECT_EQ(scan(control::SCAN_OMEGA_2THETA, 0.05F, 0.5F, 5), 0) << errors();
    EXPECT_EQ(commands_since_mark(),
              (Lines{"IO1;", "CLR;", "1:-0.150S400;", "2:-0.075S400;", "START:;", "CLR;", "CLR;",
                     "CCNT;", "GSB10*5;", "NL;", "END;", "LIN10;", "1:0.050S400;", "2:0.025S200;",
                     "CNT0.5;", "NL;", "RET;", "NL;", "START:;"}));
    EXPECT_NEAR(x[0], 19.9F, 1.0E-4F);
    EXPECT_NEAR(x[4], 20.1F, 1.0E-4F);
    EXPECT_EQ(counts[2], 50);
}

// An end of the scan beyond a software limit: refused before anything is sent.
TEST_F(ScansSim, ScanLeavingTheLimitsIsRefusedBeforeAnyMotion) {
    ASSERT_TRUE(start_instrument("119,59.5,0,0,2,2"));
    struct Case {
        int type;
        float step;
        int n;
    };
    const Case cases[] = {{control::SCAN_2THETA, 0.5F, 10},   // last point 121.25
                          {control::SCAN_2THETA, -0.5F, 10},  // pre-move to 121.75
                          {control::SCAN_OMEGA, 0.2F, 10},    // theta axis beyond 60
                          {control::SCAN_CHI, 1.0E30F, 3},
                          {control::SCAN_PHI, 100.0F, 5}};  // restricted phi, folding not allowed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        mark();
        EXPECT_EQ(scan(c.type, c.step, 1.0F, c.n), 1);
        EXPECT_EQ(commands_since_mark(), Lines{});
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
    }
    EXPECT_NE(console().find("*** Error calling runscan: the scan would leave the software limits"),
              std::string::npos);
}

// Where motor 2 is the omega circle itself, an omega/2theta step turns omega by half the 2theta
// step and a 2theta step leaves omega where it is: the ends of the scan are tested so. Omega
// starts 1 degree below its upper limit of 60.
TEST_F(ScansSim, WithoutThetaAxisTheEndsAreTestedWithOmegaAsMotor2) {
    ASSERT_TRUE(start(testing_support::omega_circle_options("20,59,0,0,2,2"),
                      testing_support::sample_difprof()));
    struct Case {
        int type;
        int status;  // of RUNSCAN
        Lines sent;  // the start of what is sent
    };
    const Case cases[] = {
        // Motor 2 carried along with 2theta by the instrument: 2theta from 17.25 to 22.25 by
        // motor 1 alone, omega stays at 59.
        {control::SCAN_OMEGA_2THETA, 0, {"IO1;", "CLR;", "1:-2.750S400;", "START:;"}},
        // The crystal kept in place: omega would start at 60.375, beyond motor 2's limit.
        {control::SCAN_2THETA, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        mark();
        EXPECT_EQ(scan(c.type, 0.5F, 1.0F, 10), c.status) << errors();
        const Lines sent = commands_since_mark();
        EXPECT_EQ(Lines(sent.begin(),
                        sent.begin() + static_cast<long>(std::min(sent.size(), c.sent.size()))),
                  c.sent);
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    }
    EXPECT_NEAR(control::MOTOR_POSITIONS.MOTOR_POS[0], 22.25F, 1.0E-4F);
    EXPECT_NEAR(control::MOTOR_POSITIONS.MOTOR_POS[1], 59.0F, 1.0E-4F);
}

// A count array one line short every time: four repeats, the error, the shutter closed.
TEST_F(ScansSim, CountArrayNeverRightFailsAndClosesTheShutter) {
    ASSERT_TRUE(start_at_omega_10({"--fault", "short-count"}));
    mark();
    EXPECT_EQ(scan(control::SCAN_OMEGA, 0.1F, 1.0F, 5), 1);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    for (int k : counts) ASSERT_EQ(k, 0);
    EXPECT_EQ(testing_support::last_shutter_command(commands_since_mark()), "IO0;");
    EXPECT_EQ(count_queries(), 5U);
    EXPECT_NE(console().find("Error in Read Count: Recovered   4 step counts, expected   5"),
              std::string::npos);
    EXPECT_NE(instrument_log().find("Unable to recover from read error of count array"),
              std::string::npos);
}

// Count lines that are no counts: a warning and a repeat each time, then the error.
TEST_F(ScansSim, CountLinesThatAreNoCountsAreQueriedFiveTimes) {
    EXPECT_EQ(queries_of_failed_scan("garbled/CNT"), 5U);
}

// A count reply that never comes: the failed read ends the reading at once.
TEST_F(ScansSim, CountReplyThatNeverComesEndsAtOnce) {
    EXPECT_EQ(queries_of_failed_scan("silent/CNT"), 1U);
}

TEST_F(ScansSim, CountArrayRecoveredOnTheSecondQuery) {
    ASSERT_TRUE(start_at_omega_10({"--fault", "short-count@1"}));
    EXPECT_EQ(scan(control::SCAN_OMEGA, 0.1F, 1.0F, 5), 0) << errors();
    EXPECT_EQ(counts[4], 100);
    EXPECT_NE(console().find("Recovered from Read Error in Read Count:   5 counts recovered"),
              std::string::npos);
}

TEST_F(ScansSim, CounCountsOneSecondWithTheShutterOpenThenClosesIt) {
    ASSERT_TRUE(start_at_omega_10({"--rate", "250"}));
    core::CREATE_REAL_MASTER();
    mark();
    EXPECT_EQ(output_of("COUN"), "");
    EXPECT_EQ(commands_since_mark(),
              (Lines{"IO1;", "CLR;", "CCNT;", "GSB10*1;", "NL;", "END;", "LIN10;", "CNT1.0;", "NL;",
                     "RET;", "NL;", "START:;", "IO0;"}));
    EXPECT_DOUBLE_EQ(backend().widget(core::GUI_BLOCK.count_rate).value, 250.0);
}

TEST_F(ScansSim, XcountCountsAtMostOneHundredSeconds) {
    ASSERT_TRUE(start_at_omega_10());
    mark();
    float rate = 0.0F;
    float tused = 0.0F;
    control::XCOUNT(250.0F, rate, tused);
    EXPECT_FLOAT_EQ(tused, 100.0F);
    EXPECT_FLOAT_EQ(rate, 100.0F);
    const Lines lines = commands_since_mark();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GSB10*100;"), lines.end());
    control::XCOUNT(0.5F, rate, tused);
    EXPECT_FLOAT_EQ(tused, 1.0F);
}

// A controller that stops answering in the middle of the third COUN: the command ends within
// the link's bounds and the shutter is commanded closed.
TEST_F(ScansSim, CounOnADeadControllerClosesTheShutter) {
    ASSERT_TRUE(start_at_omega_10({"--fault", "dead@3/CNT"}));
    (void)output_of("COUN");
    (void)output_of("COUN");
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    (void)output_of("COUN");
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    // The simulator records nothing once dead: the program's record tells what it commanded.
    EXPECT_EQ(control::SHUTTER_STATE.SHUT_SET, 0);
}

}  // namespace
