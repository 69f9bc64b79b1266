/*
 * Checks how the shell's files are chosen, opened and remembered. A typed name goes through the
 * browser and, for a data file that does not exist, a question about creating it; the result lands
 * in FILE_NAMES. Both outcomes of the data file choice set INPUT_STATE back to 0, so that the next
 * line is a new command.
 */
#include "shell/files.h"

#include <gtest/gtest.h>

#include "shell/command_state.h"
#include "shell/file_names.h"
#include "support/shell_fixture.h"

namespace {

using FilesTest = testing_support::ShellTest;

TEST_F(FilesTest, SaveFileHoldsExactlyTheMatNameAndDataDirectory) {
    // The old file is longer than the new one, so any of its text left behind would show up.
    dir().write("oldparm.sav", "an older and much longer first line\nsecond\nthird\n");
    shell::FILE_NAMES.MATNAME = "XTAL1";
    shell::FILE_NAMES.DATADIR = "/data/xtal/";
    shell::WRITE_SAVEFILE();
    EXPECT_EQ(dir().read("oldparm.sav"), "XTAL1\n/data/xtal/\n");
}

TEST_F(FilesTest, AnUnwritableSaveFileIsReported) {
    // The save file is written in PROGDIR, so a directory that does not exist makes the opening
    // fail.
    shell::FILE_NAMES.PROGDIR = "/nonexistent-directory/";
    shell::WRITE_SAVEFILE();
    EXPECT_NE(console().find(" **********WARNING**********"), std::string::npos);
}

TEST_F(FilesTest, DataFileGetsTheRflExtension) {
    struct Case {
        const char* typed;    // the browser's answer
        const char* answer;   // answer to the creation question, if asked
        const char* datfile;  // resulting DATFILE ("" = none)
        int datset;
        const char* console;
    };
    // An extension is replaced by .rfl and a missing one is added. LDAT counts the whole name, but
    // the message shows only its first 40 characters.
    const Case cases[] = {
        {"abc.dat", "y", "abc.rfl", 1, "SUCCESSFULLY OPENED DATA FILE: abc.rfl\n\n"},
        {"noext", "y", "noext.rfl", 1, "SUCCESSFULLY OPENED DATA FILE: noext.rfl\n\n"},
        {"abc.dat", "n", "", 0, "NO DATA FILE CREATED\n\n"},
        {"existing.rfl", nullptr, "existing.rfl", 1,
         "SUCCESSFULLY OPENED DATA FILE: existing.rfl\n\n"},
        {"a_data_file_name_much_longer_than_forty_chars.x", "y",
         "a_data_file_name_much_longer_than_forty_chars.rfl", 1,
         "SUCCESSFULLY OPENED DATA FILE: a_data_file_name_much_longer_than_forty_\n\n"},
    };
    dir().write("existing.rfl", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        shell::FILE_NAMES.DATSET = 0;
        shell::COMMAND_STATE.INPUT_STATE = shell::PENDING_SET;
        // A file that exists is opened without a question. No answer is queued for it, as the line
        // would be left over for the next case.
        type(std::string(c.typed) + "\n" + (c.answer ? std::string(c.answer) + "\n" : ""));
        const auto before = console().size();
        shell::SET_DATFILE();
        const std::string out = console().substr(before);
        // The browser's prompt and the question come first in the output, so the comparison starts
        // at the final message.
        EXPECT_EQ(out.substr(out.find(c.console[0] == 'S' ? "SUCC" : "NO DATA")), c.console);
        EXPECT_EQ(shell::FILE_NAMES.DATFILE.trimmed(), c.datfile);
        EXPECT_EQ(shell::FILE_NAMES.LDAT, static_cast<int>(std::string(c.datfile).size()));
        EXPECT_EQ(shell::FILE_NAMES.DATSET, c.datset);
        EXPECT_EQ(shell::FILE_NAMES.DATDIR.trimmed(), dir().dir());
        EXPECT_EQ(shell::COMMAND_STATE.INPUT_STATE, 0);
    }
}

TEST_F(FilesTest, CancellingTheDataFileChoiceChangesNothing) {
    shell::COMMAND_STATE.INPUT_STATE = shell::PENDING_SET;
    type("\n");
    shell::SET_DATFILE();
    EXPECT_EQ(shell::FILE_NAMES.LDAT, 0);
    EXPECT_EQ(shell::COMMAND_STATE.INPUT_STATE, 0);
}

TEST_F(FilesTest, ListFileIsLeftOpenAtItsStart) {
    dir().write("refs.lst", "1 0 0\n0 1 0\n");
    type("refs.lst\n");
    ASSERT_EQ(shell::OPEN_LISTFILE(), 1);
    std::string first;
    std::getline(shell::LIST_FILE, first);
    EXPECT_EQ(first, "1 0 0");
    EXPECT_NE(console().find("SUCCESSFULLY OPENED REFLECTION LIST FILE: refs.lst\n\n"),
              std::string::npos);
    // LIST_FILE is shared by the whole program and OPEN_LISTFILE leaves it open, so the user of
    // the list has to close it.
    shell::LIST_FILE.close();
}

TEST_F(FilesTest, MissingListFileAsksToTryAgain) {
    // The y opens the browser again and the empty line cancels it. In the second run n ends the
    // choice at once and leaves LISTFILE blank.
    type("missing.lst\ny\n\n");
    EXPECT_EQ(shell::OPEN_LISTFILE(), 0);
    EXPECT_FALSE(shell::LIST_FILE.is_open());
    type("missing.lst\nn\n");
    EXPECT_EQ(shell::OPEN_LISTFILE(), 0);
    EXPECT_TRUE(shell::FILE_NAMES.LISTFILE.is_blank());
}

}  // namespace
