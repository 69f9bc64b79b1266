// Positions, the bounded wait, HALT and LDMT against a scripted controller.
#include "control/motors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "control/link_fixture.h"
#include "control/link_timing.h"
#include "control/motor_positions.h"
#include "control/profile_positions.h"
#include "control/shutter.h"
#include "control/shutter_state.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/gui_block.h"
#include "core/motor_params.h"
#include "core/window.h"
#include "shell/main_program.h"

namespace {

using testing_support::reply;

// Each test starts connected, with the same scale and the same limits of -100 to 100 on all six
// motors, so the expected numbers below need no further setup.
class Motors : public testing_support::LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        connect();
        for (int m = 1; m <= 6; ++m) {
            core::MOTOR_PARAMS.SPD[m - 1] = 400.0F;
            core::LOLIM(m) = -100.0F;
            core::HILIM(m) = 100.0F;
        }
    }
    int abort() const { return core::COMMAND_STATE.ABORT; }
    float pos(int m) const { return control::MOTOR_POSITIONS.MOTOR_POS[m - 1]; }
    // Answers every line `line` with `text`.
    void answer(const std::string& line, const std::string& text) {
        // The strings are captured by value because the hook outlives this call. An empty `text`
        // claims the line without replying, which the program sees as silence.
        controller->set_hook([line, text](const std::string& l, std::string& bytes) {
            if (l != line) return false;
            bytes = text.empty() ? "" : reply(text);
            return true;
        });
    }
};

TEST_F(Motors, CposReadsThePositionsLessTheOffsetsAndShowsThem) {
    core::CONFIG_WORDS.THETA_AXIS = 1;
    controller->positions = {40.5F, 30.0F, -12.25F, 180.0F};
    // The controller's 40.5 less the offset of 0.5 gives the program's 40.0. The omega shown below
    // is derived from that corrected value; the raw one would give 9.75.
    control::PROFILE_POSITIONS.MOTOR_OFFSET = {0.5F, 0, 0, 0, 0, 0};
    const auto before = controller->received().size();
    control::READ_INTERFACE();
    EXPECT_EQ(abort(), 0);
    EXPECT_FLOAT_EQ(pos(1), 40.0F);
    EXPECT_FLOAT_EQ(pos(3), -12.25F);
    EXPECT_EQ(control::MOTOR_POSITIONS.VALID[3], 1);
    const auto wire = controller->received();
    // Skipping the `before` lines leaves out the traffic of the opening. A status poll comes
    // before the position query, and each of the two replies is acknowledged.
    EXPECT_EQ(std::vector<std::string>(wire.begin() + static_cast<long>(before), wire.end()),
              (std::vector<std::string>{"?S;", "ACK", "?P;", "ACK"}));
    EXPECT_DOUBLE_EQ(value(core::GUI_BLOCK.angles[1]), 10.0);  // omega = 30 - 40 / 2
    EXPECT_EQ(field(core::GUI_BLOCK.action).substr(0, 11), "Waiting at:");
}

// Without a theta axis motor 2 is the omega circle: its position is omega as read.
TEST_F(Motors, WithoutThetaAxisMotor2IsOmega) {
    // The same 30 degrees on motor 2 that gave omega 10 with a theta axis stays 30 here, although
    // 2theta is again 40.
    core::CONFIG_WORDS.THETA_AXIS = 0;
    controller->positions = {40.0F, 30.0F, 0, 0};
    control::READ_INTERFACE();
    EXPECT_EQ(abort(), 0);
    EXPECT_FLOAT_EQ(control::RDMTR(2), 30.0F);
    EXPECT_DOUBLE_EQ(value(core::GUI_BLOCK.angles[1]), 30.0);
}

// The sixth failure is an error, and the shutter, open before, is commanded closed.
TEST_F(Motors, AnUndecodableOrEmptyPositionReplyIsRepeatedAndTheSixthIsAnError) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "Null string from controller in read_interface - trying again"},
        {":1.000:2.000", "Decode Error in read_interface. String was:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        core::COMMAND_STATE.ABORT = 0;
        // The controller's shutter and the program's record of it are separate and must both start
        // open, so that the closing at the end is a real change.
        controller->shutter = 1;
        control::SET_SHUTTER_STATUS(1);  // open, as the program knows it
        answer("?P;", c.text);
        const auto start = controller->received().size();
        control::READ_INTERFACE();
        EXPECT_EQ(abort(), 1);
        const auto wire = controller->received();
        // One query and five repeats make six; counting from `start` keeps earlier passes out of
        // the sum.
        EXPECT_EQ(std::count(wire.begin() + static_cast<long>(start), wire.end(), "?P;"), 6);
        EXPECT_NE(errors().find(c.message), std::string::npos);
        EXPECT_EQ(wire.back(), "IO0;");
        EXPECT_EQ(controller->shutter, 0);
    }
}

TEST_F(Motors, ALimitSwitchEndsTheWaitAtOnceAndClosesTheShutter) {
    controller->status_bits = 9;
    control::WAIT();
    EXPECT_EQ(abort(), 1);
    EXPECT_NE(errors().find("Limit switch active for motor 1"), std::string::npos);
    // The closing command is the last line received, so no status poll follows it.
    EXPECT_EQ(controller->received().back(), "IO0;");
}

TEST_F(Motors, WaitPollsUntilIdle) {
    // The controller counts this down as it is polled; zero at the end shows that WAIT did not
    // return while it was still busy.
    controller->busy_polls = 3;
    control::WAIT();
    EXPECT_EQ(abort(), 0);
    EXPECT_EQ(controller->busy_polls, 0);
}

TEST_F(Motors, AControllerThatNeverReportsIdleIsStoppedAfterTheBound) {
    controller->busy_polls = 1000000;
    controller->shutter = 1;
    // The expected duration is added to the idle margin of the next WAIT: 0.5 s + 1 s = 1.5 s,
    // which the message below shows as 2 seconds. The lower bound of 1.4 s leaves 0.1 s for clock
    // differences.
    control::expect_motion(0.5);
    const auto start = std::chrono::steady_clock::now();
    control::WAIT();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(abort(), 1);
    EXPECT_GE(waited, std::chrono::milliseconds(1400));  // 0.5 s expected + 1 s margin
    EXPECT_LT(waited, std::chrono::seconds(5));
    const std::string wire = controller->wire();
    // The order matters: after the last busy status, motion is stopped first, then the shutter is
    // closed, and only then are the positions read. IO0; has no reply, hence no ACK after it.
    EXPECT_NE(wire.find("?S;\nACK\nQ;\nACK\nIO0;\n?P;\nACK\n"), std::string::npos) << wire;
    EXPECT_EQ(controller->shutter, 0);
    EXPECT_EQ(control::SHUTTER_STATE.SHUT_SET, 0);
    EXPECT_NE(errors().find("Wait timed out: motors not idle after     2 seconds, all motion "
                            "stopped"),
              std::string::npos)
        << errors();
    // The expectation ended with that wait: the next one has the margin alone.
    controller->busy_polls = 1000000;
    // ABORT is still set from the first wait and is cleared so that the second starts afresh. With
    // the margin alone it ends after about 1 s; a leftover 0.5 s would push it past 1.4 s.
    core::COMMAND_STATE.ABORT = 0;
    const auto again = std::chrono::steady_clock::now();
    control::WAIT();
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(1400));
}

TEST_F(Motors, ADeadLineEndsTheWaitOnTheFailurePath) {
    // With the line gone the wait must end by the empty-reply error, not by the idle timeout, so
    // the message is checked as well as the time.
    controller->hang_up();
    const auto start = std::chrono::steady_clock::now();
    control::WAIT();
    EXPECT_EQ(abort(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_NE(errors().find("Null string from controller to wait"), std::string::npos);
}

TEST_F(Motors, ASilentControllerEndsTheWaitWithinTheReadBounds) {
    // Unlike a hang-up, the line stays open and only the status query goes unanswered. Six rounds
    // of 0.6 s come to 3.6 s, well under the 6 s allowed.
    answer("?S;", "");
    const auto start = std::chrono::steady_clock::now();
    control::WAIT();
    EXPECT_EQ(abort(), 1);
    // Six reads of 0.3 s, each followed by 0.3 s for a late reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST_F(Motors, LdmtRedefinesThePositionWithTheOffsetAndReadsItBack) {
    control::PROFILE_POSITIONS.MOTOR_OFFSET = {0.5F, 0, 0, 0, 0, 0};
    controller->positions = {20.5F, 0, 0, 0};
    const auto out = output_of("LDMT 1 10.0");
    // The typed 10.0 is the program's angle, so 10.0 + 0.5 goes to the controller. Reading back
    // takes the offset off again, which is why 10.000 is printed and not 10.500.
    EXPECT_NE(controller->wire().find("POS1:10.500;\n"), std::string::npos);
    EXPECT_EQ(out, " Motor position is now:   10.000\n");
    EXPECT_FLOAT_EQ(pos(1), 10.0F);
}

TEST_F(Motors, LdmtOfOmegaOnATheataAxisLoadsTheThetaAxisPosition) {
    core::CONFIG_WORDS.THETA_AXIS = 1;
    controller->positions = {40.0F, 0, 0, 0};
    // The program must know 2theta before it can convert omega: 5 + 40 / 2 = 25 is loaded. The
    // message then gives the motor's own position, 25, not the omega typed.
    control::READ_INTERFACE();
    const auto out = output_of("LDMT 2 5.0");
    EXPECT_NE(controller->wire().find("POS2:25.000;\n"), std::string::npos);
    EXPECT_EQ(out, " Motor position is now:   25.000\n");
}

TEST_F(Motors, LdmtSendsNoPositionOutsideTheLimitsWhateverIsTyped) {
    // The list mixes readable numbers beyond the limits, one of them just outside (-100.5 against
    // -100), with text, non-finite values and 1e39, which is too large for a float.
    const char* typed[] = {"LDMT 1 1e30", "LDMT 1 1000", "LDMT 1 -100.5", "LDMT 3 1e3",
                           "LDMT 1 abc",  "LDMT 1 inf",  "LDMT 1 nan",    "LDMT 1 1e39"};
    for (const char* line : typed) {
        SCOPED_TRACE(line);
        (void)output_of(line);
    }
    // The search covers everything received since the controller was created, so this one check
    // after the loop holds for each typed line.
    EXPECT_EQ(controller->wire().find("POS"), std::string::npos) << controller->wire();
    EXPECT_NE(console().find("Target angle OUT OF BOUNDS"), std::string::npos);
}

TEST_F(Motors, LdmtAskedAloneAsksUntilAnEmptyLineOrAMotorOutOfRange) {
    (void)output_of("LDMT");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_LDMT);
    EXPECT_EQ(backend().prompt(), "LDMT: Enter imot,angle>");
    (void)output_of("7 1.0");
    // Motor 7 is outside 1 to 6, which ends the question even though the angle itself is readable.
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
}

TEST_F(Motors, HaltStopsClosesTheShutterAndReadsThePositions) {
    controller->shutter = 1;
    // Both the controller and the program's record start with the shutter open, so HALT has
    // something to close.
    control::SHUTTER_STATE = {1, 1};
    const auto before = controller->received().size();
    (void)output_of("HALT");
    const auto wire = controller->received();
    // Motion is stopped before the shutter is closed, and the positions are read last, once the
    // stop has been sent.
    EXPECT_EQ(std::vector<std::string>(wire.begin() + static_cast<long>(before), wire.end()),
              (std::vector<std::string>{"Q;", "ACK", "IO0;", "?S;", "ACK", "?P;", "ACK"}));
    EXPECT_EQ(control::SHUTTER_STATE.SHUT_SET, 0);
    EXPECT_EQ(field(core::GUI_BLOCK.shutter), "Shutter: closed");
}

TEST_F(Motors, StartUpReportsMotorsAwayFromPark) {
    control::PROFILE_POSITIONS.PARK_POS = {0.0F, 0.0F, 0.0F, 90.0F, 0, 0};
    // Motor 1 is 0.004 from its park position and still counts as OK; motor 4 is a whole degree
    // away and draws the warning.
    controller->positions = {0.004F, 0.0F, 0.0F, 89.0F};
    const auto before = console().size();
    control::INIT_MOTORS();
    EXPECT_EQ(console().substr(before),
              "\n\nChecking motor positions, please wait:\n"
              "      MOTOR 1     OK\n"
              "      MOTOR 2     OK\n"
              "      MOTOR 3     OK\n"
              " *****WARNING: Motor 4 at  89.000 Park position is:   90.000\n"
              "     Check odometers. If necessary use LDMT to reinitialise motor positions\n");
}

}  // namespace

namespace {

// Built on the plain link fixture, without the speeds and limits of Motors, so each test calls
// connect() itself.
class StatusPanel : public testing_support::LinkTest {};

TEST_F(StatusPanel, DisplayInitShowsTheAnglesAndSlitsJustRead) {
    connect();
    core::CONFIG_WORDS.NSLIT = 1;
    core::CONFIG_WORDS.THETA_AXIS = 1;
    // The slit positions are the fifth and sixth values, so the controller must report six motors
    // and NSLIT must be set for them to reach the panel.
    controller->motors = 6;
    controller->positions = {40.0F, 30.0F, 45.0F, -90.0F, 1.5F, 2.5F};
    // The text before any position has been read; the read and DISPLAY_INIT replace it.
    EXPECT_EQ(field(core::GUI_BLOCK.action), "WAITING");
    control::READ_INTERFACE();
    shell::DISPLAY_INIT();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
    EXPECT_EQ(field(core::GUI_BLOCK.action), "Waiting at:         ");
    // The second value is omega, 30 - 40 / 2 = 10, not the motor's 30.
    const double shown[] = {40.0, 10.0, 45.0, -90.0};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(value(core::GUI_BLOCK.angles[i]), shown[i]);
    EXPECT_DOUBLE_EQ(value(core::GUI_BLOCK.slits[0]), 1.5);
    EXPECT_DOUBLE_EQ(value(core::GUI_BLOCK.slits[1]), 2.5);
}

}  // namespace
