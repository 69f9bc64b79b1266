// The main window as the terminal backend keeps it: the status panel of the real layout, the
// title line of the virtual one, and the prompt.
#include "core/window.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/gui_block.h"
#include "core/instrument.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "support/shell_fixture.h"

namespace {

// Drives the window routines against a terminal backend that holds each widget's text and value,
// and reads back what the user would see. Each layout test first creates its window, which fills
// the widget handles in GUI_BLOCK, then sets the shared state (file names with their lengths,
// wavelength, matrix) and calls the display routines. The real layout also needs REALMODE set to 1
// beforehand. The prompt test creates no window and compares the backend's prompt with the one
// kept in COMMAND_STATE.
class WindowTest : public testing_support::ShellTest {
  protected:
    std::string text(kit::Widget w) { return backend().widget(w).text; }
    // Every widget's text, in creation order.
    std::vector<std::string> texts() {
        std::vector<std::string> all;
        for (const auto& w : backend().widgets()) all.push_back(w.text);
        return all;
    }
    // Every status-panel routine once.
    void update_status_panel() {
        // The action line takes its text from the code and the angles from the setting; the real
        // layout derives the indices from the same setting.
        core::DISPLAY_ACTION(core::ACTION_MOVING, core::Setting{20.0F, 1.0F, 2.0F, 3.0F});
        core::DISPLAY_SHUTTER(1);
        core::DISPLAY_SLITS({1.5F, 2.25F});
        core::DISPLAY_COUNTER(1523.0F);
        core::DISPLAY_DATFILE();
    }
};

TEST_F(WindowTest, VirtualLayoutShowsOnlyTheMatFileAndTheSimulationTitle) {
    core::CREATE_DUMMY_MASTER();
    EXPECT_EQ(backend().widget(core::GUI_BLOCK.console).status, 0);  // no typing yet
    core::SET_MASTER_TITLE();  // no name: the title line stays empty
    EXPECT_EQ(text(core::GUI_BLOCK.title_line), "");
    core::INSTRUMENT.DIFNAM = "Laboratory four-circle diffractometer";
    core::SET_MASTER_TITLE();
    EXPECT_EQ(text(core::GUI_BLOCK.title_line),
              "Simulation of Laboratory four-circle diffractometer");

    // The snapshot is taken after the title is set, so a later difference can come only from the
    // panel routines. The data file gets a name and a matching length of 5, so there would be
    // something to show.
    const auto before = texts();
    core::FILE_NAMES.LDAT = 5;
    core::FILE_NAMES.DATFILE = "x.rfl";
    update_status_panel();
    EXPECT_EQ(texts(), before);

    // 25 letters, of which the field shows the first 20, a to t.
    core::FILE_NAMES.MATNAME = "abcdefghijklmnopqrstuvwxy";
    core::FILE_NAMES.LMAT = 25;
    core::DISPLAY_MATFILE();
    EXPECT_EQ(text(core::GUI_BLOCK.matfile), "abcdefghijklmnopqrst");
}

TEST_F(WindowTest, RealLayoutStatusPanelShowsAnglesIndicesAndActionText) {
    core::REALMODE = 1;
    core::CREATE_REAL_MASTER();
    EXPECT_EQ(backend().widget(core::GUI_BLOCK.console).status, 0);
    EXPECT_EQ(text(core::GUI_BLOCK.action), "WAITING");
    // The indices shown depend on wavelength, senses and matrix, so all three must be set before
    // the panel is updated. 0.1 on the diagonal is a cubic cell with edges of 10.
    core::WAVEL.WAVE = 1.5418F;
    core::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
    for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
    core::FILE_NAMES.DATFILE = "a_data_file_of_25_chars.rfl";
    core::FILE_NAMES.LDAT = 27;
    update_status_panel();

    // The action text is padded with blanks to 20 columns, and the comparison includes them.
    EXPECT_EQ(text(core::GUI_BLOCK.action), "Moving to:          ");
    const char* angles[] = {"  20.00", "   1.00", "   2.00", "   3.00"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(text(core::GUI_BLOCK.angles[i]), angles[i]);
    core::Setting at{20.0F, 1.0F, 2.0F, 3.0F};
    core::Hkl h;
    // The expected indices come from the same calculation the panel relies on, so this checks
    // their layout, three fields of width 6 with one decimal, and not the geometry.
    ASSERT_EQ(crystal::HCALC(at, h), 0);
    char hkl[32];
    std::snprintf(hkl, sizeof hkl, "%6.1f%6.1f%6.1f", h(1), h(2), h(3));
    EXPECT_EQ(text(core::GUI_BLOCK.hkl), hkl);
    EXPECT_EQ(text(core::GUI_BLOCK.slits[0]), "    1.50");
    EXPECT_EQ(text(core::GUI_BLOCK.slits[1]), "    2.25");
    EXPECT_EQ(backend().widget(core::GUI_BLOCK.count_rate).value, 1523.0);
    EXPECT_EQ(text(core::GUI_BLOCK.datfile), "a_data_file_of_25_ch");

    const char* shutter[] = {"Shutter: closed", "Shutter: open", "Shutter: ERROR"};
    for (int s = 0; s < 3; ++s) {
        core::DISPLAY_SHUTTER(s);
        EXPECT_EQ(text(core::GUI_BLOCK.shutter), shutter[s]);
    }
    // No data file (SET DATF without a file): the field is blank.
    core::FILE_NAMES.LDAT = 0;
    // DATFILE still holds the old name: the length alone decides that nothing is shown.
    core::DISPLAY_DATFILE();
    EXPECT_EQ(runtime::trimmed(text(core::GUI_BLOCK.datfile)), "");
}

// The name fields show 20 characters, not 20 bytes: a letter beyond ASCII in column 20 is shown
// whole, never half of it.
TEST_F(WindowTest, NameFieldsShowTwentyLettersNeverHalfALetter) {
    core::REALMODE = 1;
    core::CREATE_REAL_MASTER();
    // The name has 29 bytes but 28 characters. A cut after 20 bytes would keep only the first byte
    // of the two-byte letter.
    const std::string name = std::string(19, 'k') + "\xC3\xA9" + "tude.rfl";  // é in column 20
    core::FILE_NAMES.DATFILE = name;
    core::FILE_NAMES.LDAT = static_cast<int>(name.size());
    core::DISPLAY_DATFILE();
    EXPECT_EQ(text(core::GUI_BLOCK.datfile), std::string(19, 'k') + "\xC3\xA9");
    // The length is 27 because it counts bytes: two for the first letter and 25 for the rest. The
    // 20 characters shown take 21 bytes.
    core::FILE_NAMES.MATNAME = "\xC3\x9C" + std::string(25, 'm');  // Ü then 25 letters
    core::FILE_NAMES.LMAT = 27;
    core::DISPLAY_MATFILE();
    EXPECT_EQ(text(core::GUI_BLOCK.matfile), "\xC3\x9C" + std::string(19, 'm'));
}

TEST_F(WindowTest, PromptIsCutAt80AndTheDefaultPromptTellsTheMode) {
    core::SET_PROMPT(std::string(90, 'p'));
    EXPECT_EQ(backend().prompt(), std::string(80, 'p'));
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.view(), std::string(80, 'p'));
    // The trailing blank is dropped before the prompt reaches the backend, and a prompt of blanks
    // alone becomes empty.
    core::SET_PROMPT("Add to Reflection List<Y,N>,<Y>? ");
    EXPECT_EQ(backend().prompt(), "Add to Reflection List<Y,N>,<Y>?");
    core::SET_PROMPT("   ");
    EXPECT_EQ(backend().prompt(), "");
    EXPECT_TRUE(core::COMMAND_STATE.PROMPT.is_blank());
    core::SET_PROMPT_DRAVIX();
    // The time is part of the compared text, so the test needs a clock that stands still. Without
    // REALMODE the name carries the prefix DM.
    EXPECT_EQ(backend().prompt(), "17-DEC-26:21:30:DMDRAVIX>");
    core::REALMODE = 1;
    core::SET_PROMPT_DRAVIX();
    EXPECT_EQ(backend().prompt(), "17-DEC-26:21:30:DRAVIX>");
}

}  // namespace
