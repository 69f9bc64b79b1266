// Test support: whole terminal sessions of dravix-tty against golden transcripts.
//
// tests/transcripts/NAME.in holds the typed lines (the first answers the start question);
// NAME.out the console expected on standard output, NAME.log (optional) the user log, and
// NAME.err (optional) what the boxes printed on the error stream. The program directory gets
// resources/DIFPROF.DAT unless NAME.difprof exists (none when
// that holds the single word NONE), and every file of the folder NAME.files/.
// A real-mode session has NAME.sim: the controller simulator's options (words separated by
// blanks or line ends, "#" starts a comment; files they name are taken from the program
// directory, so they come from NAME.files/). The simulator then runs linked as COM1 of the
// program directory, and NAME.wire, when present, is its golden transcript (an empty NAME.wire
// is filled by an update).
// Dates, times and the temporary program directory are masked on both sides.
// Every run is bounded: a program still running after its bound is killed and the test fails.
#pragma once

#include <chrono>
#include <string>

#include "child_process.h"
#include "shell_fixture.h"

namespace testing_support {

// Longest run of one terminal session.
inline constexpr std::chrono::milliseconds SESSION_BOUND{60000};

struct RunResult {
    std::string out;
    std::string err;
    int status = 0;
    bool timed_out = false;
    std::string wire;  // the simulator's transcript of a real-mode session
};

// Runs dravix-tty copied into `dir` with the given standard input, its output in dir/.stdout
// and dir/.stderr, for at most `bound`.
BoundedRun run_program_bounded(const TempDir& dir, const std::string& input,
                               std::chrono::milliseconds bound);
// The same with the session bound; a run killed at the bound fails the test.
RunResult run_program(const TempDir& dir, const std::string& input);
// Replaces dates, times and the directory `dir` by fixed placeholders.
std::string masked(std::string text, const std::string& dir);
// The text of a file in tests/transcripts/ ("" when it does not exist).
std::string transcript_file(const std::string& name);
// Sets up the program directory for transcript NAME and runs its typed lines.
RunResult run_transcript(const TempDir& dir, const std::string& name);
// The user logs of a run: the one .LOG file of the directory as it is, or, when a session
// chose several MAT files, each log in name order behind a line naming it.
std::string user_logs(const TempDir& dir);

}  // namespace testing_support
