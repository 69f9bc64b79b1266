// The question dialogues of ZREF and REF up to the point where they would move the instrument.
#include <gtest/gtest.h>

#include <string>

#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/device_block.h"
#include "core/motor_params.h"
#include "core/reflection_list.h"
#include "measure/recentring.h"
#include "support/shell_fixture.h"

namespace {

// Plays the operator's side of the two dialogues, one input line per handler call, and checks
// three things after a call: the text it added to the console, the prompt held by the backend, and
// INPUT_STATE. A first call with an empty line opens a dialogue; INPUT_STATE then stays at the
// command's pending value until an answer ends it and returns it to 0. Because that state lives in
// the shared records between calls, the answers in a test must keep their order. Prompts do not
// reach the console, so a call that only asks returns an empty string.
class RecentringDialogue : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        use_instrument(0.71073F, {-120.0F, -60.0F, -180.0F, -180.0F},
                       {120.0F, 60.0F, 180.0F, 180.0F});
        // Nonzero, so that they differ from the stored slits of 0 and bring up the slit warning.
        core::CENTER_PARMS.SLIT5 = 2.0F;
        core::CENTER_PARMS.SLIT6 = 2.0F;
    }
    // Hands the line to the handler as the dispatcher does: the keyword's arguments, or the
    // whole line while the question is pending.
    std::string answer(void (*handler)(), const std::string& line) {
        // The console text accumulates over a test, so its length before the call marks where this
        // call's output starts.
        const auto before = console().size();
        core::COMMAND_STATE.INPUT_LINE = line;
        handler();
        return console().substr(before);
    }
    void list_of(int n, int used) {
        core::REFLECTION_LIST.NREF = n;
        // Clears flags as well as setting them, so a second call in one test leaves none behind:
        // (2, 0) then (2, 1) gives true, false.
        for (int i = 0; i < n; ++i)
            core::REFLECTION_LIST.USE[static_cast<std::size_t>(i)] = i < used;
    }
};

TEST_F(RecentringDialogue, EmptyListEndsAtOnce) {
    EXPECT_EQ(answer(measure::RUN_ZREF, ""), " Reflection List Empty, ZREF Aborted.\n");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    EXPECT_EQ(answer(measure::RUN_REFINE, ""), " Reflection List Empty, REFINE Aborted.\n");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
}

TEST_F(RecentringDialogue, AsymmetricChiLimitsAskFirstAndNEndsSilently) {
    list_of(2, 2);
    core::DEVICE_BLOCK.CHILIM = 1;
    // 100 against 90 makes the limits unequal; the fixture's -180 to 180 would not raise this
    // question.
    core::LOLIM(3) = -100.0F;
    core::HILIM(3) = 90.0F;
    EXPECT_EQ(answer(measure::RUN_ZREF, ""), "");
    EXPECT_EQ(backend().prompt(), "WARNING: CHI LIMITS ASYMMETRIC - CONTINUE <y/n>?");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_ZREF);
    EXPECT_EQ(answer(measure::RUN_ZREF, "n"), "");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
}

TEST_F(RecentringDialogue, ZrefQuestionsInTurn) {
    // Three listed but two flagged, so the count reported below must come from the flags.
    list_of(3, 2);
    const std::string first = answer(measure::RUN_ZREF, "");
    // the slits (none fitted: their stored 0) differ from the centring's settings
    EXPECT_NE(first.find(" ******WARNING: Slits are not currently set at requested values!"),
              std::string::npos)
        << first;
    EXPECT_EQ(backend().prompt(), "Continue with these parameters <Y/N>?");
    // The question stays pending after an unreadable answer, so the next y still answers it.
    EXPECT_EQ(answer(measure::RUN_ZREF, "0*y"), "");  // a repeat count of 0 cannot be read
    EXPECT_EQ(backend().prompt(), "Error on input, try again:");
    EXPECT_EQ(answer(measure::RUN_ZREF, "y"), " There are  2 reflections with the USE flag set\n");
    EXPECT_EQ(backend().prompt(), "Continue (Y,N)<Y>:");
    // An empty line takes the default shown in angle brackets, here Y.
    answer(measure::RUN_ZREF, "");
    EXPECT_EQ(backend().prompt(),
              "Do you want centering on calc positions or list angles? (C,A)<C>:");
    answer(measure::RUN_ZREF, "a");
    EXPECT_EQ(backend().prompt(), " Do you want centering to continue after failures (Y,N)<N>:");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_ZREF);
}

TEST_F(RecentringDialogue, AnswersThatEndTheDialogues) {
    // The list is not empty, so the dialogue opens; the lack of flags is reported only once the
    // parameters are accepted.
    list_of(2, 0);
    answer(measure::RUN_REFINE, "");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_REF);
    EXPECT_EQ(answer(measure::RUN_REFINE, "n"), " Use SETUP to change these parameters\n");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    answer(measure::RUN_REFINE, "");
    EXPECT_EQ(answer(measure::RUN_REFINE, "Y"), "There are NO reflections with the USE flag set\n");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    list_of(2, 1);
    answer(measure::RUN_ZREF, "");
    answer(measure::RUN_ZREF, "y");
    EXPECT_EQ(answer(measure::RUN_ZREF, "No"), "");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
}

}  // namespace
