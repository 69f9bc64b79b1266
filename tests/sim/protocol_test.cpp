// The simulator's answers to the controller protocol, spoken over its pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/options.h"
#include "sim/sim_wire.h"
#include "support/real_session.h"
#include "support/shell_fixture.h"

namespace {

using sim_testing::SimOnLine;
using sim_testing::SimWire;
using testing_support::SimProcess;
using testing_support::TempDir;
using Lines = std::vector<std::string>;

// One line sent and the reply lines expected (none for a command).
struct Exchange {
    const char* send;
    // Its length is also the number of lines read back, so a missing line shows up as a shorter
    // list once the wait is over.
    Lines reply;
};

// Sends each line in turn; after a command the next reply shows that nothing was answered.
void expect_dialogue(SimWire& wire, const std::vector<Exchange>& dialogue) {
    for (const Exchange& e : dialogue) {
        SCOPED_TRACE(e.send);
        wire.send(e.send);
        // For a command no line is read, so an unwanted answer stays in the stream and is taken
        // for the reply to the next query, which then fails. A command at the very end of a
        // dialogue is therefore not checked for silence.
        EXPECT_EQ(wire.lines(static_cast<int>(e.reply.size())), e.reply);
    }
}

TEST(SimProtocol, AnswersTheQueriesAndCommandsAsTheControllerDoes) {
    // No crystal is given, so every count is the rate times the time: CNT0.2; gives 250 x 0.2 = 50
    // and CNT1.0; gives 250.
    SimOnLine s({"--positions", "10,5,-20,30", "--rate", "250"});
    ASSERT_TRUE(s.wire.is_open());
    SimWire& wire = s.wire;
    // One running dialogue in which each expected position builds on the moves before it, so an
    // exchange cannot be moved or dropped alone. Moves are only stored until START:;, which is why
    // ?P; just before it still shows the old angles. An A marks an absolute angle; without it
    // motor 3 goes from -20 by 1.250 to -18.750. The scan repeats its steps three times: motor 1
    // goes from the declared 12.345 by 3 x 0.050 to 12.495, and motor 2 from -3.500 by 3 x 0.025
    // to -3.425. ?GETP lists the stored lines, without CLR; and START:;.
    expect_dialogue(wire, {
                              {"?P;", {":10.000:5.000:-20.000:30.000"}},
                              {"\x06", {}},
                              {"?S;", {":1;:1;:1;:1;"}},
                              {"\x06", {}},
                              {"?IO;", {"0"}},
                              {"IO1;", {}},
                              {"?IO;", {"1"}},
                              {"IO0;", {}},
                              {"?IO;", {"0"}},
                              {"*FI3;", {}},
                              {"*HS2;", {}},
                              // A batch of absolute moves run together by START.
                              {"CLR;", {}},
                              {"1:A20.000S500L500B10;", {}},
                              {"2:A-3.500S200;", {}},
                              {"4:A-0.250S500L200B 5;", {}},
                              {"?P;", {":10.000:5.000:-20.000:30.000"}},
                              {"START:;", {}},
                              {"?P;", {":20.000:-3.500:-20.000:-0.250"}},
                              // Relative moves.
                              {"CLR;", {}},
                              {"3:1.250S400;", {}},
                              {"START:;", {}},
                              {"?P;", {":20.000:-3.500:-18.750:-0.250"}},
                              // A position declared.
                              {"POS1:12.345;", {}},
                              {"?P;", {":12.345:-3.500:-18.750:-0.250"}},
                              // An omega/2theta scan of three points.
                              {"CLR;", {}},
                              {"CLR;", {}},
                              {"CCNT;", {}},
                              {"GSB10*3;", {}},
                              {"NL;", {}},
                              {"END;", {}},
                              {"LIN10;", {}},
                              {"1:0.050S400;", {}},
                              {"2:0.025S200;", {}},
                              {"CNT0.2;", {}},
                              {"NL;", {}},
                              {"RET;", {}},
                              {"NL;", {}},
                              {"START:;", {}},
                              {"?S;", {":1;:1;:1;:1;"}},
                              {"?P;", {":12.495:-3.425:-18.750:-0.250"}},
                              {"?CNT;", {"   50", "   50", "   50", "CEND"}},
                              {"\x06", {}},
                              {"?GETP",
                               {"CCNT;", "GSB10*3;", "NL;", "END;", "LIN10;", "1:0.050S400;",
                                "2:0.025S200;", "CNT0.2;", "NL;", "RET;", "NL;", "?END;"}},
                              // The count program of a fixed-position count.
                              {"CLR;", {}},
                              {"CCNT;", {}},
                              {"GSB10*2;", {}},
                              {"NL;", {}},
                              {"END;", {}},
                              {"LIN10;", {}},
                              {"CNT1.0;", {}},
                              {"NL;", {}},
                              {"RET;", {}},
                              {"NL;", {}},
                              {"START:;", {}},
                              {"?CNT;", {"  250", "  250", "CEND"}},
                              {"Q;", {}},
                              {"\x06", {}},
                              {"CLR;", {}},
                              {"?GETP", {"?END;"}},
                              {"?XYZ;", {"ERR"}},
                              {"?P;", {":12.495:-3.425:-18.750:-0.250"}},
                          });
}

// The controller's input is one stream: what a program killed while it wrote left without its
// line end joins the next line. A joined line that is no statement is neither answered nor
// stored; a bare line end ends the piece, which then counts as the line it is.
TEST(SimProtocol, JoinsALineLeftWithoutItsEndToTheNextLine) {
    // The reply is what the two parts give together as one line, not what the next line would give
    // alone.
    struct Case {
        const char* left;  // bytes without a line end
        const char* next;  // the next line sent
        Lines reply;
    };
    // A cut move is dropped both when joined to ?S; and when ended by a bare line end, as it lacks
    // its semicolon. ?P joined to ?S; makes ?P?S;, which still begins as a query and so gets ERR.
    // Ended alone, ?P is answered even without a semicolon.
    const Case cases[] = {
        {"1:-0.650S40", "?S;", {}},
        {"1:-0.650S40", "", {}},
        {"2:A-3.500S500L200B", "?P;", {}},
        {"\x06", "?S;", {}},
        {"\x06", "", {}},
        {"?P", "?S;", {"ERR"}},
        {"?P", "", {":10.000:5.000:-20.000:30.000"}},
        {"?S;", "", {":1;:1;:1;:1;"}},
    };
    // All the cases share this simulator, so each must leave the input at the start of a line and
    // the store empty for the next.
    SimOnLine s({"--positions", "10,5,-20,30"});
    ASSERT_TRUE(s.wire.is_open());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " then " + c.next);
        // write() adds no line end, unlike send() below, which closes the joined line.
        s.wire.write(c.left);
        s.wire.send(c.next);
        // For the cases without a reply this reads nothing. The ?GETP below then shows both faults
        // at once: a stray answer would come before its reply, and a stored move would be listed
        // ahead of ?END;.
        EXPECT_EQ(s.wire.lines(static_cast<int>(c.reply.size())), c.reply);
        // Nothing more came, and no move was stored.
        expect_dialogue(s.wire, {{"?GETP", {"?END;"}}});
    }
}

TEST(SimProtocol, ReportsSixMotorsWhenAsked) {
    SimOnLine s({"--motors", "6", "--positions", "1,2,3,4,5.5,-6"});
    ASSERT_TRUE(s.wire.is_open());
    SimWire& wire = s.wire;
    // Both replies grow to six fields, and motor 5 takes moves like the first four: from 5.500 to
    // the absolute 2.000, with the others left where they were.
    expect_dialogue(wire, {
                              {"?P;", {":1.000:2.000:3.000:4.000:5.500:-6.000"}},
                              {"?S;", {":1;:1;:1;:1;:1;:1;"}},
                              {"CLR;", {}},
                              {"5:A2.000S200;", {}},
                              {"START:;", {}},
                              {"?P;", {":1.000:2.000:3.000:4.000:2.000:-6.000"}},
                          });
}

TEST(SimProtocol, WritesEveryLineToItsTranscript) {
    SimOnLine s({});
    ASSERT_TRUE(s.wire.is_open());
    SimWire& wire = s.wire;
    expect_dialogue(wire, {{"?S;", {":1;:1;:1;:1;"}}, {"\x06", {}}, {"IO1;", {}}, {"?IO;", {"1"}}});
    // Closing the line is the hang-up that makes the simulator end, and waiting for its end before
    // reading means that the transcript is complete.
    wire.close();
    EXPECT_EQ(s.sim.wait_for(std::chrono::seconds(3)), 0);
    // The mark > stands for lines received and < for replies. The single ACK byte is written as a
    // word, and commands have no < line after them.
    EXPECT_EQ(s.sim.transcript(), "> ?S;\n< :1;:1;:1;:1;\n> <ACK>\n> IO1;\n> ?IO;\n< 1\n");
}

TEST(SimProtocol, EndsWhenTheProgramHangsUpAndRemovesItsLink) {
    TempDir dir;
    // Started without a wire, so that the link can be examined before anything is connected and
    // the hang-up happens at a chosen point.
    SimProcess sim(dir.path(), {"--max-seconds", "20"});
    ASSERT_TRUE(sim.ready());
    EXPECT_TRUE(std::filesystem::is_symlink(sim.link()));
    EXPECT_EQ(std::filesystem::read_symlink(sim.link()).string(), sim.device());
    {
        // The wire lives only in this block; its end hangs up, with no call of close().
        SimWire wire(sim.link().string());
        EXPECT_EQ(wire.ask("?IO;"), Lines{"0"});
    }
    // Status 0 means an end by hang-up; running into --max-seconds would give 3.
    EXPECT_EQ(sim.wait_for(std::chrono::seconds(3)), 0);
    // symlink_status looks at the link itself. A plain exists() follows the link and would also be
    // false for one left behind that points to a device already gone.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.link())));
}

TEST(SimProtocol, HandlesWhatWasSentBeforeItIsEnded) {
    SimOnLine s({});
    ASSERT_TRUE(s.wire.is_open());
    // Neither command is answered, so the test cannot know when they have been handled. The
    // simulator may still have both unread when it is told to finish, and must take them in before
    // it ends.
    s.wire.send("IO1;");
    s.wire.send("CLR;");
    EXPECT_EQ(s.sim.finish(), 0);
    EXPECT_EQ(s.sim.transcript(), "> IO1;\n> CLR;\n");
}

// The controller keeps its stored lines until "CLR;": a second "START:;" runs them again.
TEST(SimProtocol, KeepsStoredMovesUntilClear) {
    SimOnLine s({"--positions", "10,5,-20,30"});
    ASSERT_TRUE(s.wire.is_open());
    // The move is relative, so each run adds it again: motor 3 goes from -20 to -18.750 and then
    // to -17.500. After CLR; a START:; has nothing to run and the angle stays.
    expect_dialogue(s.wire, {
                                {"CLR;", {}},
                                {"3:1.250S400;", {}},
                                {"START:;", {}},
                                {"?P;", {":10.000:5.000:-18.750:30.000"}},
                                {"START:;", {}},
                                {"?P;", {":10.000:5.000:-17.500:30.000"}},
                                {"CLR;", {}},
                                {"START:;", {}},
                                {"?P;", {":10.000:5.000:-17.500:30.000"}},
                            });
}

// A scripted count array replaces the counts of a run as long as it; other runs count as before.
TEST(SimProtocol, ScriptedCountsReplaceARunOfTheirLength) {
    // The first list fits the run of three counts and replaces it. The second holds one count, so
    // the run of two does not use it and gives 100 x 0.5 = 50 for each. 99999 fills the five
    // characters of a count line.
    SimOnLine s({"--rate", "100", "--counts", "7,0,99999", "--counts", "5"});
    ASSERT_TRUE(s.wire.is_open());
    expect_dialogue(s.wire, {
                                {"CLR;", {}},     {"CCNT;", {}},
                                {"GSB10*3;", {}}, {"NL;", {}},
                                {"END;", {}},     {"LIN10;", {}},
                                {"CNT0.5;", {}},  {"RET;", {}},
                                {"START:;", {}},  {"?CNT;", {"    7", "    0", "99999", "CEND"}},
                                {"CLR;", {}},     {"CCNT;", {}},
                                {"GSB10*2;", {}}, {"NL;", {}},
                                {"END;", {}},     {"LIN10;", {}},
                                {"CNT0.5;", {}},  {"RET;", {}},
                                {"START:;", {}},  {"?CNT;", {"   50", "   50", "CEND"}},
                            });
}

// Without --max-seconds the simulator has no time limit of its own.
TEST(SimProtocol, HasNoTimeLimitUnlessOneIsGiven) {
    sim::Options o;
    std::string error;
    // Only the parsing is tested, and no simulator is started. The link is named in both calls.
    ASSERT_TRUE(sim::parse_options({"--link", "COM1"}, o, error)) << error;
    // Zero stands for no limit, not for an immediate end.
    EXPECT_EQ(o.max_seconds, 0.0);
    ASSERT_TRUE(sim::parse_options({"--link", "COM1", "--max-seconds", "7"}, o, error)) << error;
    EXPECT_EQ(o.max_seconds, 7.0);
}

TEST(SimProtocol, EndsItselfAfterItsMaximumTime) {
    TempDir dir;
    SimProcess sim(dir.path(), {"--max-seconds", "0.3"});
    ASSERT_TRUE(sim.ready());
    // Status 3 belongs to the time limit, apart from 0 after a hang-up and 2 for bad options. The
    // wait is much longer than the 0.3 seconds, so a slow start does no harm.
    EXPECT_EQ(sim.wait_for(std::chrono::seconds(5)), 3);
}

TEST(SimProtocol, RefusesBadOptions) {
    // Each entry has an option and its value, as the trace below reads both. Several lie just past
    // an accepted value: exchanges are counted from 1, so empty@0 is refused, and 100000 is one
    // more than the largest scripted count. A late fault needs its delay.
    const std::vector<std::vector<std::string>> cases = {
        {"--motors", "5"},          {"--timing", "slow"},
        {"--fault", "wobbly"},      {"--fault", "late"},
        {"--fault", "empty@0"},     {"--fault", "empty/Q"},
        {"--positions", "1,x"},     {"--crystal", "/nonexistent/model"},
        {"--hard-limits", "7:0:1"}, {"--shutter-stuck", "ajar"},
        {"--unknown", "1"},         {"--counts", "1,x"},
        {"--counts", "100000"},     {"--counts", "-1"},
    };
    for (const auto& options : cases) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        TempDir dir;
        // The link comes first and is valid, so the refusal can only be due to the options added
        // after it.
        std::vector<std::string> argv = {DRAVIX_SIM_PATH, "--link", (dir.path() / "COM1").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        // Run as a bounded child because the exit status is what counts. A simulator that accepted
        // the options would go on waiting for a program, and the bound turns that into a failure
        // instead of a hang.
        const auto run =
            testing_support::run_bounded(argv, dir.path(), {}, std::chrono::seconds(5));
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 2);
    }
}

}  // namespace
