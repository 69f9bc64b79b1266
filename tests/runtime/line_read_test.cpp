/*
 * Checks read_bounded_line, which takes one line from a stream and refuses a line longer than a
 * given bound. The first test makes successive reads on small inputs and compares status and text.
 * The second measures how much of an endless line is consumed before the refusal.
 */
#include "runtime/line_read.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using runtime::LINE_AT_END;
using runtime::LINE_READ;
using runtime::LINE_TOO_LONG;

struct Step {
    int status;
    std::string line;
};

struct Case {
    const char* what;
    std::string input;
    std::vector<Step> steps;  // the results of successive reads with a bound of 5
};

// The line end does not count towards the bound, so "abcde\r\n" passes with a bound of 5. The end
// of the input is reported only by a read that finds nothing left: a last "cd" without a newline
// is still a line.
TEST(LineRead, LinesUpToTheBoundAreReadAndLongerOnesRefused) {
    const Case cases[] = {
        {"empty input", "", {{LINE_AT_END, ""}}},
        {"LF lines", "ab\ncd\n", {{LINE_READ, "ab"}, {LINE_READ, "cd"}, {LINE_AT_END, ""}}},
        {"CR LF lines", "ab\r\n\r\n", {{LINE_READ, "ab"}, {LINE_READ, ""}, {LINE_AT_END, ""}}},
        {"a last line without its end", "ab\ncd", {{LINE_READ, "ab"}, {LINE_READ, "cd"}}},
        {"exactly the bound", "abcde\nf\n", {{LINE_READ, "abcde"}, {LINE_READ, "f"}}},
        {"the bound with CR LF", "abcde\r\n", {{LINE_READ, "abcde"}, {LINE_AT_END, ""}}},
        {"one byte over", "abcdef\n", {{LINE_TOO_LONG, ""}}},
        {"one byte over, CR LF", "abcdef\r\n", {{LINE_TOO_LONG, ""}}},
        {"no line end at all", std::string(100000, '\0'), {{LINE_TOO_LONG, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.input);
        for (const Step& s : c.steps) {
            // The old content shows whether a successful read replaces the string, which matters
            // most for an empty line.
            std::string line = "old";
            EXPECT_EQ(runtime::read_bounded_line(in, 5, line), s.status);
            if (s.status == LINE_READ) {
                EXPECT_EQ(line, s.line);
            }
        }
    }
}

// A line without end is not read whole: the reader stops a few bytes past the bound.
TEST(LineRead, AnOverLongLineIsNotReadWhole) {
    std::istringstream in(std::string(100000, 'x'));
    std::string line;
    ASSERT_EQ(runtime::read_bounded_line(in, 100, line), LINE_TOO_LONG);
    EXPECT_LE(in.tellg(), 102);
    EXPECT_LE(line.size(), 101U);
}

}  // namespace
