#include "kit/tty/tty_backend.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Terminal {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    kit::tty::TtyBackend backend;
    // `live`: standard output is a terminal rather than a pipe or a file.
    explicit Terminal(const std::string& typed, bool live = false)
        : in(typed), backend(in, out, err, true, live) {}
};

// The fields of the real layout's status panel that the line shows, in its order.
struct Panel {
    kit::Widget action, omega, shutter, label, rate;
    explicit Panel(kit::tty::TtyBackend& b)
        : action(b.create_text_entry(0, 12, 25, 6, 1, "WAITING")),
          omega(b.create_value_entry(0, 14, 24, 2, 1, 0.0, 7, 2)),
          shutter(b.create_text_entry(0, 12, 20, 6, 1, "")),
          label(b.create_text_entry(0, 12, 19, 3, 1, "Count Rate")),
          rate(b.create_value_entry(0, 15, 19, 2, 1, 0.0, 6, 0)) {
        b.set_status_fields({action, omega, shutter, label, rate});
    }
};

// Texts from files or typing reach the terminal without control characters: an escape sequence
// in a title cannot clear the screen or retitle the operator's terminal.
TEST(TtyBackend, ShowsNoControlCharacters) {
    Terminal t("\x1b]0;owned\x07 typed\n");
    t.backend.set_text(0,
                       "TITLE \x1b[2Jcleared\rback\x7f \xc2\x9b"
                       "31m red \xc3\xa9t\xc3\xa9");
    t.backend.error_box("DRAVIX04", "bad\x1b[5m blink");
    t.backend.info_box("DRAVIX04", "tab\there");
    EXPECT_EQ(t.backend.action(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(t.out.str(), "TITLE [2Jclearedback 31m red \xc3\xa9t\xc3\xa9\n]0;owned typed\n");
    EXPECT_EQ(t.err.str(), "DRAVIX04: bad[5m blink\nDRAVIX04: tabhere\n");
    // The program itself still gets the line as typed.
    EXPECT_EQ(t.backend.typed_line(0), "\x1b]0;owned\x07 typed");
}

// At the end of the input nobody answers Yes: a yes/no question gets No, the browser a cancel;
// only the confirmation of the close that the end of the input asks for gets Yes.
TEST(TtyBackend, EndOfInputIsNoButToTheCloseItAsksFor) {
    Terminal t("");
    EXPECT_EQ(t.backend.message_box("DRAVIX04", "Do you wish to create a new MAT file?",
                                    kit::ICON_QUESTION, kit::BUTTONS_YES_NO),
              kit::ANSWER_NO);
    EXPECT_EQ(t.backend.file_browser("x.mat", "/data", "*.mat|Dravix", "Open").file, " ");
    EXPECT_EQ(t.backend.message_box("DRAVIX04", "YOU MUST SELECT A MAT FILE", kit::ICON_WARNING,
                                    kit::BUTTONS_OK),
              kit::ANSWER_OK);
    EXPECT_EQ(t.backend.action(), kit::CALLBACK_CLOSE);
    EXPECT_EQ(t.backend.message_box("DRAVIX04", "DO YOU WISH TO QUIT DRAVIX?", kit::ICON_QUESTION,
                                    kit::BUTTONS_YES_NO),
              kit::ANSWER_YES);
    // Any later question is a question again.
    EXPECT_EQ(t.backend.message_box("DRAVIX04", "Do you wish to create a new data file?",
                                    kit::ICON_QUESTION, kit::BUTTONS_YES_NO),
              kit::ANSWER_NO);
}

// A box with one button only tells: it takes no line, so the line typed next is still there for
// the question that follows; its button leads back to the browser until the input has ended.
TEST(TtyBackend, BoxWithOneButtonTakesNoLine) {
    Terminal t("CALC 1 0 0\n");
    EXPECT_EQ(t.backend.message_box("DRAVIX04", "YOU MUST SELECT A MAT FILE OR CREATE A NEW ONE",
                                    kit::ICON_WARNING, kit::BUTTONS_OK),
              kit::ANSWER_BROWSE_AGAIN);
    EXPECT_EQ(t.err.str(), "DRAVIX04: YOU MUST SELECT A MAT FILE OR CREATE A NEW ONE\n");
    EXPECT_EQ(t.out.str(), "");
    EXPECT_EQ(t.backend.action(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(t.backend.typed_line(0), "CALC 1 0 0");
    EXPECT_EQ(t.backend.action(), kit::CALLBACK_CLOSE);
    EXPECT_TRUE(t.backend.close_requested());
    EXPECT_EQ(t.backend.message_box("DRAVIX04", "YOU MUST SELECT A MAT FILE OR CREATE A NEW ONE",
                                    kit::ICON_WARNING, kit::BUTTONS_OK),
              kit::ANSWER_OK);
}

// The browser names the file it proposes without offering it as what Enter takes: an empty
// line cancels.
TEST(TtyBackend, BrowserShowsNoDefaultThatEnterDoesNotTake) {
    Terminal t("\nnew.mat\n");
    EXPECT_EQ(t.backend.file_browser("real.mat", "/data", "*.mat|Dravix", "Open").file, " ");
    EXPECT_EQ(t.backend.file_browser(" ", "/data", "*.mat|Dravix", "Open").file, "new.mat");
    EXPECT_EQ(t.out.str(),
              "Open [*.mat|Dravix] in /data (proposed: real.mat; an empty line cancels): \n"
              "Open [*.mat|Dravix] in /data: new.mat\n");
}

// A yes/no question has the same answers whichever button the window would make its default.
TEST(TtyBackend, QuestionWithNoAsItsDefaultStillWantsAnAnswer) {
    Terminal t("\nmaybe\nyes\n");
    EXPECT_EQ(t.backend.message_box("DRAVIX04", "Do you wish to operate a REAL diffractometer?",
                                    kit::ICON_QUESTION, kit::BUTTONS_YES_NO | kit::DEFAULT_NO),
              kit::ANSWER_YES);
}

// The status panel on one line of standard output, the state at rest: before the next command,
// each time only when it changed; never on the error stream. Standard output a pipe or a file:
// nothing during or after the waits of a command. Without a panel (the virtual layout) nothing
// is printed.
TEST(TtyBackend, StatusLineIsPrintedAtRestWhenThePanelChanged) {
    Terminal t("CPOS\nOPSH\nTEST\nHALT\n");
    kit::tty::TtyBackend& b = t.backend;
    const Panel p(b);

    EXPECT_EQ(b.action(), kit::CALLBACK_CONSOLE);  // the panel as start-up left it
    const std::string first = "WAITING    0.00 Count Rate      0\n";
    EXPECT_EQ(t.out.str(), first + "CPOS\n");

    b.set_text(p.action, "Moving to:          ");
    b.set_value(p.omega, 12.5);
    b.status_due();  // a wait begins
    b.keep_drawn();
    b.flush();
    b.set_text(p.action, "Waiting at:         ");
    b.status_due();
    b.flush();
    b.set_text(0, " Motor position is now:   12.500");
    EXPECT_EQ(t.out.str(), first + "CPOS\n Motor position is now:   12.500\n");

    EXPECT_EQ(b.action(), kit::CALLBACK_CONSOLE);
    const std::string waited = "Waiting at:   12.50 Count Rate      0\n";
    EXPECT_EQ(t.out.str(), first + "CPOS\n Motor position is now:   12.500\n" + waited + "OPSH\n");
    EXPECT_EQ(b.action(), kit::CALLBACK_CONSOLE);  // unchanged: not again
    b.set_text(p.shutter, "Shutter: open");
    b.set_value(p.rate, 2198.4);
    EXPECT_EQ(b.action(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(t.out.str(), first + "CPOS\n Motor position is now:   12.500\n" + waited +
                               "OPSH\nTEST\n" +
                               "Waiting at:   12.50 Shutter: open Count Rate   2198\n" + "HALT\n");
    EXPECT_EQ(t.err.str(), "");

    Terminal virtual_layout("TEST\n");
    virtual_layout.backend.status_due();
    virtual_layout.backend.flush();
    EXPECT_EQ(virtual_layout.backend.action(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(virtual_layout.out.str(), "TEST\n");
}

// On a terminal the line follows the waits in place: rewritten after a carriage return (blanks
// over the rest of a longer line), never with a new line; wiped before any other output; at
// rest it stands as one line before the prompt.
TEST(TtyBackend, StatusLineIsKeptUpToDateInPlaceOnATerminal) {
    Terminal t("CPOS\nDRIV\n", true);
    kit::tty::TtyBackend& b = t.backend;
    const Panel p(b);
    EXPECT_EQ(b.action(), kit::CALLBACK_CONSOLE);
    std::string expected = "WAITING    0.00 Count Rate      0\nCPOS\n";
    EXPECT_EQ(t.out.str(), expected);

    b.set_text(p.action, "Moving to:          ");
    b.set_value(p.omega, 12.5);
    b.flush();  // no wait has begun: not shown
    EXPECT_EQ(t.out.str(), expected);
    b.status_due();
    b.keep_drawn();  // the wait keeps the window drawn
    b.keep_drawn();
    const std::string moving = "Moving to:   12.50 Count Rate      0";
    expected += "\r" + moving;
    EXPECT_EQ(t.out.str(), expected);

    b.set_text(p.action, "Waiting at:         ");
    b.status_due();
    b.flush();
    const std::string waiting = "Waiting at:   12.50 Count Rate      0";
    expected += "\r" + waiting;
    EXPECT_EQ(t.out.str(), expected);
    b.set_text(p.action, "Moving to:          ");
    b.status_due();
    b.keep_drawn();
    expected += "\r" + moving + " ";  // one blank over the longer line's last character
    EXPECT_EQ(t.out.str(), expected);

    b.set_text(0, " Calculated Angles:");  // a console line starts on a clean line
    b.error_box("DRAVIX04", "Limit switch");
    expected += '\r' + std::string(moving.size(), ' ') + "\r Calculated Angles:\n";
    EXPECT_EQ(t.out.str(), expected);
    EXPECT_EQ(t.err.str(), "DRAVIX04: Limit switch\n");

    b.set_text(p.action, "Waiting at:         ");
    b.status_due();
    b.keep_drawn();
    EXPECT_EQ(b.action(), kit::CALLBACK_CONSOLE);
    expected +=
        '\r' + waiting + '\r' + std::string(waiting.size(), ' ') + '\r' + waiting + "\nDRIV\n";
    EXPECT_EQ(t.out.str(), expected);
}

}  // namespace
