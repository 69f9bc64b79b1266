// Test support: whole terminal sessions of dravix-tty against golden transcripts.
//
// tests/transcripts/NAME.in holds the typed lines (the first answers the start question);
// NAME.out the console expected on standard output, NAME.log (optional) the user log, and
// NAME.err (optional) what the boxes printed on the error stream. The program directory gets
// resources/DIFPROF.DAT unless NAME.difprof exists (none when
// that holds the single word NONE), and every file of the folder NAME.files/.
// Dates, times and the temporary program directory are masked on both sides.
#pragma once

#include <string>

#include "shell_fixture.h"

namespace testing_support {

struct RunResult {
    std::string out;
    std::string err;
    int status = 0;
};

// Runs dravix-tty copied into `dir` with the given standard input.
RunResult run_program(const TempDir& dir, const std::string& input);
// Replaces dates, times and the directory `dir` by fixed placeholders.
std::string masked(std::string text, const std::string& dir);
// The text of a file in tests/transcripts/ ("" when it does not exist).
std::string transcript_file(const std::string& name);
// Sets up the program directory for transcript NAME and runs its typed lines.
RunResult run_transcript(const TempDir& dir, const std::string& name);

}  // namespace testing_support
