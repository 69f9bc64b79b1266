// The simulator's motion timing and its record of moves beyond the hard limits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_wire.h"

namespace {

using sim_testing::SimOnLine;
using sim_testing::SimWire;
using Lines = std::vector<std::string>;

void move_motor1_to(SimWire& wire, const std::string& target) {
    for (const std::string& line :
         {std::string("CLR;"), "1:A" + target + "S500L500B10;", std::string("START:;")}) {
        wire.send(line);
    }
}

// A ?S uses up one of the three polls and a ?P none: the first ?P still shows 0, and after one ?S
// motor 1 has gone a third of the way, 30 / 3 = 10.
TEST(SimTiming, PollsTimingIsBusyForItsPollsWithPositionsPartWay) {
    SimOnLine s({"--timing", "polls:3"});
    ASSERT_TRUE(s.wire.is_open());
    SimWire& wire = s.wire;
    move_motor1_to(wire, "30.000");
    EXPECT_EQ(wire.ask("?P;"), Lines{":0.000:0.000:0.000:0.000"});
    EXPECT_EQ(wire.ask("?S;"), Lines{":0;:0;:0;:0;"});
    EXPECT_EQ(wire.ask("?P;"), Lines{":10.000:0.000:0.000:0.000"});
    EXPECT_EQ(wire.ask("?S;"), Lines{":0;:0;:0;:0;"});
    EXPECT_EQ(wire.ask("?S;"), Lines{":0;:0;:0;:0;"});
    // The three busy answers are spent, so the fourth ?S reports rest and the move is at its
    // target.
    EXPECT_EQ(wire.ask("?S;"), Lines{":1;:1;:1;:1;"});
    EXPECT_EQ(wire.ask("?P;"), Lines{":30.000:0.000:0.000:0.000"});
}

TEST(SimTiming, StopLeavesTheMotorsWhereTheyAre) {
    SimOnLine s({"--timing", "polls:4"});
    ASSERT_TRUE(s.wire.is_open());
    SimWire& wire = s.wire;
    move_motor1_to(wire, "-40.000");
    // This one poll of four takes the motor a quarter of the way, -40 / 4 = -10, where the stop
    // below holds it.
    EXPECT_EQ(wire.ask("?S;"), Lines{":0;:0;:0;:0;"});
    wire.send("Q;");
    wire.send("\x06");
    EXPECT_EQ(wire.ask("?S;"), Lines{":1;:1;:1;:1;"});
    EXPECT_EQ(wire.ask("?P;"), Lines{":-10.000:0.000:0.000:0.000"});
}

TEST(SimTiming, RealTimingTakesDistanceOverSpeedTimesScale) {
    // 10 degrees at 400 steps per degree and 500 steps per second: 8 s, scaled to 0.8 s.
    SimOnLine s({"--timing", "real:0.1"});
    ASSERT_TRUE(s.wire.is_open());
    SimWire& wire = s.wire;
    move_motor1_to(wire, "10.000");
    EXPECT_EQ(wire.ask("?S;"), Lines{":0;:0;:0;:0;"});
    // Leaves 0.4 s to spare over the 0.8 s move.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(wire.ask("?S;"), Lines{":1;:1;:1;:1;"});
    EXPECT_EQ(wire.ask("?P;"), Lines{":10.000:0.000:0.000:0.000"});
}

TEST(SimTiming, RealTimingCountsForTheCountTimes) {
    // Two counts of 1 s at scale 0.4: 0.8 s.
    SimOnLine s({"--timing", "real:0.4", "--rate", "30"});
    ASSERT_TRUE(s.wire.is_open());
    SimWire& wire = s.wire;
    for (const char* line : {"CLR;", "CCNT;", "GSB10*2;", "NL;", "END;", "LIN10;", "CNT1.0;", "NL;",
                             "RET;", "NL;", "START:;"}) {
        wire.send(line);
    }
    EXPECT_EQ(wire.ask("?S;"), Lines{":0;:0;:0;:0;"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(wire.ask("?S;"), Lines{":1;:1;:1;:1;"});
    // The scale shortens the wait but not the count: 30 per second for the nominal 1 s gives 30,
    // not 12. The outer parentheses keep the commas of the list from splitting the macro's
    // arguments.
    EXPECT_EQ(wire.ask("?CNT;", 3), (Lines{"   30", "   30", "CEND"}));
}

TEST(SimTiming, MovesBeyondTheHardLimitsAreRecorded) {
    SimOnLine s({"--hard-limits", "1:-10:100,3:-90:90"});
    ASSERT_TRUE(s.wire.is_open());
    SimWire& wire = s.wire;
    // 99 lies within -10 to 100 and must leave no record; 120 does not.
    move_motor1_to(wire, "99.000");
    move_motor1_to(wire, "120.000");
    for (const char* line : {"CLR;", "3:-95.000S400;", "START:;"}) wire.send(line);
    // The moves are made in spite of the limits, and with no --timing option they are complete at
    // the first ?P.
    EXPECT_EQ(wire.ask("?P;"), Lines{":120.000:0.000:-95.000:0.000"});
    wire.close();
    // The hang-up has to end the simulator: 3 s is well below the 20 s it may live. The transcript
    // is read after that exit.
    EXPECT_EQ(s.sim.wait_for(std::chrono::seconds(3)), 0);
    const std::string t = s.sim.transcript();
    EXPECT_NE(t.find("> START:;\nHARD LIMIT motor 1 to 120.000 outside -10.000 to 100.000\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("HARD LIMIT motor 3 to -95.000 outside -90.000 to 90.000\n"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("HARD LIMIT motor 1 to 99.000"), std::string::npos) << t;
}

}  // namespace
