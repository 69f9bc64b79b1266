#include "core/files.h"

#include <gtest/gtest.h>

#include "core/command_state.h"
#include "core/file_names.h"
#include "support/shell_fixture.h"

namespace {

using FilesTest = testing_support::ShellTest;

TEST_F(FilesTest, SaveFileHoldsExactlyTheMatNameAndDataDirectory) {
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
        core::FILE_NAMES.DATSET = 0;
        core::COMMAND_STATE.INPUT_STATE = core::PENDING_SET;
        type(std::string(c.typed) + "\n" + (c.answer ? std::string(c.answer) + "\n" : ""));
        const auto before = console().size();
        core::SET_DATFILE();
        const std::string out = console().substr(before);
        EXPECT_EQ(out.substr(out.find(c.console[0] == 'S' ? "SUCC" : "NO DATA")), c.console);
        EXPECT_EQ(core::FILE_NAMES.DATFILE.trimmed(), c.datfile);
        EXPECT_EQ(core::FILE_NAMES.LDAT, static_cast<int>(std::string(c.datfile).size()));
        EXPECT_EQ(core::FILE_NAMES.DATSET, c.datset);
        EXPECT_EQ(core::FILE_NAMES.DATDIR.trimmed(), dir().dir());
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    }
}

// The success lines show the name whole, also when a letter beyond ASCII lies where a cut by
// bytes would have fallen; console and user log stay valid UTF-8.
TEST_F(FilesTest, AChosenFileIsNamedWhole) {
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
    std::string first;
    std::getline(core::LIST_FILE.stream, first);
    EXPECT_EQ(first, "1 0 0");
    EXPECT_NE(console().find("SUCCESSFULLY OPENED REFLECTION LIST FILE: refs.lst\n\n"),
              std::string::npos);
    core::LIST_FILE.stream.close();
}

TEST_F(FilesTest, MissingListFileAsksToTryAgain) {
    type("missing.lst\ny\n\n");
    EXPECT_EQ(core::OPEN_LISTFILE(), 0);
    EXPECT_FALSE(core::LIST_FILE.stream.is_open());
    type("missing.lst\nn\n");
    EXPECT_EQ(core::OPEN_LISTFILE(), 0);
    EXPECT_TRUE(core::FILE_NAMES.LISTFILE.is_blank());
}

}  // namespace
