// VIEW, DEMO, ZERO, PARK and EXIT's parking against the simulated controller.
// clang-format off
#include "shell/dispatcher.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "control/profile_positions.h"
#include "control/sim_fixture.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/motor_params.h"
#include "core/target_block.h"
#include "kit/kit.h"

namespace {

using Lines = std::vector<std::string>;
using core::Setting;

std::size_t count_of(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class InstrumentSim : public testing_support::SimControlTest {
  protected:
    // The console text of a typed line without the status panel's changes, which the terminal
    // backend shows in the console too (an empty line, then the field's text).
    std::string typed(const std::string& line) {
        static const std::regex panel("\n(Moving to:|Waiting at:|Shutter: )[^\n]*\n");
        return std::regex_replace(output_of(line), panel, "");
    }
    std::string prompt() const { return std::string(core::COMMAND_STATE.PROMPT.trimmed()); }
    Setting& tang() { return core::TARGET_BLOCK.TANG; }
};

// Positions 1 to 4 turn phi by quarter turns, 5 to 8 the same with chi turned by half a turn;
// phi and chi restricted to -180..180 are folded by a turn.
TEST_F(InstrumentSim, ViewStepsThroughItsPositions) {
    ASSERT_TRUE(start_instrument("0,0,0,0,2,2"));
    EXPECT_EQ(typed("VIEW"),
              "View Utility - Driving to first view position\n"
              "Type Number or <CR> for next phi, 9 to EXIT:\n");
    EXPECT_EQ(prompt(), "CURRENTLY AT POSITION 1 NEXT?");
    EXPECT_EQ(tang(), (Setting{{0.0F, 0.0F, 90.0F, 0.0F}}));
    struct Step {
        const char* typed;
        int position;
        Setting at;
        const char* output;
    };
    const Step steps[] = {
        {"", 2, {{0.0F, 0.0F, 90.0F, 90.0F}}, ""},
        {"4", 4, {{0.0F, 0.0F, 90.0F, -90.0F}}, ""},
        {"", 1, {{0.0F, 0.0F, 90.0F, 0.0F}}, ""},
        {"8", 8, {{0.0F, 0.0F, -90.0F, -90.0F}}, ""},
        {"", 5, {{0.0F, 0.0F, -90.0F, 0.0F}}, ""},
        {"12", 5, {{0.0F, 0.0F, -90.0F, 0.0F}}, "*****INVALID INPUT: TRY AGAIN:\n"},
        {"x", 5, {{0.0F, 0.0F, -90.0F, 0.0F}}, "*****INVALID INPUT: TRY AGAIN:\n"},
        {"/", 6, {{0.0F, 0.0F, -90.0F, 90.0F}}, ""},  // nothing typed: the next phi
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.typed);
        EXPECT_EQ(typed(s.typed), s.output);
        EXPECT_EQ(prompt(), "CURRENTLY AT POSITION " + std::to_string(s.position) + " NEXT?");
        EXPECT_EQ(tang(), s.at);
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_VIEW);
    }
    EXPECT_EQ(typed("9"), "*******DO NOT FORGET TO REMOVE THE TELESCOPE!!!************\n\n");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
}

// DRIV drives to TANG only where the limits in force allow it: the zero setting that a refused
// CALC leaves, or a target kept from before SET DEV narrowed the chi limits, is refused.
TEST_F(InstrumentSim, DrivDrivesOnlyToATargetInsideTheLimits) {
    ASSERT_TRUE(start_instrument("0,0,0,0,2,2"));
    struct Case {
        Setting tang;
        float chi_low;  // the lower chi limit in force
        Lines sent;
        const char* output;
    };
    const Case cases[] = {
        {{{20.0F, 5.0F, 10.0F, 30.0F}},
         -180.0F,
         {"CLR;", "1:A20.000S500L500B20;", "2:A15.000S500L500B20;", "3:A10.000S500L500B20;",
          "4:A30.000S500L500B20;", "START:;"},
         ""},
        {{{0.0F, 0.0F, 0.0F, 0.0F}}, 5.0F, {}, "Target angle OUT OF BOUNDS\n"},
        {{{20.0F, 5.0F, 1.0F, 30.0F}}, 5.0F, {}, "Target angle OUT OF BOUNDS\n"},
        {{{0.0F, 0.0F, 10.0F, 0.0F}},
         5.0F,
         {"CLR;", "1:A0.000S500L500B20;", "2:A0.000S500L500B20;", "4:A0.000S500L500B20;",
          "START:;"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.tang.e));
        tang() = c.tang;
        core::LOLIM(3) = c.chi_low;
        mark();
        EXPECT_EQ(typed("DRIV"), c.output);
        EXPECT_EQ(commands_since_mark(), c.sent);
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    }
}

TEST_F(InstrumentSim, ZeroAndParkDriveTheCirclesAndSlits) {
    ASSERT_TRUE(start_instrument("0,0,0,0,2,2"));
    (void)output_of("GOTO 20 5 10 30");
    mark();
    (void)output_of("ZERO");
    EXPECT_EQ(commands_since_mark(),
              (Lines{"CLR;", "1:A0.000S500L500B20;", "2:A0.000S500L500B20;", "3:A0.000S500L500B20;",
                     "4:A0.000S500L500B20;", "START:;"}));
    EXPECT_EQ(tang(), Setting{});
    (void)output_of("MOT 5 4");
    mark();
    (void)output_of("PARK");
    EXPECT_EQ(commands_since_mark(),
              (Lines{"CLR;", "5:A2.000S200;", "START:;", "CLR;", "6:A2.000S200;", "START:;"}));
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
}

// A value that a motion or a position needs and the line does not give (an empty item, a slash)
// is not read: the message of a short line, nothing sent, no motion, no position redefined. HALF
// takes an empty item as no letter, which ends its question without a message.
TEST_F(InstrumentSim, ValuesNotTypedMoveNothing) {
    ASSERT_TRUE(start_instrument("20,15,0,0,2,2"));
    core::CONFIG_WORDS.FILTER_DEV = 1;
    core::CONFIG_WORDS.HALFSLIT_DEV = 1;
    struct Case {
        const char* typed;
        const char* output;
    };
    const Case cases[] = {
        {"MOT 3 /", " Input not read: motor number and angle expected\n"},
        {"MOT 3,,", " Input not read: motor number and angle expected\n"},
        {"MOT 3", " Input not read: motor number and angle expected\n"},
        {"MOT ,20", " Input not read: motor number and angle expected\n"},
        {"LDMT 1 /", " Input not read: motor number and position expected\n"},
        {"LDMT 1,,", " Input not read: motor number and position expected\n"},
        {"LDMT ,25", " Input not read: motor number and position expected\n"},
        {"DVLS /", " Input not read: list number expected\n"},
        {"DVLS ,", " Input not read: list number expected\n"},
        {"FILT /", " Input not read: filter number expected\n"},
        {"FILT ,", " Input not read: filter number expected\n"},
        {"HALF ,", ""},  // no letter: HALF's question is not entered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        mark();
        EXPECT_EQ(typed(c.typed), c.output);
        EXPECT_EQ(commands_since_mark(), Lines{});
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
    }
    // the circles stand where they stood
    mark();
    EXPECT_EQ(sent_by("CPOS"), Lines{});
    EXPECT_NE(wire().rfind(":20.000:15.000:0.000:0.000:2.000:2.000"), std::string::npos) << wire();
}

// A park position beyond the limits is a failure: nothing is driven, the slits neither, and EXIT
// reports it in its error box and still ends.
TEST_F(InstrumentSim, ParkBeyondTheLimitsFailsAndExitStillEnds) {
    ASSERT_TRUE(start_instrument("0,0,0,0,2,2"));
    (void)output_of("GOTO 20 5 10 30");
    control::PROFILE_POSITIONS.PARK_POS[0] = 170.0F;  // beyond 2theta's upper limit
    mark();
    EXPECT_EQ(typed("PARK"), "Target angle OUT OF BOUNDS\n");
    EXPECT_EQ(commands_since_mark(), Lines{});
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_NE(errors().find("Park position outside the software limits"), std::string::npos);
    core::COMMAND_STATE.ABORT = 0;
    type("EXIT\n");
    ASSERT_EQ(backend().action(), kit::CALLBACK_CONSOLE);
    mark();
    EXPECT_EQ(shell::DRVX_DISP(), 1);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    for (const std::string& line : commands_since_mark())
        EXPECT_EQ(line.find(":A"), std::string::npos);
}

// After a failure the shutter is closed once, not again by every routine that unwinds.
TEST_F(InstrumentSim, AFailureClosesTheShutterOnce) {
    ASSERT_TRUE(start_instrument("0,0,0,0,2,2", {"--fault", "limit:3@14/S"}));
    (void)output_of("GOTO 20 5 10 30");
    (void)output_of("OPSH");
    mark();
    (void)output_of("COUN");
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    const Lines lines = commands_since_mark();
    EXPECT_EQ(count_of(lines, "IO0;"), 1U) << wire();
}

// DEMO: ten cycles of eight settings; settings beyond the limits are skipped; with the shutter
// answer N the shutter is never opened.
TEST_F(InstrumentSim, DemoWithoutShutterRunsTenCycles) {
    ASSERT_TRUE(start_instrument("0,0,0,0,2,2", {}, 60));
    (void)output_of("DEMO");
    mark();
    const std::string out = output_of("n");
    std::size_t cycles = 0;
    for (auto at = out.find("  Starting cycle "); at != std::string::npos;
         at = out.find("  Starting cycle ", at + 1)) {
        ++cycles;
    }
    EXPECT_EQ(cycles, 10U);
    EXPECT_NE(out.find("  Starting cycle  1 at    5.000  10.000  30.000  25.000"),
              std::string::npos);
    const Lines lines = commands_since_mark();
    EXPECT_EQ(count_of(lines, "IO1;"), 0U);
    // 2theta -t is within the limits (-10) only in the first two cycles.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1:A-10.000S500L500B20;"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "1:A-15.000S500L500B20;"), lines.end());
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0) << errors();
}

// DEMO with the shutter: a limit switch in the middle ends it with the shutter closed.
TEST_F(InstrumentSim, DemoFailingWithTheShutterOpenClosesIt) {
    ASSERT_TRUE(start_instrument("0,0,0,0,2,2", {"--fault", "limit:3@60/S"}, 60));
    (void)output_of("DEMO");
    mark();
    (void)output_of("y");
    const Lines lines = commands_since_mark();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_GT(count_of(lines, "IO1;"), 0U);
    EXPECT_EQ(testing_support::last_shutter_command(lines), "IO0;");
}

TEST_F(InstrumentSim, ExitParksWithTheShutterClosed) {
    ASSERT_TRUE(start_instrument("0,0,0,0,2,2"));
    (void)output_of("GOTO 20 5 10 30");
    (void)output_of("OPSH");
    mark();
    type("EXIT\n");
    ASSERT_EQ(backend().action(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(shell::DRVX_DISP(), 1);
    EXPECT_EQ(commands_since_mark(),
              (Lines{"IO0;", "CLR;", "1:A0.000S500L500B20;", "2:A0.000S500L500B20;",
                     "3:A0.000S500L500B20;", "4:A0.000S500L500B20;", "START:;", "CLR;",
                     "5:A2.000S200;", "START:;", "CLR;", "6:A2.000S200;", "START:;"}));
    EXPECT_NE(console().find("Parking the diffractometer"), std::string::npos);
}

// A controller that stops answering while parking (at the status query of PARK's first wait,
// after eleven of start-up and GOTO and one of the shutter's closing): EXIT still ends.
TEST_F(InstrumentSim, ExitEndsEvenWhenParkingFails) {
    ASSERT_TRUE(start_instrument("0,0,0,0,2,2", {"--fault", "dead@14/S"}));
    (void)output_of("GOTO 20 5 10 30");
    type("EXIT\n");
    ASSERT_EQ(backend().action(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(shell::DRVX_DISP(), 1);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
}

}  // namespace
