/*
 * Tests the program from its event loop outwards. The first tests run the loop in this process on
 * a backend that plays queued events and box answers and records the questions asked. The later
 * ones start the whole program in a temporary directory with its input given in advance, then look
 * at its exit status, its output and the files it leaves. Between the two stands a check of the
 * clock's arithmetic.
 */
#include "shell/main_program.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "core/command_state.h"
#include "core/timing.h"
#include "runtime/clock.h"
#include "support/shell_fixture.h"
#include "support/transcript.h"

namespace {

// A terminal backend whose events and box answers are scripted.
class ScriptedBackend : public kit::tty::TtyBackend {
  public:
    using TtyBackend::TtyBackend;
    struct Event {
        int callback;
        std::string line;
    };
    std::deque<Event> events;
    std::deque<int> answers;
    std::vector<std::string> questions;

    int action() override {
        // Once the script has run out, the window is closed, and the close question is answered
        // Yes when no answer is queued. A test without an EXIT therefore still ends its loop.
        if (events.empty()) return kit::CALLBACK_CLOSE;
        const Event e = events.front();
        events.pop_front();
        // Kept for typed_line(), which the program calls after action() has reported the event.
        typed = e.line;
        return e.callback;
    }
    std::string typed_line(kit::Widget) override { return typed; }
    std::vector<int> buttons;  // the button set of each question, with its default

    int message_box(std::string_view, std::string_view text, int, int set) override {
        questions.emplace_back(text);
        buttons.push_back(set);
        if (answers.empty()) return kit::ANSWER_YES;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }

  private:
    std::string typed;
};

class EventLoopTest : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Must follow the base set-up, so that the scripted backend is the one in use during the
        // test. use_backend gets a plain pointer; the fixture keeps the ownership.
        scripted = std::make_unique<ScriptedBackend>(in, out, err, true);
        kit::use_backend(scripted.get());
    }
    // Declared before scripted and so destroyed after it, as the backend is built on these
    // streams.
    std::istringstream in;
    std::ostringstream out, err;
    std::unique_ptr<ScriptedBackend> scripted;
};

TEST_F(EventLoopTest, DecliningToQuitDropsThePendingCommand) {
    // NOTE leaves a command pending, and the No to the close question has to clear it. Otherwise
    // TEST and EXIT would go to note mode, and the output of TEST would be missing.
    scripted->events = {{kit::CALLBACK_CONSOLE, "NOTE"},
                        {kit::CALLBACK_CLOSE, ""},
                        {kit::CALLBACK_CONSOLE, "TEST"},
                        {kit::CALLBACK_CONSOLE, "EXIT"}};
    scripted->answers = {kit::ANSWER_NO};
    shell::run_event_loop();
    EXPECT_EQ(scripted->questions, std::vector<std::string>{"DO YOU WISH TO QUIT DRAVIX?"});
    // TEST ran as a new keyword, not as a note.
    EXPECT_NE(out.str().find("1234567890"), std::string::npos);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
}

TEST_F(EventLoopTest, CloseQuestionOfTheRealModeMentionsParking) {
    core::REALMODE = 1;
    scripted->events = {{kit::CALLBACK_CLOSE, ""}};
    shell::run_event_loop();
    EXPECT_EQ(
        scripted->questions,
        std::vector<std::string>{"DO YOU WISH TO QUIT DRAVIX WITHOUT PARKING THE DIFFRACTOMETER?"});
}

// Enter never ends the program: the close question has No as its default button in both modes
// (in the real mode its Yes leaves the instrument unparked).
TEST_F(EventLoopTest, CloseQuestionHasNoAsItsDefault) {
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        core::REALMODE = mode;
        // Both modes use the same backend, so the buttons recorded in the first round have to go
        // before the second.
        scripted->buttons.clear();
        scripted->events = {{kit::CALLBACK_CLOSE, ""}};
        shell::run_event_loop();
        EXPECT_EQ(scripted->buttons, std::vector<int>{kit::BUTTONS_YES_NO | kit::DEFAULT_NO});
    }
}

TEST_F(EventLoopTest, AbortIsClearedAfterEveryEventAndPlotClicksAreIgnored) {
    // ABORT is set before the loop starts; the events that follow have to clear it, or a later
    // command would find it still set.
    core::COMMAND_STATE.ABORT = 1;
    scripted->events = {{kit::CALLBACK_PLOT, ""}, {kit::CALLBACK_CONSOLE, "EXIT"}};
    shell::run_event_loop();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
    EXPECT_EQ(out.str(), "");
}

TEST(Clock, GetTimeCountsHundredthsSinceMidnight) {
    runtime::set_clock([] { return runtime::LocalTime{2026, 12, 17, 1, 2, 3, 456}; });
    // 01:02:03.456 is 3723 seconds, or 372300 hundredths. The 456 milliseconds add 45, cut and not
    // rounded, which gives 372345.
    EXPECT_EQ(core::GET_TIME(), ((1 * 60 + 2) * 60 + 3) * 100 + 45);
    // The clock is set for the whole process, so the fixed time is taken away again before other
    // tests run.
    runtime::set_clock({});
}

// Whole runs of dravix-tty in a fresh program directory.
struct SessionCase {
    const char* name;
    bool config;        // DIFPROF.DAT present
    const char* typed;  // standard input
    int status;
    const char* between;  // instrument-log entries between start and end
};

TEST(WholeProgram, InstrumentLogHoldsTheStartAndTheEndOfEveryRun) {
    const std::string stamp = "\nDD-MMM-YY  :hh:mm:ss\n";
    // The start and end entries appear in every case, even in the run that fails with status 1 for
    // want of a configuration. Input that ends without EXIT ends the program normally, with status
    // 0.
    const SessionCase cases[] = {
        {"EXIT", true, "n\nDRAVIX_TEMP.mat\ny\nEXIT\n", 0, ""},
        {"end of input", true, "n\nDRAVIX_TEMP.mat\ny\n", 0, ""},
        {"no configuration", false, "n\n", 1,
         "\nDD-MMM-YY  :hh:mm:ss\n **********ERROR**********\n"
         "\nDD-MMM-YY  :hh:mm:ss\nERROR OPENING DIFFRACTOMETER PROFILE FILE\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        if (c.config) {
            // The temporary directory starts out empty, so the shipped profile is copied in; the
            // case without it tests the failure.
            std::ifstream shipped(std::string(DRAVIX_SOURCE_DIR) + "/resources/DIFPROF.DAT");
            dir.write("DIFPROF.DAT", std::string(std::istreambuf_iterator<char>(shipped), {}));
        }
        const auto run = testing_support::run_program(dir, c.typed);
        EXPECT_EQ(run.status, c.status);
        // Dates, times and the directory differ from run to run and are masked before the
        // comparison.
        EXPECT_EQ(
            testing_support::masked(dir.read("dravix.log"), dir.path().string()),
            stamp + "Starting Program\n" + c.between + stamp + " Normal program termination\n");
    }
}

TEST(WholeProgram, SaveFileNamesTheMatFileAndTheDataDirectory) {
    struct Case {
        const char* name;
        const char* save_file;  // nullptr: none
        const char* proposed;   // the MAT file the browser proposes
        const char* user_log;   // the user log written in the program directory
    };
    // The save file counts only when both of its lines hold something. With the second line
    // missing or blank, the name XTAL is dropped too and the default DRAVIX_TEMP is proposed.
    // Trailing blanks and carriage returns are not part of the names.
    const Case cases[] = {
        {"none", nullptr, "(proposed: DRAVIX_TEMP.mat;", "DRAVIX_TEMP.LOG"},
        {"two lines", "XTAL\n./\n", "(proposed: XTAL.mat;", "XTAL.LOG"},
        {"CR LF and trailing blanks", "XTAL  \r\n./  \r\n", "(proposed: XTAL.mat;", "XTAL.LOG"},
        {"one line", "XTAL\n", "(proposed: DRAVIX_TEMP.mat;", "DRAVIX_TEMP.LOG"},
        {"empty", "", "(proposed: DRAVIX_TEMP.mat;", "DRAVIX_TEMP.LOG"},
        {"blank data directory", "XTAL\n   \n", "(proposed: DRAVIX_TEMP.mat;", "DRAVIX_TEMP.LOG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        std::ifstream shipped(std::string(DRAVIX_SOURCE_DIR) + "/resources/DIFPROF.DAT");
        dir.write("DIFPROF.DAT", std::string(std::istreambuf_iterator<char>(shipped), {}));
        // A null pointer means no file at all, while "" writes an empty one; both have to lead to
        // the default name.
        if (c.save_file != nullptr) dir.write("oldparm.sav", c.save_file);
        // The MAT file choice is cancelled: only the proposal and the log are looked at.
        const auto run = testing_support::run_program(dir, "n\n\n");
        EXPECT_NE(run.out.find(c.proposed), std::string::npos) << run.out;
        // The log takes its name from the proposal even though the choice is cancelled.
        EXPECT_TRUE(dir.exists(c.user_log));
    }
}

}  // namespace
