// The real-mode test harness: bounded children, the simulator's start and the session.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/real_session.h"
#include "support/shell_fixture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RealSession;
using testing_support::TempDir;
using Words = std::vector<std::string>;

TEST(Harness, AHangingChildIsKilledAtItsBound) {
    TempDir dir;
    // The shell and the sleep it starts both ignore SIGTERM, as an ignored signal stays ignored in
    // child processes, so only a signal that cannot be ignored ends them early.
    const auto begin = std::chrono::steady_clock::now();
    // It ignores SIGTERM and would sleep for a minute.
    const auto run = testing_support::run_bounded({"/bin/sh", "-c", "trap '' TERM; sleep 60"},
                                                  dir.path(), {}, 300ms);
    EXPECT_TRUE(run.timed_out);
    // Far above the bound of 300 ms, to leave room for a slow machine, and far below the 60
    // seconds of the sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
}

TEST(Harness, AChildThatEndsGivesItsStatus) {
    TempDir dir;
    dir.write("in", "hello\n");
    // The two paths become the child's standard input and output: read takes hello from the file
    // in, and echo writes to the file out.
    const auto run = testing_support::run_bounded(
        {"/bin/sh", "-c", "read x; echo \"$x world\"; exit 4"}, dir.path(),
        {dir.path() / "in", dir.path() / "out", {}, false}, 10s);
    EXPECT_FALSE(run.timed_out);
    // The plain exit code, not the raw status of wait, which would be 1024 for exit 4.
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(dir.read("out"), "hello world\n");
}

// A session whose program cannot end within its bound.
void run_past_the_bound() {
    // The simulator's own limit ends it even if nothing else does.
    RealSession session({"--max-seconds", "20"});
    // With a bound of 0 ms the program is still running when the bound is reached, whatever the
    // speed of the machine.
    session.run("y\n", 0ms);
}

TEST(Harness, ASessionRunKilledAtItsBoundFailsTheTest) {
    // The macro wants exactly one non-fatal failure containing this text. Any further failure in
    // the session, or none at all, fails this test.
    EXPECT_NONFATAL_FAILURE(run_past_the_bound(), "dravix-tty still ran after 0 ms");
}

TEST(Harness, ASessionRunsTheProgramBesideTheSimulator) {
    RealSession session({"--positions", "0,0,0,0,2,2", "--max-seconds", "20"});
    ASSERT_TRUE(session.sim().ready());
    // Checked before run() is called: the session itself puts these names in its directory, and
    // COM1 is the one the program opens.
    EXPECT_TRUE(session.dir().exists("DIFPROF.DAT"));
    EXPECT_TRUE(session.dir().exists("COM1"));
    // Each line answers one read of the program in turn, and EXIT makes it end by itself with
    // status 0 instead of being killed at the bound.
    const auto run = session.run("y\nxtal.mat\ny\nEXIT\n");
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Opened COM1:"), std::string::npos) << run.out;
    // The configuration fits the slit motors: the simulator reports six.
    EXPECT_NE(session.wire().find("> ?P;\n< :0.000:0.000:0.000:0.000:2.000:2.000\n"),
              std::string::npos)
        << session.wire();
    EXPECT_NE(session.instrument_log(), "");
    EXPECT_NE(session.user_log(), "");
}

TEST(Harness, ASessionsFilesAreThereBeforeTheSimulatorStarts) {
    RealSession session({"--crystal", "model.txt", "--max-seconds", "20"}, std::nullopt,
                        {{"model.txt", "ub 0.1 0 0 0 0.1 0 0 0 0.1\nwavelength 0.7\n"}});
    // The simulator reads the model when it starts and ends with an error if it cannot, so being
    // ready shows that the file was there in time.
    EXPECT_TRUE(session.sim().ready()) << session.sim().errors();
    EXPECT_EQ(session.dir().read("model.txt"), "ub 0.1 0 0 0 0.1 0 0 0 0.1\nwavelength 0.7\n");
}

TEST(Harness, TheSimulatorGetsTheMotorsOfTheSlitWord) {
    // The two lines differ only in their eighth number, 1 here and 0 below, which decides whether
    // six motors are asked for.
    const std::string with_slits =
        "CONFIG    1    1    1    1    0    0    1    1    1    1    0    1\n";
    const std::string without =
        "CONFIG    1    1    1    1    0    0    1    0    1    1    0    1\n";
    EXPECT_EQ(testing_support::with_motor_count({"--rate", "5"}, with_slits),
              (Words{"--motors", "6", "--rate", "5"}));
    EXPECT_EQ(testing_support::with_motor_count({"--rate", "5"}, without), (Words{"--rate", "5"}));
    // A motor count given by the test wins: 4 stays although the slit word is 1, and no second
    // --motors is added.
    EXPECT_EQ(testing_support::with_motor_count({"--motors", "4"}, with_slits),
              (Words{"--motors", "4"}));
}

TEST(Harness, OptionFilesAreWordsWithComments) {
    // A # drops the rest of its line and an empty line adds no word, while the @ and / inside a
    // fault do not split it.
    EXPECT_EQ(testing_support::option_words("--rate 50  # counts\n\n--fault empty@2/S\n"),
              (Words{"--rate", "50", "--fault", "empty@2/S"}));
}

}  // namespace
