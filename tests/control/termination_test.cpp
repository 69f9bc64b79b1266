// A program ended by a signal (an interrupt typed at the terminal, the terminal closed, a
// termination request) in the middle of a drive stops all motion and closes the shutter before
// it goes: the controller never goes on moving with the beam open.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/real_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits at most `bound` until the simulator's transcript, from character `from` on, holds
// `text`.
bool wire_shows(testing_support::RealSession& session, const std::string& text,
                std::chrono::milliseconds bound, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string wire = session.wire();
        if (wire.size() > from && wire.find(text, from) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(Termination, ASignalDuringADriveStopsTheMotionAndClosesTheShutter) {
    for (const int sig : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(sig);
        // 2theta at 20 so that the shutter may open; moves at real speed (the drive to 100
        // degrees takes over a minute), so the signal comes while it runs.
        testing_support::RealSession session({"--positions", "20,0,0,0,2,2", "--timing", "real:1"});
        ASSERT_TRUE(session.sim().ready());
        const fs::path dir = session.dir().path();
        fs::copy_file(DRAVIX_TTY_PATH, dir / "dravix-tty", fs::copy_options::overwrite_existing);
        session.dir().write(".typed", "y\nx.mat\ny\nOPSH\nGOTO 100 0 0 0\n");
        testing_support::ChildProcess program({(dir / "dravix-tty").string()}, dir,
                                              {dir / ".typed", dir / ".stdout", dir / ".stderr"});
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(wire_shows(session, "> START:;", 15s)) << session.wire();
        const std::string before = session.wire();
        ASSERT_NE(before.find("> IO1;"), std::string::npos) << before;
        program.send(sig);
        EXPECT_EQ(program.wait_for(10s), 128 + sig);
        ASSERT_TRUE(wire_shows(session, "> IO0;", 5s, before.size())) << session.wire();
        const std::string after = session.wire().substr(before.size());
        const auto stop = after.find("> Q;");
        ASSERT_NE(stop, std::string::npos) << after;
        EXPECT_NE(after.find("> IO0;", stop), std::string::npos) << after;
        EXPECT_EQ(session.wire().find("HARD LIMIT"), std::string::npos);
    }
}

}  // namespace
