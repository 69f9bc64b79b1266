#include "shell/main_program.h"

#include <gtest/gtest.h>

#include <deque>

#include "runtime/clock.h"
#include "shell/command_state.h"
#include "support/shell_fixture.h"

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
        if (events.empty()) return kit::CALLBACK_CLOSE;
        const Event e = events.front();
        events.pop_front();
        typed = e.line;
        return e.callback;
    }
    std::string typed_line(kit::Widget) override { return typed; }
    int message_box(std::string_view, std::string_view text, int, int) override {
        questions.emplace_back(text);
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
        scripted = std::make_unique<ScriptedBackend>(in, out, err, true);
        kit::use_backend(scripted.get());
    }
    std::istringstream in;
    std::ostringstream out, err;
    std::unique_ptr<ScriptedBackend> scripted;
};

TEST_F(EventLoopTest, DecliningToQuitDropsThePendingCommand) {
    scripted->events = {{kit::CALLBACK_CONSOLE, "NOTE"},
                        {kit::CALLBACK_CLOSE, ""},
                        {kit::CALLBACK_CONSOLE, "TEST"},
                        {kit::CALLBACK_CONSOLE, "EXIT"}};
    scripted->answers = {kit::ANSWER_NO};
    shell::run_event_loop();
    EXPECT_EQ(scripted->questions, std::vector<std::string>{"DO YOU WISH TO QUIT DRAVIX?"});
    // TEST ran as a new keyword, not as a note.
    EXPECT_NE(out.str().find("1234567890"), std::string::npos);
    EXPECT_EQ(shell::COMMAND_STATE.INPUT_STATE, 0);
}

TEST_F(EventLoopTest, CloseQuestionOfTheRealModeMentionsParking) {
    shell::REALMODE = 1;
    scripted->events = {{kit::CALLBACK_CLOSE, ""}};
    shell::run_event_loop();
    EXPECT_EQ(
        scripted->questions,
        std::vector<std::string>{"DO YOU WISH TO QUIT DRAVIX WITHOUT PARKING THE DIFFRACTOMETER?"});
}

TEST_F(EventLoopTest, AbortIsClearedAfterEveryEventAndPlotClicksAreIgnored) {
    shell::COMMAND_STATE.ABORT = 1;
    scripted->events = {{kit::CALLBACK_PLOT, ""}, {kit::CALLBACK_CONSOLE, "EXIT"}};
    shell::run_event_loop();
    EXPECT_EQ(shell::COMMAND_STATE.ABORT, 0);
    EXPECT_EQ(out.str(), "");
}

TEST(Clock, GetTimeCountsHundredthsSinceMidnight) {
    runtime::set_clock([] { return runtime::LocalTime{2026, 12, 17, 1, 2, 3, 456}; });
    EXPECT_EQ(shell::GET_TIME(), ((1 * 60 + 2) * 60 + 3) * 100 + 45);
    runtime::set_clock({});
}

TEST(Clock, DelayWaitsWholeTensOfMillisecondsAcrossMidnight) {
    struct Case {
        int ms;
        int start_hundredths;  // clock at the call
        int readings;          // clock readings until the wait ends
    };
    // Each reading advances the clock by one hundredth of a second.
    const Case cases[] = {{50, 1000, 6}, {5, 1000, 2}, {0, 1000, 2}, {50, 8'639'998, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        int t = c.start_hundredths;
        int readings = 0;
        runtime::set_clock([&] {
            const int now = t % 8'640'000;
            ++t;
            ++readings;
            runtime::LocalTime lt;
            lt.hour = now / 360'000;
            lt.minute = now / 6000 % 60;
            lt.second = now / 100 % 60;
            lt.millisecond = now % 100 * 10;
            return lt;
        });
        shell::DELAY(c.ms);
        EXPECT_EQ(readings, c.readings);
    }
    runtime::set_clock({});
}

}  // namespace
