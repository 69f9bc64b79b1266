// The controller link in process against a scripted controller on a pseudo-terminal.
#include "control/link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "control/link_fixture.h"
#include "control/link_timing.h"
#include "control/port_settings.h"
#include "control/session.h"
#include "core/command_state.h"
#include "core/gui_block.h"
#include "core/log_switches.h"

namespace {

using testing_support::reply;

class Link : public testing_support::LinkTest {};

TEST_F(Link, OpenDifOpensTheLinkedPortAndClosesTheShutter) {
    control::OPEN_DIF();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
    EXPECT_EQ(console(),
              "     *****OPENING COMMUNICATIONS ON COM1:....please wait.....\n"
              "  Opened COM1: " +
                  controller->slave_path() + "\n");
    // A bare line end first ends whatever a killed program may have left half written.
    EXPECT_EQ(controller->wire(), "\n?S;\nACK\nIO0;\n");
    EXPECT_EQ(field(core::GUI_BLOCK.shutter), "Shutter: closed");
    EXPECT_NE(instrument_log().find(" COM1: baud   9600 parity 0 data bits 8 stop code 0"),
              std::string::npos);
}

TEST_F(Link, APortThatDoesNotExistOrIsNoTerminalIsAClearErrorAndSendsNothing) {
    struct Case {
        const char* target;
        const char* explanation;
        const char* error;
    };
    dir().write("plain", "");
    const Case cases[] = {
        {"nothing", ": No such file or directory", "****Error opening COM1 port***** ires=   2"},
        {"plain", ": Inappropriate ioctl for device", "****Error opening COM1 port***** ires=  25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        core::COMMAND_STATE.ABORT = 0;
        std::filesystem::remove(dir().path() / "COM1");
        std::filesystem::create_symlink(dir().path() / c.target, dir().path() / "COM1");
        const auto before = console().size();
        control::OPEN_DIF();
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
        std::string shown = console().substr(before);
        std::erase(shown, '\n');
        EXPECT_EQ(shown,
                  "     *****OPENING COMMUNICATIONS ON COM1:....please wait....."
                  " COM1 is " +
                      dir().dir() + "COM1" + c.explanation);
        EXPECT_NE(errors().find(c.error), std::string::npos) << errors();
    }
    EXPECT_EQ(controller->wire(), "");
}

// When nothing at all comes back, the console names the device on which no controller answered.
TEST_F(Link, SaysThatNoControllerAnsweredOnTheDevice) {
    controller->set_hook([](const std::string&, std::string& reply) {
        reply.clear();
        return true;
    });
    control::OPEN_DIF();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    const std::string device = controller->slave_path();
    EXPECT_NE(console().find("  Opened COM1: " + device + "\n"), std::string::npos) << console();
    EXPECT_TRUE(console().ends_with(" No controller answered on " + device + "\n")) << console();
    EXPECT_NE(errors().find("****ERROR IN READ9000:  IRES =  110"), std::string::npos) << errors();
}

// A controller that answers, even badly, is not said to be missing.
TEST_F(Link, DoesNotSayNoControllerAnsweredWhenOneDid) {
    controller->set_hook([](const std::string&, std::string& reply) {
        reply = testing_support::reply("#?#");
        return true;
    });
    control::OPEN_DIF();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_EQ(console().find("No controller answered"), std::string::npos) << console();
}

TEST_F(Link, APortInUseTellsOfTheOtherProgram) {
    connect();
    core::COMMAND_STATE.ABORT = 0;
    control::OPEN_DIF();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_NE(errors().find("Error opening COM1 Check that no other version of the program is "
                            "ruuning"),
              std::string::npos);
}

TEST_F(Link, SettingsThePortCannotTakeAreReportedWithBothSets) {
    control::PORT_SETTINGS.PARITY = 2;
    control::PORT_SETTINGS.DBITS = 7;
    control::OPEN_DIF();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_NE(errors().find(" Error opening comm port,   Requested port parameters:  9600    2"
                            "    7    0       Returned port parameters:  9600    0    8    0"),
              std::string::npos)
        << errors();
    EXPECT_EQ(controller->wire(), "");
}

TEST_F(Link, FinishWithoutAnOpenPortReportsTheStatus) {
    control::FINISH();
    EXPECT_NE(errors().find("Error closing com1 ires =   9"), std::string::npos);
}

TEST_F(Link, EchoShowsWhatIsSentAndLongRepliesInTwoEntries) {
    connect();
    core::LOG_SWITCHES.COMMECHO = 1;
    const std::string long_reply(120, 'x');
    controller->set_hook([&](const std::string& line, std::string& bytes) {
        if (line != "?X;") return false;
        bytes = reply(long_reply);
        return true;
    });
    const auto before = console().size();
    control::SEND9000("?X;");
    const control::ReplyLine r = control::READ9000();
    EXPECT_EQ(r.n, 120);
    EXPECT_EQ(console().substr(before), " SENT:?X;\n RETURNED STRING IS:" + std::string(50, 'x') +
                                            "\n                   :" + std::string(60, 'x') + "\n" +
                                            std::string(10, 'x') + "\n");
}

TEST_F(Link, ASilentControllerFailsTheReadWithinItsBound) {
    connect();
    controller->set_hook([](const std::string&, std::string&) { return true; });
    const auto start = std::chrono::steady_clock::now();
    control::SEND9000("?P;");
    const control::ReplyLine r = control::READ9000();
    EXPECT_EQ(r.n, 0);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_NE(errors().find("****ERROR IN READ9000:  IRES =  110"), std::string::npos);
}

// Late, doubled and split replies: the next exchange still gets its own answer.
TEST_F(Link, BadlyTimedRepliesNeverLeaveTheLinkOneBehind) {
    connect();
    const char* faults[] = {"late", "doubled", "split"};
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        core::COMMAND_STATE.ABORT = 0;
        const std::string f = fault;
        controller->set_hook([this, f](const std::string& line, std::string& bytes) {
            if (line != "?A;") return false;
            if (f == "late") {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                bytes = reply("A-late");
            } else if (f == "doubled") {
                bytes = reply("A") + reply("A");
            } else {
                controller->send("A-fi");
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                bytes = "rst\r\n";
            }
            return true;
        });
        control::SEND9000("?A;");
        (void)control::READ9000();
        controller->set_hook([](const std::string& line, std::string& bytes) {
            bytes = reply("answer to " + line);
            return true;
        });
        control::SEND9000("?B;");
        EXPECT_EQ(control::READ9000().text, "answer to ?B;");
    }
}

}  // namespace
