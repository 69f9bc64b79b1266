// Bad ports and a bad controller at start-up, with dravix-tty beside the simulator: each gives
// its message, sends nothing that moves, and leaves the files of the program directory whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/case_names.h"
#include "support/real_session.h"

namespace {

using testing_support::RealSession;

enum class Port { in_use, missing, not_a_terminal };

struct Case {
    const char* name;
    Port port;
    const char* message;
};

using testing_support::PrintTo;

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
        Case{"InUse", Port::in_use,
             "Error opening COM1 Check that no other version of the program is ruuning"},
        Case{"Missing", Port::missing, "****Error opening COM1 port***** ires=   2"},
        Case{"NotATerminal", Port::not_a_terminal, "****Error opening COM1 port***** ires=  25"}),
    testing_support::CaseName{});

// What a program killed while it wrote a line leaves in the controller's input (each byte of a
// line is written on its own): start-up ends that piece with a bare line end, discards what
// the controller answers to it, and works the first time.
TEST(HalfLineLeft, StartUpEndsItAndWorksTheFirstTime) {
    struct Case {
        const char* left;   // bytes written to the port without a line end
        const char* ended;  // the line the simulator then received, as its transcript shows it
    };
    const Case cases[] = {
        {"1:-0.650S40", "> 1:-0.650S40\n"},
        {"\x06", "> <ACK>\n"},
        {"?P", "> ?P\n< :0.000:0.000:0.000:0.000:2.000:2.000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ended);
        RealSession session({"--positions", "0,0,0,0,2,2", "--max-seconds", "30"});
        ASSERT_TRUE(session.sim().ready());
        // Held open until the run ends: the simulator takes a closed line for the end.
        const int killed = ::open(session.sim().device().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(killed, 0);
        const std::string left = c.left;
        ASSERT_EQ(::write(killed, left.data(), left.size()), static_cast<ssize_t>(left.size()));
        const auto run = session.run("y\nxtal.mat\ny\nCPOS\n", std::chrono::seconds(25));
        ::close(killed);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.err.find("READ9000"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("WARNING"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("MOTOR 6     OK"), std::string::npos) << run.out;
        EXPECT_EQ(session.wire().rfind(std::string(c.ended) + "> ?S;\n< :1;", 0), 0U)
            << session.wire();
    }
}

// A controller that never answers: the device opened is named, and its silence said.
TEST(NoController, TheDeviceOpenedIsNamedAndItsSilenceSaid) {
    RealSession session({"--fault", "dead", "--max-seconds", "60"});
    ASSERT_TRUE(session.sim().ready());
    const auto run = session.run("y\nxtal.mat\ny\n", std::chrono::seconds(55));
    EXPECT_FALSE(run.timed_out);
    const std::string device = session.sim().device();
    EXPECT_NE(run.out.find("  Opened COM1: " + device + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" No controller answered on " + device + "\n"), std::string::npos)
        << run.out;
}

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
