// Moves against the simulated controller: the move lines built (speed classes, ramps, the theta
// axis), the relabelling of an unrestricted circle, and typed targets that must never reach the
// controller. The simulator's hard limits are the software limits: its HARD LIMIT record must
// never appear.
// clang-format off
#include "shell/dispatcher.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include <gtest/gtest.h>

#include <chrono>

#include "control/motor_positions.h"
#include "control/moves.h"
#include "control/profile_positions.h"
#include "control/sim_fixture.h"
#include "core/command_state.h"
#include "core/device_block.h"
#include "core/motor_params.h"
#include "core/softlimits.h"

namespace {

using Lines = std::vector<std::string>;

class MovesSim : public testing_support::SimControlTest {
  protected:
    void SetUp() override {
        SimControlTest::SetUp();
        ASSERT_TRUE(start_instrument("0,0,0,0,2,2")) << errors();
    }
};

// Speed classes by distance (below 1 degree, 1 to 5, 5 and more), the ramp in two columns,
// motor 2 carrying omega + 2theta / 2 and following a 2theta move in the same batch.
TEST_F(MovesSim, MoveLinesOfSpeedClassesRampsAndThetaAxis) {
    struct Case {
        const char* typed;
        Lines lines;
    };
    const Case cases[] = {
        {"MOT 1 0.75", {"CLR;", "1:A0.750S200;", "2:A0.375S200;", "START:;"}},
        {"MOT 1 1.75", {"CLR;", "1:A1.750S500L200B10;", "2:A0.875S200;", "START:;"}},
        {"MOT 1 6.5", {"CLR;", "1:A6.500S500L200B10;", "2:A3.250S500L200B10;", "START:;"}},
        {"MOT 1 11.5", {"CLR;", "1:A11.500S500L500B20;", "2:A5.750S500L200B10;", "START:;"}},
        {"MOT 2 3", {"CLR;", "2:A8.750S500L200B10;", "START:;"}},
        {"MOT 1 11.501", {}},  // less than one motor step
        {"GOTO 20 3 2 -30",
         {"CLR;", "1:A20.000S500L500B20;", "2:A13.000S500L200B10;", "3:A2.000S500L200B 7;",
          "4:A-30.000S500L500B 5;", "START:;"}},
        {"GOTO 20 3 2.0004 -30", {}},  // within 0.001 of the target
        {"MOT 5 3.5", {"CLR;", "5:A3.500S200;", "START:;"}},
        {"MOT 5 10.5", {}},  // beyond the slit's limit
        {"PARK",
         {"CLR;", "1:A0.000S500L500B20;", "2:A0.000S500L500B20;", "3:A0.000S500L200B 7;",
          "4:A0.000S500L500B 5;", "START:;", "CLR;", "5:A2.000S200;", "START:;", "CLR;",
          "6:A2.000S200;", "START:;"}},
    };
    core::MOTOR_PARAMS.MPAR[2][3] = 7.0F;  // chi's slow ramp
    core::MOTOR_PARAMS.MPAR[3][1] = 5.0F;  // phi's fast ramp
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(sent_by(c.typed), c.lines) << console();
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    }
}

// A zero offset is added to absolute targets only; the recorded position stays the program's.
TEST_F(MovesSim, ZeroOffsetGoesIntoAbsoluteTargets) {
    control::PROFILE_POSITIONS.MOTOR_OFFSET[3] = 0.5F;
    EXPECT_EQ(sent_by("MOT 4 10"), (Lines{"CLR;", "4:A10.500S500L500B20;", "START:;"}));
    EXPECT_FLOAT_EQ(control::MOTOR_POSITIONS.MOTOR_POS[3], 10.0F);
}

// Whatever is typed, nothing beyond the limits is sent: huge numbers, exponents, text, and
// settings just outside a limit or the chi-circle clearance.
TEST_F(MovesSim, TypedTargetsBeyondTheLimitsSendNothing) {
    const char* typed[] = {
        "MOT 1 1e30",  "MOT 1 -1e38",     "MOT 1 120.01",      "MOT 1 -10.5",    "MOT 2 1e9",
        "MOT 2 61",    "MOT 2 -60.5",     "MOT 3 1e30x",       "MOT 1 1e39",     "MOT 5 -0.1",
        "MOT 6 1e30",  "GOTO 1e30 0 0 0", "GOTO 20 -1e30 0 0", "GOTO 20 55 0 0", "GOTO a b c d",
        "GOTO 20 0 0", "MOT 1 inf",       "MOT 1 nan",         "GOTO 20 0 nan 0"};
    for (const char* line : typed) {
        SCOPED_TRACE(line);
        EXPECT_EQ(sent_by(line), Lines{});
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    }
    EXPECT_FLOAT_EQ(control::MOTOR_POSITIONS.MOTOR_POS[0], 0.0F);
}

// A drive bounded by its own expected duration: a long move whose controller takes longer than
// the idle margin still ends well, a controller that never reports idle fails within the bound.
// Each test starts its own simulator.
class MovesOwnSim : public testing_support::SimControlTest {};

// An unrestricted phi is relabelled by whole turns so that the move is the short way; an absurd
// target is refused through ERRORLOG before anything is relabelled or moved.
TEST_F(MovesOwnSim, WrapRelabelsAFewTurnsAndRefusesAnAbsurdAngle) {
    // Phi has no hard limits: it turns freely.
    ASSERT_TRUE(start(testing_support::instrument_options("0,0,0,0,2,2", {}, false),
                      testing_support::theta_axis_difprof()));
    core::DEVICE_BLOCK.PHILIM = 0;
    EXPECT_EQ(sent_by("MOT 4 -170"), (Lines{"CLR;", "4:A-170.000S500L500B20;", "START:;"}));
    EXPECT_EQ(sent_by("MOT 4 170"),
              (Lines{"POS4:190.000;", "CLR;", "4:A170.000S500L500B20;", "START:;"}));
    EXPECT_EQ(sent_by("MOT 4 1000"), (Lines{"POS4:530.000;", "POS4:890.000;", "CLR;",
                                            "4:A1000.000S500L500B20;", "START:;"}));
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    mark();
    EXPECT_EQ(control::DRIVE(4, 1.0E7F, 1), 0);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    const Lines after = commands_since_mark();
    for (const std::string& l : after) {
        EXPECT_EQ(l.find("POS4"), std::string::npos) << l;
        EXPECT_EQ(l.find("4:A"), std::string::npos) << l;
    }
    EXPECT_NE(instrument_log().find("is more than 10 turns from its position"), std::string::npos);
}

TEST_F(MovesOwnSim, LongMoveIsWaitedForBeyondTheMargin) {
    // 100 degrees at 500 steps per second: 80 model seconds, 4 s of wall time; margin 3 s.
    ASSERT_TRUE(start_instrument("0,0,0,0,2,2", {"--timing", "real:0.05"}));
    (void)output_of("MOT 1 100");
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    EXPECT_FLOAT_EQ(control::MOTOR_POSITIONS.MOTOR_POS[0], 100.0F);
}

TEST_F(MovesOwnSim, MoveFarSlowerThanExpectedFailsWithinTheBoundAndClosesTheShutter) {
    // The controller's 2theta and theta axis creep at 5 steps per second: half a degree takes
    // 40 s where 1 s is expected. The wait gives up 3 s (the margin) after the expected end.
    ASSERT_TRUE(
        start_instrument("10,5,0,0,2,2", {"--timing", "real:1", "--speeds", "1:400:5,2:400:5"}));
    mark();
    (void)output_of("OPSH");
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    const auto t0 = std::chrono::steady_clock::now();
    (void)output_of("MOT 1 10.5");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_GT(seconds, 3.5);
    EXPECT_LT(seconds, 10.0);
    const Lines lines = commands_since_mark();
    EXPECT_EQ(testing_support::last_shutter_command(lines), "IO0;");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
}

}  // namespace
