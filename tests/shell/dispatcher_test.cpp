/*
 * Feeds single command lines to DRVX_DISP and checks the output, the prompt and the state left
 * behind. INPUT_STATE carries control from one line to the next: at 0 a line is looked up as a
 * keyword, otherwise it goes to the pending command. REALMODE and the configured devices decide
 * whether the hardware commands do anything. A return value of 1 asks for the program to end.
 */
#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include "core/command_state.h"
#include "core/config_words.h"
#include "core/window.h"
#include "support/shell_fixture.h"

namespace {

class DispatcherTest : public testing_support::ShellTest {
  protected:
    // Types one line behind the current prompt and dispatches it.
    int dispatch(const std::string& line) {
        // The line must be queued and taken in by action() before DRVX_DISP runs, as it works on
        // the line of the last console event.
        type(line + "\n");
        EXPECT_EQ(backend().action(), kit::CALLBACK_CONSOLE);
        return shell::DRVX_DISP();
    }
};

TEST_F(DispatcherTest, KeywordsAreCaseFoldedAndComparedWhole) {
    struct Case {
        const char* line;
        const char* output;
    };
    // A keyword is the first four columns of the line, padded with blanks. SETTITLE is therefore
    // looked up as SETT and not found, and pow is reported as "POW " with its blank.
    const Case cases[] = {
        {"TeSt", "1234567890"},  // case folded
        {"OMXX", "Unknown command\n"},
        {"SETTITLE x", "Unknown command\n"},  // no blank after SET
        {"", ""},
        {"    CALC", ""},  // blank keyword columns: just the prompt
        {"AUTO", "The command AUTO has been discontinued\n"},
        {"pow", "The command POW  has been discontinued\n"},
        {"CONE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(output_of(c.line).substr(0, std::string(c.output).size()), c.output);
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
        // The date and time in the prompt are fixed, so the whole prompt can be compared.
        EXPECT_EQ(backend().prompt(), "17-DEC-26:21:30:DMDRAVIX>");
    }
}

TEST_F(DispatcherTest, HardwareKeywordsDoNothingInTheVirtualMode) {
    for (const char* line : {"DRIV", "HALT", "SRCH", "MOT 1 2", "CPOS", "FILT 1", "GOTO 1 2 3 4"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(output_of(line), "");
        EXPECT_EQ(backend().prompt(), "17-DEC-26:21:30:DMDRAVIX>");
    }
}

TEST_F(DispatcherTest, FilterAndHalfSlitsNeedTheirDevicesInTheRealMode) {
    // In the real mode both commands still stay silent until their device is configured. With
    // FILTER_DEV set, FILT without a number leaves a pending state and asks for it.
    core::REALMODE = 1;
    EXPECT_EQ(output_of("FILT"), "");
    EXPECT_EQ(output_of("HALF"), "");
    core::CONFIG_WORDS.FILTER_DEV = 1;
    (void)output_of("FILT");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_FILT);
    EXPECT_EQ(backend().prompt(), "FILT: Enter filter no.>");
}

// The table is printed seven keywords to a line and the remainder on a shorter last line, here
// three. A keyword added to or moved in the table shifts the lines expected here.
TEST_F(DispatcherTest, HelpListsSevenKeywordsALineInTableOrder) {
    const std::string out = output_of("help");
    EXPECT_NE(out.find("\n The Following commands are available:\n\n"
                       "   HELP   EXIT   CELL   OM     COM    CALC   DRIV\n"),
              std::string::npos);
    EXPECT_NE(out.find("   LOG    TLSQ   COUN   DCOM   DEMO   PROM   OMIT\n"
                       "   SHOW   TEST   GOTO\n"),
              std::string::npos);
}

TEST_F(DispatcherTest, NoteModeTakesEveryLineUntilExitAndLogsThemBehindItsPrompt) {
    (void)dispatch("NOTE");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NOTE);
    EXPECT_EQ(backend().prompt(), "NOTE >");
    // Keywords are case folded, but the word that ends note mode is not: Exit and eXIT are kept as
    // notes, and only EXIT in capitals ends it. An empty line is a note too.
    const char* kept[] = {"a remark about the crystal", "", "Exit", "eXIT", "HELP"};
    for (const char* line : kept) {
        SCOPED_TRACE(line);
        EXPECT_EQ(dispatch(line), 0);
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NOTE);
        EXPECT_EQ(backend().prompt(), "NOTE >");
    }
    // A word cut to four characters ends note mode too.
    (void)dispatch("EXITING");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    EXPECT_EQ(backend().prompt(), "17-DEC-26:21:30:DMDRAVIX>");
    EXPECT_NE(user_log().find("NOTE >a remark about the crystal\n"), std::string::npos);
}

TEST_F(DispatcherTest, ExitInAPendingCommandGoesToThatCommand) {
    (void)dispatch("NOTE");
    EXPECT_EQ(dispatch("EXIT"), 0);  // ends note mode, not the program
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    // With no command pending the same word is now the keyword, and the 1 returned ends the
    // program.
    EXPECT_EQ(dispatch("EXIT"), 1);
}

TEST_F(DispatcherTest, TypedLineIsLoggedBehindThePromptAndThePromptBlanked) {
    // The prompt must be set first, because GET_COMMAND writes it to the log in front of the line
    // and then blanks it. The line returned is padded to 80 columns, while the log gets it without
    // the padding.
    core::SET_PROMPT_DRAVIX();
    type("CALC 1 0 0\n");
    ASSERT_EQ(backend().action(), kit::CALLBACK_CONSOLE);
    const std::string line = core::GET_COMMAND();
    EXPECT_EQ(line.size(), 80U);
    EXPECT_EQ(user_log(), "17-DEC-26:21:30:DMDRAVIX>CALC 1 0 0\n");
    EXPECT_EQ(backend().prompt(), "");
    EXPECT_TRUE(core::COMMAND_STATE.PROMPT.is_blank());
}

TEST_F(DispatcherTest, ArgumentsCountOnlyInColumnsFiveToNine) {
    struct Case {
        const char* input_line;  // columns 5 on of the typed line
        bool arguments;
    };
    // Columns 5 to 9 are the first five characters of INPUT_LINE. In "    1" the digit is the
    // fifth and counts; with one more blank in front it is in column 10 and the command is treated
    // as having no arguments.
    const Case cases[] = {{" 1 0 0", true},
                          {"      1 0 0", false},
                          {"     1 0 0", false},
                          {"    1", true},
                          {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input_line);
        core::COMMAND_STATE.INPUT_LINE = c.input_line;
        EXPECT_EQ(core::has_arguments(), c.arguments);
    }
}

TEST_F(DispatcherTest, RealModePendingCodesAreDroppedInTheVirtualMode) {
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_MOT;
    EXPECT_EQ(output_of("1 20.0"), "");
    // The line is swallowed but the pending code stays: nothing in the virtual mode completes or
    // clears it.
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_MOT);
}

}  // namespace
