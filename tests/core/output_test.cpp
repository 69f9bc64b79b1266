/*
 * Checks how messages are broken into console lines and which of the console, user log, instrument
 * log and error record they reach. The tests drive the core output routines through the shell
 * fixture and compare the text that piles up in those places, newlines included. Nothing is
 * cleared between the cases of a loop, so the loops note the text length first and look only at
 * what was added after it. Log entries carry the fixture's fixed time stamp, which lets whole log
 * texts be compared.
 */
#include "core/output.h"

#include <gtest/gtest.h>

#include "core/command_state.h"
#include "core/file_names.h"
#include "support/shell_fixture.h"

namespace {

using OutputTest = testing_support::ShellTest;

// Trailing blanks go but leading ones stay, and an empty text still yields an empty line. The 85
// letters hold no blank to break at, so they are cut into 80 and 5.
TEST_F(OutputTest, WriteOutTrimsAndCopiesToTheUserLog) {
    core::WRITE_OUT("  indented line   ");
    core::WRITE_OUT("");
    core::WRITE_OUT(std::string(85, 'x'));
    const std::string expected =
        "  indented line\n\n" + std::string(80, 'x') + "\n" + std::string(5, 'x') + "\n";
    EXPECT_EQ(console(), expected);
    EXPECT_EQ(user_log(), expected);
}

TEST_F(OutputTest, WriteOutLongCutsEvery80ColumnsWithoutRegardToWords) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> pieces;
    };
    // A length of exactly 80 must not be followed by an empty line, and 250 gives three full lines
    // and a rest of 10.
    const Case cases[] = {{80, {80}}, {81, {80, 1}}, {250, {80, 80, 80, 10}}, {79, {79}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        type("");
        // Taken after type(""), so that whatever that call itself puts on the console is not
        // compared.
        const auto before = console().size();
        std::string text;
        // The letters run through the alphabet without blanks, so only the cut at 80 can apply. As
        // 80 is no multiple of 26, the second piece starts with 'c', and a shifted or repeated
        // piece shows up.
        for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        core::WRITE_OUT_LONG(text + "   ");
        std::string expected;
        std::size_t at = 0;
        for (std::size_t n : c.pieces) {
            expected += text.substr(at, n) + "\n";
            at += n;
        }
        EXPECT_EQ(console().substr(before), expected);
    }
}

// A line longer than the console goes on in the next line: broken before a blank where it has
// one, a word wider than the console cut at column 80. Nothing is lost.
TEST_F(OutputTest, ALineWiderThanTheConsoleGoesOnInTheNextLine) {
    const std::string w30(30, 'w');
    const std::string w75(75, 'v');
    const std::string w90(90, 'u');
    std::string e80;  // 80 letters of two bytes each
    for (int i = 0; i < 80; ++i) e80 += "\xC3\xA9";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    // Where the widths decide: in the third case a blank and 30 letters taken twice fill 62
    // columns and a third group would need 93. With 75 letters, " abcd" ends at column 80, so the
    // blank in column 81 starts the next line. Of the five blanks before "tail" the break keeps
    // one, and the other four fall away as trailing blanks. Breaking before a sole leading blank
    // would give an empty line, so there the word is cut after 79 letters, leaving 11.
    const Case cases[] = {
        {"fits", " short line", {" short line"}},
        {"exactly 80", std::string(80, 'e'), {std::string(80, 'e')}},
        {"broken before the last blank that fits",
         std::string(" ") + w30 + " " + w30 + " " + w30,
         {std::string(" ") + w30 + " " + w30, std::string(" ") + w30}},
        {"a blank just after column 80", w75 + " abcd efgh", {w75 + " abcd", " efgh"}},
        {"a run of blanks before the break", w75 + "  " + "   tail", {w75, " tail"}},
        {"a word wider than the console is cut at 80",
         std::string(" see ") + w90 + " now",
         {" see", std::string(" ") + w90.substr(0, 79), w90.substr(79) + " now"}},
        {"only a leading blank",
         std::string(" ") + w90,
         {std::string(" ") + w90.substr(0, 79), w90.substr(79)}},
        // columns are characters: 80 letters of two bytes are one line
        {"letters of two bytes", e80, {e80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both routines must break the text alike, on the console and in the user log.
        for (const bool long_text : {false, true}) {
            type("");
            const auto before = console().size();
            const auto log_before = user_log().size();
            if (long_text) {
                core::WRITE_OUT_LONG(c.text);
            } else {
                core::WRITE_OUT(c.text);
            }
            std::string expected;
            for (const std::string& line : c.lines) expected += line + "\n";
            EXPECT_EQ(console().substr(before), expected);
            EXPECT_EQ(user_log().substr(log_before), expected);
        }
    }
}

// A word cut at column 80 whose 80th letter takes two bytes ends after that letter, never
// inside it: console and user log stay valid UTF-8.
TEST_F(OutputTest, TheEightyColumnCutNeverSplitsALetter) {
    // 79 letters and a two-byte letter make 81 bytes but 80 columns, so a cut by bytes would part
    // C3 from BC. "ber" is a literal of its own because a hex escape would take in the 'b' and 'e'
    // as further digits.
    const std::string word = std::string(79, 'a') + "\xC3\xBC" + "ber";  // ü in column 80
    core::WRITE_OUT(word);
    core::WARNING(word);
    const std::string lines = std::string(79, 'a') + "\xC3\xBC\nber\n";
    EXPECT_EQ(console(), lines + " **********WARNING**********\n" + lines);
    EXPECT_EQ(user_log(), console());
}

// Every message that names a file, as the program words it, with a name of 40 characters: each
// console line fits the 80 columns and the lines together hold the whole text.
TEST_F(OutputTest, MessagesNamingAFileFitTheConsoleAndLoseNothing) {
    const std::string base = "crystal_17_second_mount_run3_monoclinic";  // 39 characters
    const std::string mat = base + "X";                                  // a MAT base name
    const std::string rfl = base.substr(0, 36) + ".rfl";                 // a data file name
    const std::string lst = base.substr(0, 36) + ".lst";
    // The case is only as hard as intended with full-length names: the 46 characters up to "CALLED
    // " and a name of 40 make 86, which forces a break before the name.
    ASSERT_EQ(mat.size(), 40U);
    ASSERT_EQ(rfl.size(), 40U);
    const std::string texts[] = {
        "SUCCESSFULLY OPENED DATA FILE: " + rfl,
        "SUCCESSFULLY OPENED REFLECTION LIST FILE: " + lst,
        " Mat File is: " + mat + ".mat",
        "  Reflection File: " + rfl,
        "WRITE_MATFILE FAILED TO OPEN .MAT FILE CALLED " + mat,
        "WRITE_MATFILE FAILED TO OPEN .MAT FILE CALLED " + mat + ": NO SPACE LEFT ON DEVICE",
        "WRITE_MATFILE: A VALUE OF THE SCANS1 RECORD DOES NOT FIT ITS FIELD, THE .MAT FILE "
        "CALLED " +
            mat + " IS NOT WRITTEN",
        "CANNOT USE MAT FILE " + mat + ".mat: IT IS IN USE BY ANOTHER DRAVIX",
        "MAT FILE " + mat +
            ".mat IS INCOMPLETE OR DAMAGED AND NO COPY OF IT CAN BE KEPT: IT "
            "IS NOT OPENED",
        "MAT FILE " + mat + ".mat IS INCOMPLETE OR DAMAGED: ITS ORIGINAL IS KEPT AS " + mat +
            ".mat.damaged",
        "UNABLE TO WRITE THE SAVE FILE /opt/dravix/oldparm.sav: FILE TOO LARGE",
        "DATA FILE " + rfl + " ENDED IN A TORN RECORD: CUT BACK TO ITS LAST WHOLE RECORD",
        " THE 57 BYTES CUT ARE KEPT IN " + rfl + ".torn",
        " Resume file of " + rfl + " cannot be read: the data file decides",
        " Resume point lies beyond the data file " + rfl + ": the data file decides",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        for (const bool warning : {false, true}) {
            type("");
            const auto before = console().size();
            if (warning) {
                core::WARNING(text);
            } else {
                core::WRITE_OUT(text);
            }
            std::string shown = console().substr(before);
            // The banner line is not part of the text, so it is removed with its newline before
            // the lines are joined.
            if (warning) shown.erase(0, shown.find('\n') + 1);  // the banner
            std::string joined;
            // Each newline found moves the walk on, so the shown text has to end in one.
            for (std::size_t at = 0, end; at < shown.size(); at = end + 1) {
                end = shown.find('\n', at);
                // Counts bytes, which equal columns here because the texts are plain ASCII.
                EXPECT_LE(end - at, 80U) << shown.substr(at, end - at);
                joined += shown.substr(at, end - at);
            }
            // Joining without a separator restores the text because a break leaves its blank at
            // the start of the next line.
            EXPECT_EQ(joined, text);
        }
    }
}

// The console breaks the 100 letters into 80 and 20, while the instrument log takes them as one
// line. Banner and text are separate entries there, each with its own time stamp.
TEST_F(OutputTest, WarningGoesToConsoleInWarningStyleAndBothLogsUnsplit) {
    const std::string text(100, 'w');
    core::WARNING(text);
    EXPECT_EQ(console(), " **********WARNING**********\n" + std::string(80, 'w') + "\n" +
                             std::string(20, 'w') + "\n");
    // The style must be off again afterwards, or later ordinary output would look like a warning.
    EXPECT_FALSE(backend().warning_style());
    EXPECT_EQ(instrument_log(),
              "\n17-DEC-26  :21:30:44\n **********WARNING**********\n"
              "\n17-DEC-26  :21:30:44\n" +
                  text + "\n");
    // Unlike ERRORLOG, a warning leaves ABORT alone.
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
}

TEST_F(OutputTest, ErrorSetsAbortWritesBothLogsAndABoxButNoConsoleLine) {
    core::ERRORLOG("CONTROLLER DID NOT ANSWER");
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_EQ(console(), "");
    EXPECT_EQ(user_log(), " **********ERROR**********\nCONTROLLER DID NOT ANSWER\n");
    EXPECT_EQ(instrument_log(),
              "\n17-DEC-26  :21:30:44\n **********ERROR**********\n"
              "\n17-DEC-26  :21:30:44\nCONTROLLER DID NOT ANSWER\n");
    EXPECT_EQ(errors(), "DRAVIX04: CONTROLLER DID NOT ANSWER\n");
}

// The 90 letters stay on one line in all three places, where WRITE_OUT would cut them at 80.
TEST_F(OutputTest, MessageIsNotCutAt80) {
    const std::string text(90, 'm');
    core::MESSAGE(text);
    EXPECT_EQ(console(), text + "\n");
    EXPECT_EQ(user_log(), text + "\n");
    EXPECT_EQ(instrument_log(), "\n17-DEC-26  :21:30:44\n" + text + "\n");
}

TEST_F(OutputTest, ALogThatCannotBeOpenedIsSkippedSilently) {
    core::FILE_NAMES.DATADIR = "/nonexistent-directory/";
    core::WRITE_OUT("still shown");
    // The exact comparison also rules out a complaint about the log on the console.
    EXPECT_EQ(console(), "still shown\n");
}

}  // namespace
