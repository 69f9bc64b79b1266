/*
 * Runs the report routines and compares the exact text they add to the test console. The reports
 * take their input from global blocks rather than arguments, so each test fills those blocks first
 * and then captures one report through output_of. The SHOW command itself is reached through show,
 * which places the option words in the shared input line before the call. Expected strings carry
 * the blanks and line ends too, so a change of column width or spacing in a report fails here.
 */
#include "shell/show.h"

#include <gtest/gtest.h>

#include "core/command_state.h"
#include "core/device_block.h"
#include "core/file_names.h"
#include "core/motor_params.h"
#include "core/reports.h"
#include "crystal/cell_report.h"
#include "crystal/crystal_block.h"
#include "measure/datacol_params.h"
#include "shell/title_report.h"
#include "support/shell_fixture.h"

namespace {

using core::HILIM;
using core::LOLIM;

class ShowTest : public testing_support::ShellTest {
  protected:
    // The console lines of one report.
    std::string output_of(void (*report)()) {
        // The console text keeps growing during a test, so its length before the call marks where
        // this report's own output starts.
        const auto before = console().size();
        report();
        return console().substr(before);
    }
    // The argument keeps the blank that follows the keyword, because SHOW looks at column
    // positions: see the option list case below.
    std::string show(const std::string& argument) {
        core::COMMAND_STATE.INPUT_LINE = argument;
        return output_of(shell::SHOW);
    }
};

TEST_F(ShowTest, ChiAndPhiLimits) {
    struct Case {
        int chilim, philim;
        float chi_lo, chi_hi, phi_lo, phi_hi;
        const char* expected;
    };
    // A range of -180 to 180 or wider, such as -1000 to 1000, is told as non-circular, without
    // numbers. The asymmetry warning comes for -90 to 45 but not for -45 to 90. A restricted phi
    // of 0 to 0 is still printed as a range.
    const Case cases[] = {
        {1, 0, -180, 180, 0, 0, "  Chi Non-circular\n"},
        {1, 0, -90, 45, 0, 0,
         "  Chi Restricted, Range:  -90.0 to   45.0\n"
         "   Assymetric Chi Limits May Cause Problems in Zref\n"},
        {1, 0, -45, 90, 0, 0, "  Chi Restricted, Range:  -45.0 to   90.0\n"},
        // the asymmetry is told whether or not chi is restricted
        {0, 0, -90, 45, 0, 0, "   Assymetric Chi Limits May Cause Problems in Zref\n"},
        {0, 1, 0, 0, -180, 90, "  Phi Restricted, Range: -180.0 to   90.0\n"},
        {0, 1, 0, 0, -180, 180, "  Phi is Non-circular\n"},
        {1, 1, -1000, 1000, 0, 0,
         "  Chi Non-circular\n  Phi Restricted, Range:    0.0 to    0.0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        core::DEVICE_BLOCK.CHILIM = c.chilim;
        core::DEVICE_BLOCK.PHILIM = c.philim;
        LOLIM(3) = c.chi_lo;
        HILIM(3) = c.chi_hi;
        LOLIM(4) = c.phi_lo;
        HILIM(4) = c.phi_hi;
        // Whole-string equality also proves that an axis whose switch is 0 adds no range line.
        EXPECT_EQ(output_of(core::DISPLAY_LIMITS), c.expected);
    }
}

TEST_F(ShowTest, TitleEndsAtSixBlanksAndShowsAtMostFifty) {
    struct Case {
        std::string title;
        std::string expected;
    };
    // Five blanks in a row stay part of the title, while six end it; six at the very start
    // therefore leave no title at all. Sixty characters are cut to fifty.
    const Case cases[] = {
        {"", "  No Experiment Title Is Set\n"},
        {"      after six blanks", "  No Experiment Title Is Set\n"},
        {"two words     five blanks", "   Experiment Title is: two words     five blanks\n"},
        {"ends      here", "   Experiment Title is: ends\n"},
        {std::string(60, 'x'), "   Experiment Title is: " + std::string(50, 'x') + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        measure::DATACOL_PARAMS.TITLE = c.title;
        EXPECT_EQ(output_of(shell::DISPLAY_TITLE), c.expected);
    }
}

// A name too long for the line behind its label goes on in the next line, whole.
TEST_F(ShowTest, MatFileLineGoesOnInTheNextLine) {
    // Behind the label the name would end at column 81: 14 columns of label and blank, 63 of name
    // and 4 of extension.
    core::FILE_NAMES.MATNAME = std::string(63, 'n');
    EXPECT_EQ(output_of(core::PRINT_MATFILE), " Mat File is:\n " + std::string(63, 'n') + ".mat\n");
}

TEST_F(ShowTest, OptionWordsAreFoundAnywhereInTheirOrder) {
    crystal::CRYSTAL_BLOCK.UB(1, 1) = 0.1F;
    struct Case {
        const char* argument;
        const char* first_line;
    };
    // An empty first line means either that the report opens with a blank line or that nothing was
    // printed; the checks after the loop tell these apart.
    const Case cases[] = {
        {" matrix", " Mat File is: TEST.mat"},  // MAT before any later word
        {" ub", ""},
        {" the cell", ""},
        {" dev_types", ""},
        {" device types", ""},
        {" type dev", ""},
        {" device", ""},
        {" centre", " Peak Centering Parameters"},
        {" limits", ""},
        {" datfile", ""},
        {" log", " OPTION NOT RECOGNISED"},
        {"      title", ""},  // the first five columns blank: the option list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::string out = show(c.argument);
        EXPECT_EQ(out.substr(0, out.find('\n')), c.first_line);
    }
    EXPECT_NE(show(" ub").find("Orientation Matrix:\n     0.10000"), std::string::npos);
    // Mixed case shows that option words match whatever their case.
    EXPECT_NE(show(" CeLl").find(" Cell   "), std::string::npos);
    EXPECT_NE(show(" device types").find("  AVAILABLE DEVICES:"), std::string::npos);
    EXPECT_NE(show(" device").find("  Current Device is NONE:"), std::string::npos);
    EXPECT_EQ(show(" datfile"), "");  // the data-file field only, none in the virtual mode
    EXPECT_NE(show("      title").find(" OPTIONS FOR THE SHOW COMMAND ARE:\n"), std::string::npos);
}

TEST_F(ShowTest, CellAndSigmasShareOneLayout) {
    crystal::CRYSTAL_BLOCK.CELL = {10, 10, 10, 90, 90, 90, 1000};
    // The third sigma needs 12 characters with its five decimals, so its 10-column field is filled
    // with stars, and the columns after it stay in place.
    crystal::CRYSTAL_BLOCK.CELLESD = {0.00123F, 0.5F, 123456, 0.01F, 0, 0, 1.5F};
    EXPECT_EQ(output_of(crystal::DISPLAY_CELL),
              "\n\n Cell     10.00000  10.00000  10.00000  90.000  90.000  90.000 1000.0000\n");
    EXPECT_EQ(output_of(crystal::DISPLAY_CELL_ESD),
              " Sigmas    0.00123   0.50000**********   0.010   0.000   0.000    1.5000\n\n");
}

}  // namespace
