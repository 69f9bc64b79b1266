#include "shell/set_command.h"

#include <array>
#include <string>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/files.h"
#include "core/log_switches.h"
#include "core/output.h"
#include "core/reports.h"
#include "core/typed_values.h"
#include "core/wavel.h"
#include "core/window.h"
#include "kit/kit.h"
#include "measure/datacol_params.h"
#include "shell/data_dialog.h"
#include "shell/matfile.h"
#include "shell/set_center.h"
#include "shell/set_device.h"
#include "shell/title_report.h"

namespace shell {

namespace {

void mat_option(bool) {
    MATFILE();
}

void datf_option(bool) {
    core::SET_DATFILE();
}

// The dialog is modal: the option ends when it returns.
void data_option(bool) {
    RUN_DATA_DIALOG();
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

struct Option {
    std::string_view word;  // found anywhere in the upper-cased line
    void (*dialogue)(bool first);
};

// Tested in this order; the first word found decides.
constexpr std::array<Option, 8> OPTIONS{{
    {"TITLE", SET_TITLE},
    {"WAVE", SET_WAVE},
    {"CENT", SET_CENTER},
    {"DEV", SET_DEVICE},
    {"MAT", mat_option},
    {"DATF", datf_option},
    {"LOG", SET_LOG},
    {"DATA", data_option},
}};

void list_options() {
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT(" OPTIONS FOR THE SET COMMAND ARE: ");
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT("TITLE  WAVE  CENTRE (or CENTER)  DEVICE  DATA  MATFILE  DATFILE  LOG");
}

const Option* option_named(std::string_view line) {
    for (const Option& o : OPTIONS) {
        if (line.find(o.word) != std::string_view::npos) return &o;
    }
    return nullptr;
}

// SET LOG: the three switches, asked in this order.
struct Switch {
    int core::LogSwitches::*field;
    std::string_view question;
};

constexpr std::array<Switch, 3> SWITCHES{{
    {&core::LogSwitches::LOGSCANS, "FINAL OM PROFILES TO FILE IS NOW  "},
    {&core::LogSwitches::LOGPROF, "PROFILES TO PKPROF.DAT IS NOW  "},
    {&core::LogSwitches::COMMECHO, "COMM ECHO TO SCREEN IS NOW  "},
}};

void ask_switch() {
    const Switch& s = SWITCHES[set_dialogue.log_step];
    core::SET_PROMPT(std::string(s.question) + (core::LOG_SWITCHES.*s.field == 1 ? "ON " : "OFF") +
                     ", INPUT? ");
}

}  // namespace

void RUN_SET() {
    core::CommandState& cs = core::COMMAND_STATE;
    // A new command starts afresh, also after a dialogue abandoned from outside.
    if (cs.INPUT_STATE == core::PENDING_NONE) set_dialogue.option = nullptr;
    if (cs.INPUT_STATE == core::PENDING_NONE &&
        runtime::trimmed(cs.INPUT_LINE.columns(1, 5)).empty()) {
        list_options();
    } else if (set_dialogue.option != nullptr) {
        set_dialogue.option(false);
    } else {
        cs.INPUT_STATE = core::PENDING_SET;
        runtime::upper_case(cs.INPUT_LINE);
        const Option* named = option_named(cs.INPUT_LINE.view());
        if (named != nullptr) {
            set_dialogue.option = named->dialogue;
            named->dialogue(true);
        } else {
            core::WRITE_OUT(" OPTION NOT RECOGNISED");
            cs.INPUT_STATE = core::PENDING_NONE;
        }
    }
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        set_dialogue.option = nullptr;
        // A MAT file choice that a close request ended leaves no file to save into.
        if (core::FILE_NAMES.MATOPEN == 1 || !kit::close_requested()) WRITE_MATFILE();
    }
}

void SET_TITLE(bool first) {
    if (first) {
        core::WRITE_OUT_CR(1);
        DISPLAY_TITLE();
        core::SET_PROMPT("   Input new title or <RETURN> for no change: > ");
        return;
    }
    // A title whose first five characters are blank changes nothing.
    const std::string_view title = core::COMMAND_STATE.INPUT_LINE.columns(1, 60);
    if (!runtime::trimmed(title.substr(0, 5)).empty()) {
        measure::DATACOL_PARAMS.TITLE = title;
        core::WRITE_OUT_CR(1);
        DISPLAY_TITLE();
        core::WRITE_OUT_CR(1);
    }
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

void SET_WAVE(bool first) {
    if (first) {
        core::WRITE_OUT_CR(1);
        core::DISPLAY_WAVE();
        core::SET_PROMPT("   Type New Values or <RETURN> for no change: > ");
        return;
    }
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    float alpha1 = 0.0F;
    float alpha2 = 0.0F;
    float ratio = 0.0F;
    if (core::read_typed(core::COMMAND_STATE.INPUT_LINE.view(), {alpha1, alpha2, ratio}) > 0)
        return;
    // 0 (or nothing typed) leaves a wavelength as it is; any other value outside the range that
    // diffractometers use refuses the whole answer.
    for (const float typed : {alpha1, alpha2}) {
        if (typed != 0.0F && !core::usable_wavelength(typed)) {
            core::WRITE_OUT(" " + std::string(core::WAVE_RANGE_TEXT) + ": NOT CHANGED");
            return;
        }
    }
    core::Wavel& w = core::WAVEL;
    // alpha1 alone is one wavelength; alpha2 makes a doublet, of ratio 0.5 unless one is given.
    if (alpha1 > 0.0F) {
        w.WAVE = alpha1;
        w.NWAVE = 1;
        w.A2RATIO = 0.0F;
    }
    if (alpha2 > 0.0F) {
        w.NWAVE = 2;
        w.LAMBDA2 = alpha2;
        w.A2RATIO = 0.5F;
    }
    if (ratio > 0.0F && ratio < 1.0F) w.A2RATIO = ratio;
    core::WRITE_OUT_CR(1);
    core::DISPLAY_WAVE();
    core::WRITE_OUT_CR(1);
}

void SET_LOG(bool first) {
    if (first) {
        set_dialogue.log_step = 0;
        core::WRITE_OUT_CR(1);
        core::WRITE_OUT("INPUT 1 TO TURN LOGGING ON, 0 OFF");
        core::WRITE_OUT_CR(1);
        ask_switch();
        return;
    }
    // A switch is off (0) or on (1); any other answer leaves the question open.
    int value = 0;
    if (core::read_typed(core::COMMAND_STATE.INPUT_LINE.view(), {value}) > 0 ||
        (value != 0 && value != 1)) {
        ask_switch();
        return;
    }
    core::LOG_SWITCHES.*SWITCHES[set_dialogue.log_step].field = value;
    if (++set_dialogue.log_step < SWITCHES.size()) {
        ask_switch();
        return;
    }
    set_dialogue.log_step = 0;
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

}  // namespace shell
