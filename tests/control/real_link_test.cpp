// Bad ports and a bad controller at start-up, with dravix-tty beside the simulator: each gives
// its message, sends nothing that moves, and leaves the files of the program directory whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/real_session.h"

namespace {

using testing_support::RealSession;

enum class Port { in_use, missing, not_a_terminal };

struct Case {
    Port port;
    const char* message;
};

class BadPort : public ::testing::TestWithParam<Case> {};

TEST_P(BadPort, EndsStartUpWithItsMessageAndSendsNothing) {
    RealSession session({"--max-seconds", "20"});
    ASSERT_TRUE(session.sim().ready());
    const auto& dir = session.dir();
    dir.write("xtal.mat", "a crystal's state\n");
    dir.write("dravix.log", "an earlier run\n");
    int holder = -1;
    const std::filesystem::path com1 = dir.path() / "COM1";
    switch (GetParam().port) {
        case Port::in_use:
            holder = ::open(session.sim().device().c_str(), O_RDWR | O_NOCTTY);
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
            break;
        case Port::missing:
            std::filesystem::remove(com1);
            std::filesystem::create_symlink(dir.path() / "nowhere", com1);
            break;
        case Port::not_a_terminal:
            dir.write("plain", "");
            std::filesystem::remove(com1);
            std::filesystem::create_symlink(dir.path() / "plain", com1);
            break;
    }
    const auto run = session.run("y\nxtal.mat\ny\nCPOS\n", std::chrono::seconds(15));
    if (holder >= 0) ::close(holder);
    EXPECT_FALSE(run.timed_out);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(session.wire().find("> "), std::string::npos) << session.wire();
    EXPECT_EQ(dir.read("xtal.mat"), "a crystal's state\n");
    EXPECT_EQ(session.instrument_log().rfind("an earlier run\n", 0), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, BadPort,
    ::testing::Values(
        Case{Port::in_use,
             "Error opening COM1 Check that no other version of the program is ruuning"},
        Case{Port::missing, "****Error opening COM1 port***** ires=   2"},
        Case{Port::not_a_terminal, "****Error opening COM1 port***** ires=  25"}),
    [](const auto& info) {
        switch (info.param.port) {
            case Port::in_use:
                return std::string("InUse");
            case Port::missing:
                return std::string("Missing");
            default:
                return std::string("NotATerminal");
        }
    });

TEST(BadController, GarbageFromTheFirstByteSendsNoMotionAndLeavesTheFilesWhole) {
    RealSession session({"--fault", "garbled", "--max-seconds", "20"});
    ASSERT_TRUE(session.sim().ready());
    session.dir().write("xtal.mat", "a crystal's state\n");
    const auto run = session.run("y\nxtal.mat\ny\nCPOS\n", std::chrono::seconds(15));
    EXPECT_FALSE(run.timed_out);
    EXPECT_NE(run.err.find("Decode Error in wait. String was:"), std::string::npos);
    const std::string wire = session.wire();
    for (const char* motion : {"START", ":A", "POS", "IO1;", "CLR;"}) {
        EXPECT_EQ(wire.find(motion), std::string::npos) << motion;
    }
    EXPECT_EQ(session.dir().read("xtal.mat"), "a crystal's state\n");
}

}  // namespace
