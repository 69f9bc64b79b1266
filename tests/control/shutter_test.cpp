// The shutter with and without read-back, the filter and the half slits, and DCOM.
#include "control/shutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "control/link_fixture.h"
#include "control/motor_positions.h"
#include "control/shutter_state.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/gui_block.h"

namespace {

using testing_support::reply;

// Every test starts with a connected controller and 2theta at 20 degrees, well clear of the direct
// beam, so a refusal to open comes from what the test itself changes.
class Shutter : public testing_support::LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        connect();
        controller->positions = {20.0F, 10.0F, 0, 0};
        // ONBEAM judges the distance to the direct beam by this value: tests that change it alone
        // turn the opening on and off, whatever the controller's own positions say.
        control::MOTOR_POSITIONS.MOTOR_POS[0] = 20.0F;
    }
    int abort() const { return core::COMMAND_STATE.ABORT; }
    std::string shutter_field() const { return field(core::GUI_BLOCK.shutter); }
    // The lines received after the first `n`.
    std::vector<std::string> since(std::size_t n) const {
        const auto all = controller->received();
        return {all.begin() + static_cast<long>(n), all.end()};
    }
    long count(const std::string& line) const {
        const auto all = controller->received();
        return std::count(all.begin(), all.end(), line);
    }
};

TEST_F(Shutter, WithoutReadBackOpeningAndClosingAlternateAndASecondCloseSendsNothing) {
    for (const char* command : {"OPSH", "CLSH", "OPSH", "CLSH"}) {
        SCOPED_TRACE(command);
        (void)output_of(command);
        EXPECT_EQ(abort(), 0);
        EXPECT_EQ(shutter_field(),
                  std::string(command) == "OPSH" ? "Shutter: open" : "Shutter: closed");
    }
    EXPECT_EQ(count("IO1;"), 2);
    const auto before = controller->received().size();
    (void)output_of("CLSH");
    // The repeated CLSH still polls the status and acknowledges the answer, but the shutter is
    // already known closed, so no "IO0;" follows.
    EXPECT_EQ(since(before), (std::vector<std::string>{"?S;", "ACK"}));
}

TEST_F(Shutter, WithReadBackAShutterStuckOpenGivesFiveWarningsThenTheError) {
    core::CONFIG_WORDS.SHUTTER_QUERY = 1;
    control::SHUTTER_STATE.SHUT_OK = 0;
    // Answers each shutter query with 1, whatever was commanded, so a closing is never confirmed.
    // Returning false leaves the other lines to the controller's ordinary handling, so the status
    // polls work as before.
    controller->set_hook([](const std::string& line, std::string& bytes) {
        if (line != "?IO;") return false;
        bytes = reply("1");
        return true;
    });
    control::OFBEAM();
    EXPECT_EQ(abort(), 1);
    EXPECT_EQ(count("IO0;"), 1 + 5);  // the opening's closing, then five attempts
    for (int attempt = 1; attempt <= 5; ++attempt) {
        EXPECT_NE(console().find(" Shutter did not close on attempt   " + std::to_string(attempt)),
                  std::string::npos);
    }
    EXPECT_NE(errors().find("Shutter failed to close after 5 attempts"), std::string::npos);
    EXPECT_EQ(shutter_field(), "Shutter: ERROR");
}

TEST_F(Shutter, ShutterRepliesThatAreNotADigitZeroOrOneAreNamed) {
    core::CONFIG_WORDS.SHUTTER_QUERY = 1;
    struct Case {
        const char* text;
        const char* message;
    };
    // One digit that is neither 0 nor 1 is reported as a status number; 01 has acceptable digits
    // but two characters, and is reported as text; an empty answer has a message of its own.
    const Case cases[] = {{"2", "Controller returned shutter status =     2"},
                          {"01", "String from controller to get_shutter was:01"},
                          {"", "Null string from controller to get_shutter"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        core::COMMAND_STATE.ABORT = 0;
        const std::string text = c.text;
        controller->set_hook([text](const std::string& line, std::string& bytes) {
            if (line != "?IO;") return false;
            // The empty case sends no bytes at all, not the reply() form of an empty text, so the
            // read ends with nothing received.
            bytes = text.empty() ? "" : reply(text);
            return true;
        });
        EXPECT_EQ(control::GET_SHUTTER_STATUS(), -1);
        EXPECT_EQ(abort(), 1);
        EXPECT_NE(errors().find(c.message), std::string::npos);
    }
}

TEST_F(Shutter, NearTheDirectBeamOpeningIsRefusedWithAWarningOnly) {
    // The sign does not matter: 0.5 and -0.9 are both less than 1 degree from the beam. The
    // refusal leaves ABORT at 0, so it does not count as a failed command.
    for (const float two_theta : {0.5F, -0.9F}) {
        SCOPED_TRACE(two_theta);
        control::MOTOR_POSITIONS.MOTOR_POS[0] = two_theta;
        control::ONBEAM();
        EXPECT_EQ(abort(), 0);
        EXPECT_NE(console().find(" **** TOO CLOSE TO DIRECT BEAM TO OPEN SHUTTER! ****"),
                  std::string::npos);
    }
    EXPECT_EQ(count("IO1;"), 0);
    // Exactly 1.0 is far enough while -0.9 was not, so a change of the limit must keep 1.0 on the
    // permitted side.
    control::MOTOR_POSITIONS.MOTOR_POS[0] = 1.0F;
    control::ONBEAM();
    EXPECT_EQ(count("IO1;"), 1);
}

TEST_F(Shutter, AnOpenShutterIsNotOpenedAgainNorIsTwoThetaLookedAt) {
    control::ONBEAM();
    const auto before = controller->received().size();
    // A closed shutter would be refused at 0 degrees. ONBEAM finds it open already and returns
    // before any traffic, even the status poll.
    control::MOTOR_POSITIONS.MOTOR_POS[0] = 0.0F;
    control::ONBEAM();
    EXPECT_TRUE(since(before).empty());
}

TEST_F(Shutter, NoOpeningAfterAFailedWait) {
    controller->set_hook([](const std::string& line, std::string& bytes) {
        if (line != "?S;") return false;
        // ONBEAM waits for a good status before it sends "IO1;". An unreadable answer sets ABORT
        // and must end the call there, otherwise the shutter would open on a controller in an
        // unknown state.
        bytes = reply("garbage");
        return true;
    });
    control::ONBEAM();
    EXPECT_EQ(abort(), 1);
    EXPECT_EQ(count("IO1;"), 0);
    EXPECT_EQ(controller->shutter, 0);
}

// The shutter query dies before OPSH looks (the shutter may be open from before) or after
// "IO1;": either way the shutter is commanded closed and the panel shows the error.
TEST_F(Shutter, AShutterWhoseStateCannotBeReadIsNotLeftOpen) {
    core::CONFIG_WORDS.SHUTTER_QUERY = 1;
    for (const int answered : {0, 1}) {  // queries answered before the line dies
        SCOPED_TRACE(answered);
        core::COMMAND_STATE.ABORT = 0;
        // With 0 answered the shutter starts open (1) and the first query already fails. With 1
        // answered it starts closed (0), the first query says so, "IO1;" goes out, and the second
        // query (2 <= 1 is false) gets no bytes.
        controller->shutter = 1 - answered;
        int queries = 0;
        controller->set_hook([&queries, answered](const std::string& line, std::string& bytes) {
            if (line != "?IO;") return false;
            bytes = ++queries <= answered ? reply("0") : "";
            return true;
        });
        control::ONBEAM();
        EXPECT_EQ(abort(), 1);
        // Being last matters: an "IO0;" sent before the "IO1;" would not leave the shutter closed.
        EXPECT_EQ(controller->received().back(), "IO0;");
        EXPECT_EQ(controller->shutter, 0);
        EXPECT_EQ(shutter_field(), "Shutter: ERROR");
    }
}

TEST_F(Shutter, FiltAndHalfSendTheirCodes) {
    core::CONFIG_WORDS.FILTER_DEV = 1;
    core::CONFIG_WORDS.HALFSLIT_DEV = 1;
    (void)output_of("FILT 3");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_EQ(output_of("HALF"), " Half Slit Utility - Enter T,B,L,R OR O; E to Exit\n");
    EXPECT_EQ(backend().prompt(), "HALF: Enter slit name>");
    // Case and leading blanks do not matter: r gives *HS2;, t gives *HS4; and O gives *HS0;. The x
    // names no slit, so it sends nothing and the question stays open for the next answer.
    for (const char* answer : {"r", "  t", "x", "O"}) (void)output_of(answer);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_HALF);
    (void)output_of("e");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    std::vector<std::string> codes;
    for (const std::string& line : controller->received()) {
        if (line[0] == '*') codes.push_back(line);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"*FI3;", "*HS2;", "*HS4;", "*HS0;"}));
}

// An answer to HALF's question is one text item whose first letter decides: a slash or an empty
// item gives no letter and ends the question, as E and an empty line do; a letter that names
// no slit asks again.
TEST_F(Shutter, HalfAnswersEndTheQuestionOrSetTheSlit) {
    core::CONFIG_WORDS.HALFSLIT_DEV = 1;
    struct Case {
        const char* answer;
        bool asks_again;
        std::vector<std::string> sent;  // the half-slit commands
    };
    // Just the first item counts: in " , t" it is empty, so the t is not looked at, and "b,r" sets
    // the slit for b alone. Of a word the first letter is used, so Left sends *HS3; and Exit ends
    // the question.
    const Case cases[] = {
        {"/", false, {}},         {",", false, {}},          {" , t", false, {}},
        {"/ t", false, {}},       {"e", false, {}},          {"Exit", false, {}},
        {"", false, {}},          {"x", true, {}},           {"  t", true, {"*HS4;"}},
        {"b,r", true, {"*HS1;"}}, {"Left", true, {"*HS3;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
        (void)output_of("HALF");
        ASSERT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_HALF);
        const std::size_t before = controller->received().size();
        EXPECT_EQ(output_of(c.answer), "");
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE,
                  c.asks_again ? core::PENDING_HALF : core::PENDING_NONE);
        EXPECT_EQ(backend().prompt() == "HALF: Enter slit name>", c.asks_again);
        std::vector<std::string> codes;
        for (const std::string& line : since(before)) {
            if (line.rfind("*HS", 0) == 0) codes.push_back(line);
        }
        EXPECT_EQ(codes, c.sent);
        // An asks_again case leaves the question pending, and the next HALF would then be taken as
        // an answer to it instead of a command.
        core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    }
    // On the keyword line a slash or an empty item does nothing and asks nothing.
    for (const char* line : {"HALF /", "HALF ,"}) {
        SCOPED_TRACE(line);
        const std::size_t before = controller->received().size();
        EXPECT_EQ(output_of(line), "");
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
        EXPECT_EQ(since(before), std::vector<std::string>{});
    }
}

TEST_F(Shutter, FiltOutOfRangeEndsTheQuestionAndAFailedWaitSendsNothing) {
    core::CONFIG_WORDS.FILTER_DEV = 1;
    (void)output_of("FILT");
    EXPECT_EQ(backend().prompt(), "FILT: Enter filter no.>");
    // The poll now gets an answer that the wait does not accept, so choosing filter 2 fails before
    // *FI2; can be sent.
    controller->set_hook([](const std::string& line, std::string& bytes) {
        if (line != "?S;") return false;
        bytes = reply(":1;:1;:1;:9;");
        return true;
    });
    (void)output_of("2");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_FILT);  // asks again
    (void)output_of("9");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_EQ(count("*FI2;"), 0);
}

class Dcom : public Shutter {};

TEST_F(Dcom, SendsTheTextBeforeFiveBlanksAndShowsOneReplyToAQuery) {
    (void)output_of("DCOM ignored");
    EXPECT_EQ(backend().prompt(), "INPUT STRING TO BE TRANSMITTED>");
    controller->set_hook([](const std::string& line, std::string& bytes) {
        if (line != "?V;") return false;
        bytes = reply("V1.2");
        return true;
    });
    // One blank inside the text is kept; the run of five ends it, so "IO0; x" goes out with 6
    // characters and the comment does not.
    EXPECT_EQ(output_of("IO0; x     comment"), "  The  6 characters in alph are:      IO0; x\n");
    EXPECT_EQ(output_of("?V;"),
              "  The  3 characters in alph are:      ?V;\nReturned    4 characters:V1.2\n");
    EXPECT_EQ(output_of(""), "");
    const std::string eighty(80, 'A');
    (void)output_of(eighty);
    EXPECT_EQ(controller->received().back(), eighty);
    (void)output_of(" exit");
    // With a leading blank exit is text like any other and is transmitted; without it, as below,
    // it ends the dialogue.
    EXPECT_EQ(controller->received().back(), " exit");
    (void)output_of("exit");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_EQ(count("ACK"), count("?S;"));  // no ACK of the dialogue's own
}

TEST_F(Dcom, GetpListsLinesUntilTheEndLine) {
    controller->set_hook([](const std::string& line, std::string& bytes) {
        if (line != "?GETP") return false;
        // The listing takes the three lines one by one. ?END; is shown too before reading stops,
        // so a listing that ends properly leaves ABORT at 0.
        bytes = reply("LIN10;") + reply("CNT1.0;") + reply("?END;");
        return true;
    });
    (void)output_of("DCOM");
    EXPECT_EQ(output_of("?GETP"),
              "  The  5 characters in alph are:      ?GETP\n"
              "Returned    6 characters:LIN10;\n"
              "Returned    7 characters:CNT1.0;\n"
              "Returned    5 characters:?END;\n");
    EXPECT_EQ(abort(), 0);
}

TEST_F(Dcom, AGetpListingEndsOnAFailedReadOrAfter200Lines) {
    (void)output_of("DCOM");
    controller->set_hook([](const std::string& line, std::string& bytes) {
        if (line != "?GETP") return false;
        bytes = reply("LIN10;");  // and then nothing
        return true;
    });
    std::string out = output_of("?GETP");
    EXPECT_EQ(abort(), 1);
    EXPECT_NE(out.find("Returned    6 characters:LIN10;\n"), std::string::npos);
    EXPECT_EQ(backend().prompt(), "INPUT STRING TO BE TRANSMITTED>");

    core::COMMAND_STATE.ABORT = 0;
    controller->set_hook([this](const std::string& line, std::string& bytes) {
        if (line != "?GETP") return false;
        // 250 lines are more than the limit of 200, so the count ends the listing and not a read
        // without an answer. The output is then one echo of the transmitted text and 200 listed
        // lines.
        for (int i = 0; i < 250; ++i) controller->send(reply("NL;"));
        bytes = "";
        return true;
    });
    out = output_of("?GETP");
    EXPECT_EQ(abort(), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1 + 200);
    EXPECT_NE(errors().find("Listing from controller not ended after 200 lines"),
              std::string::npos);
}

}  // namespace
