// The session with the controller: the port opened at start-up and released at shut-down, in
// process against a scripted controller on a pseudo-terminal.
#include "control/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/link_fixture.h"
#include "control/port_settings.h"
#include "core/command_state.h"
#include "core/gui_block.h"

namespace {

// These tests call OPEN_DIF themselves, so the port is still closed when a test starts, except
// where connect() takes it first. Results are read from the console, the error texts, ABORT and
// the bytes the scripted controller received.
class Session : public testing_support::LinkTest {};

// The order on the wire matters: the bare line end comes before the first status query, and the
// shutter is commanded closed by IO0; only after that query and the ACK.
TEST_F(Session, OpenDifOpensTheLinkedPortAndClosesTheShutter) {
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

TEST_F(Session, APortThatDoesNotExistOrIsNoTerminalIsAClearErrorAndSendsNothing) {
    struct Case {
        const char* target;
        const char* explanation;
        const char* error;
    };
    // An ordinary file can be opened but has no terminal settings, so it fails later than a
    // missing one and with another system error: 25 (not a terminal) instead of 2 (no such file).
    dir().write("plain", "");
    const Case cases[] = {
        {"nothing", ": No such file or directory", "****Error opening COM1 port***** ires=   2"},
        {"plain", ": Inappropriate ioctl for device", "****Error opening COM1 port***** ires=  25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The failure in the previous round left ABORT at 1; without the reset the second case
        // would pass whatever OPEN_DIF did.
        core::COMMAND_STATE.ABORT = 0;
        // A symbolic link cannot be made over an existing name, so the old COM1 goes first.
        std::filesystem::remove(dir().path() / "COM1");
        std::filesystem::create_symlink(dir().path() / c.target, dir().path() / "COM1");
        const auto before = console().size();
        control::OPEN_DIF();
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
        std::string shown = console().substr(before);
        // The console breaks long lines, and where it does so depends on the length of the
        // directory's path. Without the line ends the text compares the same in whatever directory
        // the test runs.
        std::erase(shown, '\n');
        EXPECT_EQ(shown,
                  "     *****OPENING COMMUNICATIONS ON COM1:....please wait....."
                  " COM1 is " +
                      dir().dir() + "COM1" + c.explanation);
        EXPECT_NE(errors().find(c.error), std::string::npos) << errors();
    }
    // The scripted controller is still there, but COM1 no longer leads to it, so not even the bare
    // line end may arrive.
    EXPECT_EQ(controller->wire(), "");
}

// When nothing at all comes back, the console names the device on which no controller answered.
TEST_F(Session, SaysThatNoControllerAnsweredOnTheDevice) {
    // Returning true with an empty reply makes the controller take each line and stay silent.
    controller->set_hook([](const std::string&, std::string& reply) {
        reply.clear();
        return true;
    });
    control::OPEN_DIF();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    const std::string device = controller->slave_path();
    EXPECT_NE(console().find("  Opened COM1: " + device + "\n"), std::string::npos) << console();
    // The message has to be the last thing on the console, after the line that says the device was
    // opened. The 110 below is the system's code for a timeout.
    EXPECT_TRUE(console().ends_with(" No controller answered on " + device + "\n")) << console();
    EXPECT_NE(errors().find("****ERROR IN READ9000:  IRES =  110"), std::string::npos) << errors();
}

// A controller that answers, even badly, is not said to be missing.
TEST_F(Session, DoesNotSayNoControllerAnsweredWhenOneDid) {
    // An unreadable reply still ends in ABORT, but it proves that something is connected, so the
    // silence message would mislead.
    controller->set_hook([](const std::string&, std::string& reply) {
        reply = testing_support::reply("#?#");
        return true;
    });
    control::OPEN_DIF();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_EQ(console().find("No controller answered"), std::string::npos) << console();
}

TEST_F(Session, APortInUseTellsOfTheOtherProgram) {
    // The test's own connection holds the port, which makes the OPEN_DIF below the second program.
    connect();
    // Cleared so that the 1 expected below can come only from OPEN_DIF.
    core::COMMAND_STATE.ABORT = 0;
    control::OPEN_DIF();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_NE(errors().find("Error opening COM1 Check that no other version of the program is "
                            "ruuning"),
              std::string::npos);
}

// A pseudo-terminal keeps 8 data bits and no parity whatever is asked, so the settings read back
// differ from the 2 and 7 requested here.
TEST_F(Session, SettingsThePortCannotTakeAreReportedWithBothSets) {
    control::PORT_SETTINGS.PARITY = 2;
    control::PORT_SETTINGS.DBITS = 7;
    control::OPEN_DIF();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_NE(errors().find(" Error opening comm port,   Requested port parameters:  9600    2"
                            "    7    0       Returned port parameters:  9600    0    8    0"),
              std::string::npos)
        << errors();
    // The settings are compared before the first byte goes out, so a mismatch sends nothing at the
    // wrong format.
    EXPECT_EQ(controller->wire(), "");
}

// 9 is the system's code for a bad file descriptor, which is what closing a port that was not
// opened gives.
TEST_F(Session, FinishWithoutAnOpenPortReportsTheStatus) {
    control::FINISH();
    EXPECT_NE(errors().find("Error closing com1 ires =   9"), std::string::npos);
}

}  // namespace
