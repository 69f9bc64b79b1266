// Every end of the program in the real mode leaves the shutter closed: dravix-tty beside the
// simulator, ended by the end of its input with the shutter open, closed, or after EXIT.
#include <gtest/gtest.h>

#include <string>

#include "support/case_names.h"
#include "support/real_session.h"

namespace {

using testing_support::RealSession;

// The shutter commands the simulator received, in order ("IO1;" as 1, "IO0;" as 0).
std::string shutter_commands(const std::string& wire) {
    std::string s;
    for (std::size_t at = wire.find("> IO"); at != std::string::npos;
         at = wire.find("> IO", at + 1)) {
        s += wire.compare(at, 7, "> IO1;\n") == 0 ? '1' : '0';
    }
    return s;
}

struct Case {
    const char* name;
    const char* typed;    // after the start question and the MAT file
    const char* shutter;  // the shutter commands of the whole run
};

using testing_support::PrintTo;

class EndOfRun : public ::testing::TestWithParam<Case> {};

TEST_P(EndOfRun, LeavesTheShutterClosed) {
    RealSession session({"--positions", "0,0,0,0,2,2", "--max-seconds", "20"});
    ASSERT_TRUE(session.sim().ready());
    const auto run =
        session.run(std::string("y\nxtal.mat\ny\n") + GetParam().typed, std::chrono::seconds(20));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(shutter_commands(session.wire()), GetParam().shutter) << session.wire();
}

INSTANTIATE_TEST_SUITE_P(Ends, EndOfRun,
                         ::testing::Values(
                             // start-up closes it; the end of input after OPSH closes it once more
                             Case{"OpenAtEndOfInput", "MOT 1 20\nOPSH\n", "010"},
                             // known closed: nothing more is sent
                             Case{"ClosedAtEndOfInput", "MOT 1 20\nOPSH\nCLSH\n", "010"},
                             Case{"NeverOpened", "MOT 1 20\n", "0"},
                             // EXIT closes it before parking
                             Case{"Exit", "MOT 1 20\nOPSH\nEXIT\n", "010"}),
                         testing_support::CaseName{});

}  // namespace
