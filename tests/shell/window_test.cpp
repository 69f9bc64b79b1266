// The main window as the terminal backend keeps it: the status panel of the real layout, the
// title line of the virtual one, and the prompt.
#include "shell/window.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "shell/command_state.h"
#include "shell/file_names.h"
#include "shell/gui_block.h"
#include "shell/instrument.h"
#include "shell/wavel.h"
#include "support/shell_fixture.h"

namespace {

class WindowTest : public testing_support::ShellTest {
  protected:
    std::string text(kit::Widget w) { return backend().widget(w).text; }
    // Every widget's text, in creation order.
    std::vector<std::string> texts() {
        // Copies the texts, so that a list taken earlier can be compared after further updates.
        std::vector<std::string> all;
        for (const auto& w : backend().widgets()) all.push_back(w.text);
        return all;
    }
    // Every status-panel routine once.
    void update_status_panel() {
        shell::DISPLAY_ACTION(shell::ACTION_MOVING, crystal::Setting{20.0F, 1.0F, 2.0F, 3.0F});
        shell::DISPLAY_SHUTTER(1);
        shell::DISPLAY_SLITS({1.5F, 2.25F});
        shell::DISPLAY_COUNTER(1523.0F);
        shell::DISPLAY_DATFILE();
    }
};

TEST_F(WindowTest, VirtualLayoutShowsOnlyTheMatFileAndTheSimulationTitle) {
    shell::CREATE_DUMMY_MASTER();
    EXPECT_EQ(backend().widget(shell::GUI_BLOCK.console).status, 0);  // no typing yet
    shell::SET_MASTER_TITLE();  // no name: the title line stays empty
    EXPECT_EQ(text(shell::GUI_BLOCK.title_line), "");
    shell::INSTRUMENT.DIFNAM = "Laboratory four-circle diffractometer";
    shell::SET_MASTER_TITLE();
    EXPECT_EQ(text(shell::GUI_BLOCK.title_line),
              "Simulation of Laboratory four-circle diffractometer");

    // In the virtual layout the status routines may be called but must change no widget's text,
    // even with a data file set.
    const auto before = texts();
    shell::FILE_NAMES.LDAT = 5;
    shell::FILE_NAMES.DATFILE = "x.rfl";
    update_status_panel();
    EXPECT_EQ(texts(), before);

    // The name has 25 characters and the field shows the first 20.
    shell::FILE_NAMES.MATNAME = "abcdefghijklmnopqrstuvwxy";
    shell::FILE_NAMES.LMAT = 25;
    shell::DISPLAY_MATFILE();
    EXPECT_EQ(text(shell::GUI_BLOCK.matfile), "abcdefghijklmnopqrst");
}

TEST_F(WindowTest, RealLayoutStatusPanelShowsAnglesIndicesAndActionText) {
    shell::REALMODE = 1;
    shell::CREATE_REAL_MASTER();
    EXPECT_EQ(backend().widget(shell::GUI_BLOCK.console).status, 0);
    EXPECT_EQ(text(shell::GUI_BLOCK.action), "WAITING");
    shell::WAVEL.WAVE = 1.5418F;
    // The wavelength, the axis senses and a diagonal matrix of 0.1 are set before the panel is
    // updated, so that HCALC can turn the angles into indices.
    shell::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
    for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
    shell::FILE_NAMES.DATFILE = "a_data_file_of_25_chars.rfl";
    shell::FILE_NAMES.LDAT = 27;
    update_status_panel();

    // The action text is filled with blanks to 20 characters.
    EXPECT_EQ(text(shell::GUI_BLOCK.action), "Moving to:          ");
    const char* angles[] = {"  20.00", "   1.00", "   2.00", "   3.00"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(text(shell::GUI_BLOCK.angles[i]), angles[i]);
    // The expected indices come from HCALC with the same setting that update_status_panel passes
    // on. What is checked is that the panel shows the indices of that setting, each in six columns
    // with one decimal, not the arithmetic of HCALC.
    crystal::Setting at{20.0F, 1.0F, 2.0F, 3.0F};
    crystal::Hkl h;
    ASSERT_EQ(crystal::HCALC(at, h), 0);
    char hkl[32];
    std::snprintf(hkl, sizeof hkl, "%6.1f%6.1f%6.1f", h(1), h(2), h(3));
    EXPECT_EQ(text(shell::GUI_BLOCK.hkl), hkl);
    EXPECT_EQ(text(shell::GUI_BLOCK.slits[0]), "    1.50");
    EXPECT_EQ(text(shell::GUI_BLOCK.slits[1]), "    2.25");
    // The count rate is kept as a number in the widget's value, not as text.
    EXPECT_EQ(backend().widget(shell::GUI_BLOCK.count_rate).value, 1523.0);
    // The 27 characters of the name are cut to 20, as for the MAT file.
    EXPECT_EQ(text(shell::GUI_BLOCK.datfile), "a_data_file_of_25_ch");

    // The index is the shutter state handed to DISPLAY_SHUTTER: 0 closed, 1 open, 2 error.
    const char* shutter[] = {"Shutter: closed", "Shutter: open", "Shutter: ERROR"};
    for (int s = 0; s < 3; ++s) {
        shell::DISPLAY_SHUTTER(s);
        EXPECT_EQ(text(shell::GUI_BLOCK.shutter), shutter[s]);
    }
    // No data file (SET DATF without a file): the field is blank.
    shell::FILE_NAMES.LDAT = 0;
    // LDAT alone decides here: DATFILE still holds the old name, yet a length of 0 must clear the
    // field. Trimming accepts a field filled with blanks.
    shell::DISPLAY_DATFILE();
    EXPECT_EQ(runtime::trimmed(text(shell::GUI_BLOCK.datfile)), "");
}

TEST_F(WindowTest, PromptIsCutAt80AndTheDefaultPromptTellsTheMode) {
    // The cut must reach both copies, the one the backend shows and the one kept in COMMAND_STATE.
    shell::SET_PROMPT(std::string(90, 'p'));
    EXPECT_EQ(backend().prompt(), std::string(80, 'p'));
    EXPECT_EQ(shell::COMMAND_STATE.PROMPT.view(), std::string(80, 'p'));
    // The blank at the end is dropped from the prompt shown, and a prompt of blanks only becomes
    // empty.
    shell::SET_PROMPT("Add to Reflection List<Y,N>,<Y>? ");
    EXPECT_EQ(backend().prompt(), "Add to Reflection List<Y,N>,<Y>?");
    shell::SET_PROMPT("   ");
    EXPECT_EQ(backend().prompt(), "");
    EXPECT_TRUE(shell::COMMAND_STATE.PROMPT.is_blank());
    // The default prompt holds the date and time, so these comparisons need a clock that stands
    // still. DM stands before the program name only while REALMODE is not set, and the prompt is
    // built anew at each call, so the second one follows the switch.
    shell::SET_PROMPT_DRAVIX();
    EXPECT_EQ(backend().prompt(), "17-DEC-26:21:30:DMDRAVIX>");
    shell::REALMODE = 1;
    shell::SET_PROMPT_DRAVIX();
    EXPECT_EQ(backend().prompt(), "17-DEC-26:21:30:DRAVIX>");
}

}  // namespace
