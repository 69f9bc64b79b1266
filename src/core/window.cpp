/*
 * Builds the main window in one of two layouts and keeps its fields current through the widget
 * handles stored in GUI_BLOCK. One of the CREATE routines has to run first, since the display and
 * prompt routines write to the widgets it creates. The displays of the measuring panel return at
 * once when REALMODE is 0, because their fields exist only in the real layout. A typed command
 * runs through SET_PROMPT, which stores the prompt, and GET_COMMAND, which logs prompt and line
 * together, clears the prompt and disables the console again.
 */
#include "core/window.h"

#include <array>
#include <string>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/gui_block.h"
#include "core/instrument.h"
#include "core/output.h"
#include "core/shell_hooks.h"
#include "kit/kit.h"
#include "runtime/characters.h"
#include "runtime/clock.h"
#include "runtime/fixed_text.h"
#include "runtime/format.h"

namespace core {

using kit::Widget;

static constexpr int MASTER_STYLE = 11;
static constexpr int CONSOLE_SCROLL = 200;
static constexpr std::string_view CONSOLE_FONT = "Fixedsys";
static constexpr int CONSOLE_FONT_SIZE = 10;

// One row high; callers keep the returned handle only where the text changes later or the status
// line needs it.
static Widget label(int x, int y, int w, std::string_view text) {
    return kit::gmCreateTextEntry(GUI_BLOCK.master, x, y, w, 1, text);
}

static Widget value_field(int x, int y, int w, int chars, int decimals) {
    return kit::gmCreateValueEntry(GUI_BLOCK.master, x, y, w, 1, 0.0, chars, decimals);
}

// The console fills all 26 columns from row 0, and its height decides what is left for the fields:
// 13 of 28 rows in the real layout, 20 of 22 in the dummy one.
static void create_console(int height) {
    GUI_BLOCK.console = kit::gmCreateTTYEntry(GUI_BLOCK.master, 0, 0, 26, height, CONSOLE_SCROLL,
                                              kit::CALLBACK_CONSOLE);
}

// Shows the window with the console disabled, in its fixed-pitch font.
static void show_master() {
    kit::gmManage();
    kit::gmSetWidgetStatus(GUI_BLOCK.console, 0);
    kit::gmSetFontAttribs(GUI_BLOCK.console, CONSOLE_FONT, CONSOLE_FONT_SIZE);
}

void CREATE_REAL_MASTER() {
    GUI_BLOCK.master = kit::gmCreateMasterWindow(22, 1, 26, 28, MASTER_STYLE, "DRAVIX04");
    create_console(13);
    label(1, 13, 3, "Angles:");
    // Four fields two columns wide start at 4, 6, 8 and 10, so they end at column 12, where the
    // right-hand panel begins.
    for (int i = 0; i < 4; ++i) GUI_BLOCK.scan_angles[i] = value_field(4 + 2 * i, 13, 2, 7, 2);
    label(2, 14, 1, "hkl:");
    for (int i = 0; i < 3; ++i) GUI_BLOCK.scan_hkl[i] = value_field(4 + i, 14, 1, 4, 0);
    GUI_BLOCK.frame = kit::gmCreateGraphicsFrame(GUI_BLOCK.master, 1, 15, 10, 12, 0.0F, 300.0F,
                                                 0.0F, 200.0F, kit::CALLBACK_PLOT);
    GUI_BLOCK.scan_type = label(1, 27, 4, "Scan Type");
    GUI_BLOCK.scan_max = label(6, 27, 8, "  ");
    label(12, 13, 3, "Datafile:");
    GUI_BLOCK.datfile = label(15, 13, 5, "");
    label(12, 14, 3, "Mat file:");
    GUI_BLOCK.matfile = label(15, 14, 5, "");
    const Widget count_label = label(12, 19, 3, "Count Rate");
    GUI_BLOCK.count_rate = value_field(15, 19, 2, 6, 0);
    GUI_BLOCK.shutter = label(12, 20, 6, "");
    label(12, 21, 3, "Slits");
    GUI_BLOCK.slits[0] = value_field(16, 21, 2, 8, 2);
    GUI_BLOCK.slits[1] = value_field(18, 21, 2, 8, 2);
    label(12, 23, 1, "hkl:");
    GUI_BLOCK.hkl = label(14, 23, 4, "");
    for (int i = 0; i < 4; ++i) GUI_BLOCK.angles[i] = value_field(12 + 2 * i, 24, 2, 7, 2);
    GUI_BLOCK.action = label(12, 25, 6, "WAITING");
    const GuiBlock& g = GUI_BLOCK;
    // The handles are passed on here, so this call has to come after the fields it names have been
    // created.
    kit::set_status_fields({g.action, g.angles[0], g.angles[1], g.angles[2], g.angles[3], g.shutter,
                            count_label, g.count_rate});
    // XW and H repeat the 300 by 200 extent given to the graphics frame above and must change with
    // it; U becomes 200 - 20 = 180.
    GUI_BLOCK.XW = 300.0F;
    GUI_BLOCK.Y0 = 20.0F;
    GUI_BLOCK.H = 200.0F;
    GUI_BLOCK.U = GUI_BLOCK.H - GUI_BLOCK.Y0;
    show_master();
}

void CREATE_DUMMY_MASTER() {
    GUI_BLOCK.master = kit::gmCreateMasterWindow(22, 1, 26, 22, MASTER_STYLE, "DRAVIX04");
    create_console(20);
    label(0, 20, 2, "Mat file:");
    GUI_BLOCK.matfile = label(2, 20, 3, "");
    GUI_BLOCK.title_line = label(0, 21, 26, "");
    show_master();
}

// Only the dummy layout creates the title line, so this belongs after CREATE_DUMMY_MASTER. A blank
// DIFNAM leaves the line as it was.
void SET_MASTER_TITLE() {
    if (INSTRUMENT.DIFNAM.is_blank()) return;
    kit::gmSetTextSetting(GUI_BLOCK.title_line,
                          "Simulation of " + std::string(INSTRUMENT.DIFNAM.trimmed()));
}

// Codes 1 to 5 are the scan types of PLOTSCAN, the others the ACTION constants; an unknown code
// gives an empty caption.
static std::string_view action_text(int act) {
    switch (act) {
        case 0:
            return "Waiting at:";
        case 1:
            return "Om-2th scan at:";
        case 2:
            return "Omega scan at:";
        case 3:
            return "Chi scan at:";
        case 4:
            return "Phi scan at:";
        case 5:
            return "2th scan at:";
        case 10:
            return "Moving to:";
        case 11:
            return "Counting at:";
        default:
            return "";
    }
}

// The indices of the setting, unrounded, as 3F6.1 (blank when UB cannot give them).
static std::string hkl_text(Setting ang) {
    Hkl h;
    // Also taken when no hook is installed, since the status is then 1.
    if (setting_indices(ang, h) != 0) return "";
    return runtime::F(h(1), 6, 1) + runtime::F(h(2), 6, 1) + runtime::F(h(3), 6, 1);
}

void DISPLAY_ACTION(int act, const Setting& ang) {
    if (REALMODE == 0) return;
    for (int i = 0; i < 4; ++i) kit::gmSetValueSetting(GUI_BLOCK.angles[i], ang(i + 1));
    kit::gmSetTextSetting(GUI_BLOCK.hkl, hkl_text(ang));
    kit::gmSetTextSetting(GUI_BLOCK.action, runtime::FixedText<20>(action_text(act)).view());
    kit::FLUSHG();
}

void DISPLAY_SHUTTER(int s) {
    if (REALMODE == 0) return;
    static constexpr std::array<std::string_view, 3> texts = {"Shutter: closed", "Shutter: open",
                                                              "Shutter: ERROR"};
    // A state outside 0 to 2 has no text and leaves the previous one standing.
    if (s >= 0 && s <= 2) kit::gmSetTextSetting(GUI_BLOCK.shutter, texts[s]);
    kit::FLUSHG();
}

void DISPLAY_SLITS(const float (&sl)[2]) {
    if (REALMODE == 0) return;
    kit::gmSetValueSetting(GUI_BLOCK.slits[0], sl[0]);
    kit::gmSetValueSetting(GUI_BLOCK.slits[1], sl[1]);
    kit::FLUSHG();
}

void DISPLAY_COUNTER(float rate) {
    if (REALMODE == 0) return;
    kit::gmSetValueSetting(GUI_BLOCK.count_rate, rate);
    kit::FLUSHG();
}

void DISPLAY_MATFILE() {
    // No REALMODE test here, because both layouts have this field. Without a name the field is
    // left alone, whereas DISPLAY_DATFILE blanks its own.
    if (FILE_NAMES.LMAT == 0) return;
    kit::gmSetTextSetting(GUI_BLOCK.matfile,
                          runtime::leading_characters(FILE_NAMES.MATNAME.trimmed(), 20));
    kit::FLUSHG();
}

void DISPLAY_DATFILE() {
    if (REALMODE == 0) return;
    kit::gmSetTextSetting(GUI_BLOCK.datfile,
                          FILE_NAMES.LDAT == 0
                              ? std::string_view(" ")
                              : runtime::leading_characters(FILE_NAMES.DATFILE.trimmed(), 20));
    kit::FLUSHG();
}

void SET_PROMPT(std::string_view text) {
    // This stored copy, cut to 80 characters, is what GET_COMMAND later puts before the typed line
    // in the log.
    COMMAND_STATE.PROMPT = runtime::trimmed(runtime::leading_characters(text, 80));
    kit::gmSetWidgetProp(GUI_BLOCK.console, COMMAND_STATE.PROMPT.trimmed());
}

void SET_PROMPT_DRAVIX() {
    const runtime::LocalTime t = runtime::now();
    const std::string hhmm = runtime::time_text(t).substr(0, 5);
    SET_PROMPT(runtime::date_text(t) + ":" + hhmm + (REALMODE == 1 ? ":DRAVIX>" : ":DMDRAVIX>"));
}

std::string GET_COMMAND() {
    const runtime::FixedText<80> line(kit::gmEnqTextSetting(GUI_BLOCK.console));
    // Logged before SET_PROMPT clears the stored prompt; in the other order the log would hold the
    // line alone.
    USERLOG(std::string(COMMAND_STATE.PROMPT.trimmed()) + std::string(line.trimmed()));
    SET_PROMPT("");
    BLANK_COM();
    return std::string(line.view());
}

void BLANK_COM() {
    kit::gmSetWidgetStatus(GUI_BLOCK.console, 0);
    kit::gmDrawWidget(GUI_BLOCK.console);
}

// DELAY calls this before each reading of the clock, so a long wait does not leave the window
// undrawn.
void keep_window_drawn() {
    kit::keep_drawn();
}

}  // namespace core
