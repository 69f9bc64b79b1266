#include "core/output.h"

#include <gtest/gtest.h>

#include "core/command_state.h"
#include "core/file_names.h"
#include "support/shell_fixture.h"

namespace {

using OutputTest = testing_support::ShellTest;

TEST_F(OutputTest, WriteOutTrimsAndCopiesToTheUserLog) {
    core::WRITE_OUT("  indented line   ");
    core::WRITE_OUT("");
    core::WRITE_OUT(std::string(85, 'x'));
    const std::string expected = "  indented line\n\n" + std::string(80, 'x') + "\n";
    EXPECT_EQ(console(), expected);
    EXPECT_EQ(user_log(), expected);
}

TEST_F(OutputTest, WriteOutLongCutsEvery80ColumnsWithoutRegardToWords) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {{80, {80}}, {81, {80, 1}}, {250, {80, 80, 80, 10}}, {79, {79}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        type("");
        const auto before = console().size();
        std::string text;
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

TEST_F(OutputTest, WarningGoesToConsoleInWarningStyleAndBothLogsUnsplit) {
    const std::string text(100, 'w');
    core::WARNING(text);
    EXPECT_EQ(console(), " **********WARNING**********\n" + std::string(80, 'w') + "\n" +
                             std::string(20, 'w') + "\n");
    EXPECT_FALSE(backend().warning_style());
    EXPECT_EQ(instrument_log(),
              "\n17-DEC-26  :21:30:44\n **********WARNING**********\n"
              "\n17-DEC-26  :21:30:44\n" +
                  text + "\n");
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
    EXPECT_EQ(console(), "still shown\n");
}

}  // namespace
