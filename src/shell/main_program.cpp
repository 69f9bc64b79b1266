#include "shell/main_program.h"

#include <string>

#include "control/motor_positions.h"
#include "control/motors.h"
#include "control/session.h"
#include "core/command_state.h"
#include "core/file_names.h"
#include "core/files.h"
#include "core/gui_block.h"
#include "core/instrument.h"
#include "core/output.h"
#include "core/shell_hooks.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "kit/kit.h"
#include "runtime/clock.h"
#include "shell/config_file.h"
#include "shell/dispatcher.h"
#include "shell/matfile.h"
#include "shell/set_command.h"

namespace shell {

namespace {

void clear_start_state() {
    core::COMMAND_STATE.ABORT = 0;
    core::REALMODE = 0;
    core::FILE_NAMES.MATOPEN = 0;
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    control::MOTOR_POSITIONS.VALID.fill(0);
    // A cubic cell of 10 Angstrom until a MAT file gives the crystal's own.
    crystal::CRYSTAL_BLOCK.UB = core::Mat3{};
    for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
    (void)crystal::OMTOB(crystal::OMTOB_SILENT);  // always valid for this matrix
}

void banner() {
    const std::string indent(20, ' ');
    core::WRITE_OUT_CR(2);
    core::WRITE_OUT(indent + "DRAVIX2004 Diffractometer Control Program ");
    core::WRITE_OUT(indent + "Four-circle diffractometer control and crystallography");
    core::WRITE_OUT(indent + "      BASE VERSION OF 28-MAR-2006");
    core::WRITE_OUT_CR(2);
}

// The instrument side of start-up; 0, or 1 when start-up must end.
int start_instrument() {
    if (core::REALMODE == 0) {
        core::WRITE_OUT_CR(1);
        core::WRITE_OUT("Using VIRTUAL Diffractometer.");
        core::WRITE_OUT("No operations on actual machine hardware will be permitted");
        core::WRITE_OUT_CR(1);
        core::SET_MASTER_TITLE();
        return 0;
    }
    control::OPEN_DIF();
    if (core::aborted()) return 1;
    control::INIT_MOTORS();
    if (core::aborted()) return 1;
    // The panel shows where the circles are; a link that fails here ends start-up as above.
    DISPLAY_INIT();
    return core::aborted() ? 1 : 0;
}

// Start-up ends: 1 on a failure, START_CLOSED when the operator closed the program.
constexpr int START_CLOSED = 2;

// A question whose Yes opens the instrument or ends the program without parking it: Enter
// answers No.
int ask_risky(std::string_view question) {
    return kit::gmDisplayMessageBox(core::BOX_TITLE, question, kit::ICON_QUESTION,
                                    kit::BUTTONS_YES_NO | kit::DEFAULT_NO);
}

bool confirm_close() {
    const std::string_view question =
        core::REALMODE == 1 ? "DO YOU WISH TO QUIT DRAVIX WITHOUT PARKING THE DIFFRACTOMETER?"
                            : "DO YOU WISH TO QUIT DRAVIX?";
    return ask_risky(question) == kit::ANSWER_YES;
}

// The MAT file choice of start-up; 0, or START_CLOSED when start-up must end. A close request made
// while the file was being chosen ends the choice without a file: the close question is asked as in
// the event loop, and No goes back to the choice.
int choose_matfile() {
    while (true) {
        core::COMMAND_STATE.INPUT_LINE = "MATFILE";
        RUN_SET();
        core::COMMAND_STATE.INPUT_LINE.blank();
        if (core::FILE_NAMES.MATOPEN == 1 || !kit::close_requested()) return 0;
        // Events queued before the request (a click in the plot) mean nothing yet.
        while (kit::gmAction() != kit::CALLBACK_CLOSE) {
        }
        if (confirm_close()) return START_CLOSED;
    }
}

// Everything up to the first prompt; 0, 1 when start-up failed, START_CLOSED when the operator
// ended the program during it.
int start_up() {
    clear_start_state();
    install_hooks();
    kit::gmInitializeMenu();
    kit::gmDefineGuiGrid(32, 24);
    if (core::SET_DIRECTORY() != 0) return 1;
    core::INSTLOG("Starting Program");
    const int answer = ask_risky("Do you wish to operate a REAL diffractometer?");
    core::REALMODE = answer == kit::ANSWER_NO ? 0 : 1;
    if (core::REALMODE == 0) {
        core::CREATE_DUMMY_MASTER();
    } else {
        core::CREATE_REAL_MASTER();
    }
    banner();
    if (READ_DIFPROF() != 0 || core::aborted()) return 1;
    core::WRITE_OUT("VERSION FOR " + std::string(core::INSTRUMENT.DIFNAM.trimmed()));
    core::WRITE_OUT_CR(2);
    if (start_instrument() != 0) return 1;
    if (choose_matfile() != 0) return START_CLOSED;
    // A failure reported during start-up must not reach the first command.
    core::COMMAND_STATE.ABORT = 0;
    return 0;
}

// The console is ready for the next line behind the default prompt.
void ready_console() {
    kit::gmSetActiveWidget(core::GUI_BLOCK.console);
    kit::gmSetWidgetStatus(core::GUI_BLOCK.console, 1);
    core::SET_PROMPT_DRAVIX();
}

}  // namespace

void run_event_loop() {
    ready_console();
    while (true) {
        const int event = kit::gmAction();
        if (event == kit::CALLBACK_CLOSE) {
            if (confirm_close()) return;
            core::abandon_pending_command();
            ready_console();
            continue;
        }
        if (event == kit::CALLBACK_CONSOLE) {
            if (DRVX_DISP() == 1) return;
            kit::gmSetWidgetStatus(core::GUI_BLOCK.console, 1);
            kit::gmDrawWindow(core::GUI_BLOCK.master);
            kit::gmSetActiveWidget(core::GUI_BLOCK.console);
        }
        core::COMMAND_STATE.ABORT = 0;
    }
}

namespace {

void shut_down() {
    core::SET_PROMPT("");
    if (core::REALMODE == 1) control::FINISH();
    core::INSTLOG(" Normal program termination");
    kit::gmDisplayInfoBox(core::BOX_TITLE, " Normal program termination");
    kit::gmCloseMenu();
}

}  // namespace

int DRAVIX() {
    const int status = start_up();
    if (status == 0) run_event_loop();
    shut_down();
    // The operator's own end is a normal end; a start-up that failed is not.
    return status == START_CLOSED ? 0 : status;
}

void install_hooks() {
    core::shell_hooks = {.write_matfile = WRITE_MATFILE, .setting_indices = crystal::HCALC};
}

void DISPLAY_INIT() {
    core::Setting angles;
    control::RDALLMTR(angles);
    if (core::aborted()) return;
    core::DISPLAY_ACTION(core::ACTION_WAITING, angles);
    const float slits[2] = {control::RDMTR(5), control::RDMTR(6)};  // the slit positions
    core::DISPLAY_SLITS(slits);
}

}  // namespace shell
