/*
 * Checks how the save file is written and how a data file or reflection list file is chosen by
 * typed answers. A choice test queues its answers with type() before it calls SET_DATFILE or
 * OPEN_LISTFILE, then compares the console text with the names and flags left in the global core
 * state. That state and the console text carry over between the cases of a loop, so the loops
 * reset what they test and look at the output added since the case began.
 */
#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "core/command_state.h"
#include "core/file_names.h"
#include "support/child_process.h"
#include "support/shell_fixture.h"

namespace {

using FilesTest = testing_support::ShellTest;

TEST_F(FilesTest, SaveFileHoldsExactlyTheMatNameAndDataDirectory) {
    // The old contents are longer than the new, so anything left of them after the rewrite would
    // show in the comparison.
    dir().write("oldparm.sav", "an older and much longer first line\nsecond\nthird\n");
    core::FILE_NAMES.MATNAME = "XTAL1";
    core::FILE_NAMES.DATADIR = "/data/xtal/";
    core::WRITE_SAVEFILE();
    EXPECT_EQ(dir().read("oldparm.sav"), "XTAL1\n/data/xtal/\n");
}

TEST_F(FilesTest, AnUnwritableSaveFileIsReported) {
    core::FILE_NAMES.PROGDIR = "/nonexistent-directory/";
    core::WRITE_SAVEFILE();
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
    // An extension is replaced (abc.dat gives abc.rfl) and a missing one is added (noext gives
    // noext.rfl). An existing file is taken without the creation question, hence its null answer.
    // The long name checks that nothing is cut.
    const Case cases[] = {
        {"abc.dat", "y", "abc.rfl", 1, "SUCCESSFULLY OPENED DATA FILE: abc.rfl\n\n"},
        {"noext", "y", "noext.rfl", 1, "SUCCESSFULLY OPENED DATA FILE: noext.rfl\n\n"},
        {"abc.dat", "n", "", 0, "NO DATA FILE CREATED\n\n"},
        {"existing.rfl", nullptr, "existing.rfl", 1,
         "SUCCESSFULLY OPENED DATA FILE: existing.rfl\n\n"},
        {"a_data_file_name_much_longer_than_forty_chars.x", "y",
         "a_data_file_name_much_longer_than_forty_chars.rfl", 1,
         "SUCCESSFULLY OPENED DATA FILE: a_data_file_name_much_longer_than_forty_chars.rfl\n\n"},
    };
    dir().write("existing.rfl", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The case before may have left DATSET at 1, which would hide that a declined creation
        // leaves it at 0.
        core::FILE_NAMES.DATSET = 0;
        core::COMMAND_STATE.INPUT_STATE = core::PENDING_SET;
        type(std::string(c.typed) + "\n" + (c.answer ? std::string(c.answer) + "\n" : ""));
        const auto before = console().size();
        core::SET_DATFILE();
        const std::string out = console().substr(before);
        // Skips the questions, whose text comes first, and compares to the end of the output, so
        // nothing may follow. If the wanted text is absent, substr throws and the test fails.
        EXPECT_EQ(out.substr(out.find(c.console[0] == 'S' ? "SUCC" : "NO DATA")), c.console);
        EXPECT_EQ(core::FILE_NAMES.DATFILE.trimmed(), c.datfile);
        // LDAT is the length of the name without padding: 7 for abc.rfl, 0 when no file was
        // chosen.
        EXPECT_EQ(core::FILE_NAMES.LDAT, static_cast<int>(std::string(c.datfile).size()));
        EXPECT_EQ(core::FILE_NAMES.DATSET, c.datset);
        EXPECT_EQ(core::FILE_NAMES.DATDIR.trimmed(), dir().dir());
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    }
}

// The success lines show the name whole, also when a letter beyond ASCII lies where a cut by
// bytes would have fallen; console and user log stay valid UTF-8.
TEST_F(FilesTest, AChosenFileIsNamedWhole) {
    // After 39 letters the two bytes of ø are the 40th and 41st: a cut after 40 bytes would keep
    // the first without the second, which is not valid UTF-8.
    const std::string name = std::string(39, 'd') + "\xC3\xB8" + "_run2";  // ø at byte 40
    dir().write(name + ".rfl", "");
    dir().write(name + ".lst", "");
    type(name + ".rfl\n" + name + ".lst\n");
    core::SET_DATFILE();
    ASSERT_EQ(core::OPEN_LISTFILE(), 1);
    const std::string expected = "SUCCESSFULLY OPENED DATA FILE: " + name +
                                 ".rfl\n\nSUCCESSFULLY OPENED REFLECTION LIST FILE:\n " + name +
                                 ".lst\n\n";
    EXPECT_NE(console().find("SUCCESSFULLY OPENED DATA FILE: " + name + ".rfl\n\n"),
              std::string::npos);
    // A name this long is put on a line of its own; the short refs.lst follows the colon on the
    // same line.
    EXPECT_NE(console().find("SUCCESSFULLY OPENED REFLECTION LIST FILE:\n " + name + ".lst\n\n"),
              std::string::npos);
    EXPECT_EQ(user_log().substr(user_log().find("SUCC")), expected);
}

TEST_F(FilesTest, CancellingTheDataFileChoiceChangesNothing) {
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_SET;
    type("\n");
    core::SET_DATFILE();
    EXPECT_EQ(core::FILE_NAMES.LDAT, 0);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
}

TEST_F(FilesTest, ListFileIsLeftOpenAtItsStart) {
    dir().write("refs.lst", "1 0 0\n0 1 0\n");
    type("refs.lst\n");
    ASSERT_EQ(core::OPEN_LISTFILE(), 1);
    // Getting the first line here shows that the opening left the read position at the start of
    // the file.
    std::string first;
    std::getline(core::LIST_FILE.file.stream(), first);
    EXPECT_EQ(first, "1 0 0");
    EXPECT_NE(console().find("SUCCESSFULLY OPENED REFLECTION LIST FILE: refs.lst\n\n"),
              std::string::npos);
    core::LIST_FILE.file.close();
}

TEST_F(FilesTest, MissingListFileAsksToTryAgain) {
    // The y asks for a name again and the empty line then gives up; the n below gives up at once.
    // Both return 0.
    type("missing.lst\ny\n\n");
    EXPECT_EQ(core::OPEN_LISTFILE(), 0);
    EXPECT_FALSE(core::LIST_FILE.file.is_open());
    type("missing.lst\nn\n");
    EXPECT_EQ(core::OPEN_LISTFILE(), 0);
    EXPECT_TRUE(core::FILE_NAMES.LISTFILE.is_blank());
}

}  // namespace

namespace {

// A name typed for the data or list file that gives a FIFO or a directory is refused with its
// name; the choice runs in a child process, so that a FIFO opened for good fails the test
// instead of holding it.
TEST_F(FilesTest, ANameThatIsNoRegularFileIsRefused) {
    // Opening a FIFO for reading normally waits until some process opens it for writing, and none
    // does here.
    ASSERT_EQ(mkfifo((dir().path() / "pipe.rfl").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir().path() / "pipe.lst").c_str(), 0600), 0);
    std::filesystem::create_directory(dir().path() / "folder.rfl");
    struct Case {
        const char* what;
        const char* typed;
        bool list;  // the list file's choice, else the data file's
        const char* refusal;
    };
    const Case cases[] = {
        {"a FIFO as the data file", "pipe.rfl", false, " DATA FILE pipe.rfl IS NOT A REGULAR FILE"},
        {"a directory as the data file", "folder.rfl", false,
         " DATA FILE folder.rfl IS NOT A REGULAR FILE"},
        {"a FIFO as the list file", "pipe.lst", true, " LIST FILE pipe.lst IS NOT A REGULAR FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type(std::string(c.typed) + "\nn\n");
        const auto out = testing_support::output_of_child(
            [&] {
                const auto before = console().size();
                const int opened = c.list ? core::OPEN_LISTFILE() : 0;
                if (!c.list) core::SET_DATFILE();
                // Globals changed in the child do not reach this process, so the results come back
                // as text: the return value, DATSET, then the console output. A refused name
                // therefore gives 00 in front.
                return std::to_string(opened) + std::to_string(core::FILE_NAMES.DATSET) +
                       console().substr(before);
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(out.has_value()) << "the choice did not end";
        EXPECT_EQ(out->substr(0, 2), "00");
        EXPECT_NE(out->find(std::string(c.refusal) + "\n"), std::string::npos) << *out;
        // Nothing is asked about creating it, and no data file is chosen.
        EXPECT_EQ(out->find("create a new data file"), std::string::npos) << *out;
    }
}

}  // namespace
