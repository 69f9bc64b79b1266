// The simulator's faults: each spoils the exchanges it concerns, and only those.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sim/sim_wire.h"

namespace {

using sim_testing::SimOnLine;
using sim_testing::SimWire;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

// The count program of n one-second counts.
const Lines count_program(int n) {
    // Asks for n runs of the stored block from LIN10; to RET;. With n = 2 the third line is
    // GSB10*2; and a later ?CNT; brings two count lines before CEND. START:; must stay last,
    // because it runs what the lines before it have stored.
    return {"CLR;",    "CCNT;",  "GSB10*" + std::to_string(n) + ";",
            "NL;",     "END;",   "LIN10;",
            "CNT1.0;", "NL;",    "RET;",
            "NL;",     "START:;"};
}

// A query sent and the reply lines expected: none arrive within a short wait when empty.
struct Ask {
    std::string query;
    // Lines without their line ends. An empty list expects silence, whereas a list holding one
    // empty string expects a bare line end, which is how the silent and empty faults are told
    // apart.
    Lines reply;
};

// One simulator's options with the dialogue that shows the fault. In a fault's text, @n picks the
// nth exchange and /Q narrows the counting to one query. With empty@2/S the ?P; between two status
// queries is not counted, so the second ?S; is the one spoiled; with no @n, as in garbled/P, every
// matching exchange is.
struct FaultCase {
    const char* name;
    std::vector<std::string> options;
    // These are sent without reading anything back, so they must be lines that get no answer; a
    // reply would be taken for that of the first query in asks.
    Lines before;  // commands sent first
    std::vector<Ask> asks;
};

TEST(SimFaults, EachFaultSpoilsTheExchangesItConcerns) {
    const std::vector<FaultCase> cases = {
        {"silent on the first shutter query",
         {"--fault", "silent@1/IO"},
         {},
         {{"?S;", {":1;:1;:1;:1;"}}, {"?IO;", {}}, {"?IO;", {"0"}}}},
        {"empty on the second exchange of any query",
         {"--fault", "empty@2"},
         {},
         {{"?IO;", {"0"}}, {"?S;", {""}}, {"?S;", {":1;:1;:1;:1;"}}}},
        {"empty on the second status query only",
         {"--fault", "empty@2/S"},
         {},
         {{"?S;", {":1;:1;:1;:1;"}},
          {"?P;", {":0.000:0.000:0.000:0.000"}},
          {"?S;", {""}},
          {"?S;", {":1;:1;:1;:1;"}}}},
        {"garbled positions every time",
         {"--fault", "garbled/P"},
         {},
         {{"?P;", {"#?GARBLED?#"}}, {"?P;", {"#?GARBLED?#"}}, {"?IO;", {"0"}}}},
        {"garbled shutter reply",
         {"--fault", "garbled@1"},
         {},
         {{"?IO;", {"#?GARBLED?#"}}, {"?IO;", {"0"}}}},
        {"garbled count array keeps its end line",
         {"--fault", "garbled/CNT"},
         count_program(2),
         {{"?CNT;", {"#?#?#", "#?#?#", "CEND"}}}},
        {"doubled shutter reply",
         {"--fault", "doubled@1/IO"},
         {},
         {{"?IO;", {"0", "0"}}, {"?IO;", {"0"}}}},
        {"count array one line short",
         {"--fault", "short-count@1", "--rate", "7"},
         count_program(3),
         {{"?CNT;", {"    7", "    7", "CEND"}}, {"?CNT;", {"    7", "    7", "    7", "CEND"}}}},
        {"limit switch of chi",
         {"--fault", "limit:3"},
         {},
         {{"?S;", {":1;:1;:5;:1;"}}, {"?P;", {":0.000:0.000:0.000:0.000"}}}},
        {"never idle",
         {"--fault", "never-idle"},
         {},
         {{"?S;", {":0;:0;:0;:0;"}}, {"?S;", {":0;:0;:0;:0;"}}, {"?IO;", {"0"}}}},
        {"dead from the second query on",
         {"--fault", "dead@2"},
         {},
         {{"?IO;", {"0"}}, {"?IO;", {}}, {"?S;", {}}, {"?P;", {}}}},
        {"shutter stuck open", {"--shutter-stuck", "open"}, {"IO0;"}, {{"?IO;", {"1"}}}},
        {"shutter stuck closed", {"--shutter-stuck", "closed"}, {"IO1;"}, {{"?IO;", {"0"}}}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator for each case, since its count of exchanges, its stored lines and its
        // shutter would otherwise carry over and shift the exchange at which the next fault
        // strikes.
        SimOnLine s(c.options);
        ASSERT_TRUE(s.wire.is_open());
        SimWire& wire = s.wire;
        for (const std::string& line : c.before) wire.send(line);
        for (const Ask& a : c.asks) {
            SCOPED_TRACE(a.query);
            wire.send(a.query);
            // For an expected silence this is 0, so the read below asks for no lines and the wait
            // after it does all the checking.
            const int expected = static_cast<int>(a.reply.size());
            EXPECT_EQ(wire.lines(expected), a.reply);
            // Nothing more than the reply: no line follows.
            EXPECT_EQ(wire.line(milliseconds(expected == 0 ? 300 : 50)), std::nullopt);
        }
    }
}

// The number after the colon is the delay in milliseconds, and @1 limits it to the first exchange.
TEST(SimFaults, LateReplyComesAfterItsDelay) {
    SimOnLine s({"--fault", "late:400@1"});
    ASSERT_TRUE(s.wire.is_open());
    SimWire& wire = s.wire;
    // Taken before the query is sent, so the time measured cannot come out shorter than the
    // simulator's own delay.
    const auto sent = std::chrono::steady_clock::now();
    wire.send("?IO;");
    EXPECT_EQ(wire.line(milliseconds(3000)), "0");
    EXPECT_GE(std::chrono::steady_clock::now() - sent, milliseconds(400));
    // The second query gets a single 0, so the late reply came once and left nothing behind to be
    // read as the answer to this one.
    EXPECT_EQ(wire.ask("?IO;"), Lines{"0"});
}

TEST(SimFaults, SplitReplyArrivesInTwoPieces) {
    SimOnLine s({"--fault", "split/S"});
    ASSERT_TRUE(s.wire.is_open());
    SimWire& wire = s.wire;
    wire.send("?S;");
    // Looks at the bytes that have arrived without waiting for a line end. They must stay
    // available to the next read, because line() below is expected to return the whole reply,
    // first piece included.
    const std::string first = wire.first_piece(milliseconds(2000));
    EXPECT_FALSE(first.empty());
    // A line end here would mean that the reply had come in one go.
    EXPECT_EQ(first.find('\n'), std::string::npos);
    EXPECT_EQ(wire.line(), ":1;:1;:1;:1;");
}

}  // namespace
