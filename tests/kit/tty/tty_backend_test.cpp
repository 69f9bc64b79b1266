#include "kit/tty/tty_backend.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct Terminal {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    kit::tty::TtyBackend backend{in, out, err, true};
    explicit Terminal(const std::string& typed) : in(typed) {}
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

}  // namespace
