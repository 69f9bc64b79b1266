// Instrument commands: the dialogue and the refusals that happen before the controller is asked
// anything (typed input that cannot be read, targets beyond the limits, list numbers). Whatever
// is typed here, TANG stays as it was, so that no later DRIV can reach a refused setting.
// clang-format off
#include "shell/dispatcher.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include <gtest/gtest.h>

#include "core/command_state.h"
#include "core/device_block.h"
#include "core/motor_params.h"
#include "core/reflection_list.h"
#include "core/target_block.h"
#include "support/shell_fixture.h"

namespace {

using core::Setting;

class InstrumentCommands : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        core::REALMODE = 1;
        use_instrument(1.5418F, {-10.0F, -60.0F, -180.0F, -180.0F},
                       {120.0F, 60.0F, 180.0F, 180.0F});
        core::DEVICE_BLOCK.CHILIM = 1;
        core::DEVICE_BLOCK.PHILIM = 1;
        core::MOTOR_PARAMS.CLEAR = 30.0F;
        core::TARGET_BLOCK.TANG = kept;
    }
    const Setting kept{{11.0F, 12.0F, 13.0F, 14.0F}};
};

TEST_F(InstrumentCommands, GotoRefusesAndKeepsTarget) {
    struct Case {
        const char* line;
        const char* output;
        int state;  // pending code afterwards
    };
    const Case cases[] = {
        {"GOTO 130 0 0 0", "Target angle OUT OF BOUNDS\n", 0},
        {"GOTO 1e30 0 0 0", "Target angle OUT OF BOUNDS\n", 0},
        {"GOTO 20 -1e38 0 0", "Target angle OUT OF BOUNDS\n", 0},
        {"GOTO 20 65 0 0", "Target angle OUT OF BOUNDS\n", 0},  // omega beyond motor 2
        {"GOTO 20 10 0", " Input not read: four angles expected\n", 0},
        {"GOTO 20 ten 0 0", " Input not read: four angles expected\n", 0},
        {"GOTO 1e99 0 0 0", " Input not read: four angles expected\n", 0},  // beyond a real
        {"GOTO 0 0 0 0", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(output_of(c.line), c.output);
        EXPECT_EQ(core::TARGET_BLOCK.TANG, kept);
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, c.state);
    }
}

TEST_F(InstrumentCommands, GotoQuestionAsksUntilAnEmptyLine) {
    EXPECT_EQ(output_of("GOTO"), "");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_GOTO);
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "GOTO: Enter angles>");
    EXPECT_EQ(output_of("500 0 0 0"), "Target angle OUT OF BOUNDS\n");
    EXPECT_EQ(output_of("x"), " Input not read: four angles expected\n");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "GOTO: Enter angles>");
    EXPECT_EQ(output_of(""), "");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_EQ(core::TARGET_BLOCK.TANG, kept);
}

TEST_F(InstrumentCommands, MotUnreadableInputMovesNothing) {
    EXPECT_EQ(output_of("MOT 1"), " Input not read: motor number and angle expected\n");
    EXPECT_EQ(output_of("MOT 1 twenty"), " Input not read: motor number and angle expected\n");
    EXPECT_EQ(output_of("MOT 1.5 20"), " Input not read: motor number and angle expected\n");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_EQ(output_of("MOT"), "");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "MOT: Enter imot,angle>");
    EXPECT_EQ(output_of("7 20"), "");  // a motor outside 1 to 6 ends the question
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_EQ(output_of("MOT 5 2"), "");  // no slit motors fitted
}

// Columns 5 to 9 blank: the command asks instead of acting on what follows.
TEST_F(InstrumentCommands, ArgumentsAfterFiveBlanksAsk) {
    EXPECT_EQ(output_of("MOT      1 20"), "");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_MOT);
}

TEST_F(InstrumentCommands, DvlsRefusals) {
    core::ReflectionList& list = core::REFLECTION_LIST;
    list.NREF = 10;
    list.ANG[0] = Setting{{20.0F, 10.0F, 400.0F, 0.0F}};  // chi folds to 40: allowed
    list.ANG[1] = Setting{{-1.0E30F, 10.0F, 0.0F, 0.0F}};
    list.ANG[2] = Setting{{150.0F, 0.0F, 0.0F, 0.0F}};
    EXPECT_EQ(output_of("DVLS 61"), "Error: only  10 peaks in list\n");
    EXPECT_EQ(output_of("DVLS 2"), "  *** OUT OF BOUNDS ***\n");
    EXPECT_EQ(output_of("DVLS 3"), "  *** OUT OF BOUNDS ***\n");
    EXPECT_EQ(output_of("DVLS x"), " Input not read: list number expected\n");
    EXPECT_EQ(core::TARGET_BLOCK.TANG, kept);
    EXPECT_EQ(output_of("DVLS"), "");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "DVLS: Enter list number>");
    EXPECT_EQ(output_of("0"), "");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
}

TEST_F(InstrumentCommands, DemoAsksForTheShutter) {
    EXPECT_EQ(output_of("DEMO"), "\n");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_DEMO);
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "SHUTTER OPERATION? <y/n>:");
}

TEST_F(InstrumentCommands, VirtualModeDoesNothing) {
    core::REALMODE = 0;
    for (const char* line :
         {"MOT 1 20", "GOTO 200 0 0 0", "DVLS 3", "ZERO", "PARK", "VIEW", "COUN", "DEMO", "DRIV"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(output_of(line), "");
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    }
}

}  // namespace
