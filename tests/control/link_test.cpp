// The controller link in process against a scripted controller on a pseudo-terminal.
#include "control/link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "control/link_fixture.h"
#include "control/link_timing.h"
#include "core/command_state.h"
#include "core/log_switches.h"

namespace {

using testing_support::reply;

class Link : public testing_support::LinkTest {};

TEST_F(Link, EchoShowsWhatIsSentAndLongRepliesInTwoEntries) {
    connect();
    core::LOG_SWITCHES.COMMECHO = 1;
    const std::string long_reply(120, 'x');
    // A hook that returns false leaves the line to the controller's normal script; true means that
    // `bytes`, even if empty, is the whole reply.
    controller->set_hook([&](const std::string& line, std::string& bytes) {
        if (line != "?X;") return false;
        bytes = reply(long_reply);
        return true;
    });
    const auto before = console().size();
    control::SEND9000("?X;");
    const control::ReplyLine r = control::READ9000();
    EXPECT_EQ(r.n, 120);
    // Both prefixes are 20 columns wide. The first entry takes 50 of the 120 characters and the
    // second the other 70, of which 60 fill its line to column 80 and 10 wrap.
    EXPECT_EQ(console().substr(before), " SENT:?X;\n RETURNED STRING IS:" + std::string(50, 'x') +
                                            "\n                   :" + std::string(60, 'x') + "\n" +
                                            std::string(10, 'x') + "\n");
}

TEST_F(Link, ASilentControllerFailsTheReadWithinItsBound) {
    connect();
    // Claiming each line but adding no bytes makes the controller silent.
    controller->set_hook([](const std::string&, std::string&) { return true; });
    const auto start = std::chrono::steady_clock::now();
    control::SEND9000("?P;");
    const control::ReplyLine r = control::READ9000();
    EXPECT_EQ(r.n, 0);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    // One read may take 300 ms for the reply and 300 ms more for a late one, so 2 s leaves room
    // for a slow machine.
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
                // 400 ms is past the 300 ms reply bound but inside the 300 ms allowed after it for
                // a late reply.
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                bytes = reply("A-late");
            } else if (f == "doubled") {
                bytes = reply("A") + reply("A");
            } else {
                // The first piece goes out at once without a line end; the rest follows after 30
                // ms, half of QUIET_MS.
                controller->send("A-fi");
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                bytes = "rst\r\n";
            }
            return true;
        });
        // The outcome of this read is left open, since it differs by fault; what counts is the
        // exchange after it.
        control::SEND9000("?A;");
        (void)control::READ9000();
        // Each answer now quotes its question, so a leftover reply to ?A; cannot pass for the
        // answer to ?B;.
        controller->set_hook([](const std::string& line, std::string& bytes) {
            bytes = reply("answer to " + line);
            return true;
        });
        control::SEND9000("?B;");
        EXPECT_EQ(control::READ9000().text, "answer to ?B;");
    }
}

}  // namespace
