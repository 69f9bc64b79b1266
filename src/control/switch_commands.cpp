// The instrument commands that set rather than drive: LDMT, FILT and HALF.
#include <cmath>
#include <string>

#include "control/instrument_commands.h"
#include "control/motors.h"
#include "control/question_mode.h"
#include "control/shutter.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/device_block.h"
#include "core/motor_params.h"
#include "core/output.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "runtime/fixed_text.h"
#include "runtime/format.h"
#include "runtime/free_format.h"
#include "runtime/read_status.h"

namespace control {

namespace {

// Largest position given to a circle that turns freely: one turn either way.
constexpr float FREE_CIRCLE_BOUND = 360.0F;

core::CommandState& cs() {
    return core::COMMAND_STATE;
}

// Whether x may become motor m's position: a finite value within its software limits (within
// one turn for a chi or phi circle that turns freely).
bool position_allowed(int m, float x) {
    if (!std::isfinite(x)) return false;
    const bool free_circle =
        (m == 3 && core::DEVICE_BLOCK.CHILIM == 0) || (m == 4 && core::DEVICE_BLOCK.PHILIM == 0);
    if (free_circle) return std::fabs(x) <= FREE_CIRCLE_BOUND;
    return x >= core::LOLIM(m) && x <= core::HILIM(m);
}

void redefine_position(int m, float x) {
    const bool theta_axis = core::CONFIG_WORDS.THETA_AXIS != 0 && m == 2;
    if (theta_axis) {
        x += RDMTR(1) / 2.0F;  // the typed omega as the theta-axis position
        if (core::aborted()) return;
    }
    if (!position_allowed(m, x)) {
        core::WRITE_OUT("Target angle OUT OF BOUNDS");
        return;
    }
    LDMTR(m, x);
    if (core::aborted()) return;
    float p = RDMTR(m);
    if (theta_axis) p += RDMTR(1) / 2.0F;
    core::WRITE_OUT(" Motor position is now: " + runtime::F(p, 8, 3));
}

}  // namespace

void MTINIT() {
    if (!question_entered_or_left(core::PENDING_LDMT)) {
        int m = 0;
        float x = 0.0F;
        if (core::read_typed_given(cs().INPUT_LINE.view(), {m, x}) != runtime::READ_OK) {
            input_not_read("motor number and position");
        } else if (m < 1 || m > 6) {
            cs().INPUT_STATE = core::PENDING_NONE;
        } else {
            redefine_position(m, x);
            if (core::aborted()) cs().INPUT_STATE = core::PENDING_NONE;
        }
    }
    ask_while_pending(core::PENDING_LDMT, "LDMT: Enter imot,angle>");
}

void FILTER() {
    if (!question_entered_or_left(core::PENDING_FILT)) {
        int n = 0;
        if (core::read_typed_given(cs().INPUT_LINE.view(), {n}) != runtime::READ_OK) {
            input_not_read("filter number");
        } else if (n >= 1 && n <= 8) {
            SET_FILTER(n);
        } else {
            cs().INPUT_STATE = core::PENDING_NONE;
        }
    }
    ask_while_pending(core::PENDING_FILT, "FILT: Enter filter no.>");
}

void HALF_SLITS() {
    if (question_entered_or_left(core::PENDING_HALF)) {
        if (cs().INPUT_STATE == core::PENDING_HALF)
            core::WRITE_OUT(" Half Slit Utility - Enter T,B,L,R OR O; E to Exit");
    } else {
        // A slash or an empty item leaves the letter blank, which ends the question.
        runtime::FixedText<10> word;
        if (runtime::read_list(cs().INPUT_LINE.view(), {word}) != runtime::READ_OK) {
            input_not_read("slit letter");
        } else {
            const std::string_view letters = runtime::trimmed(word.view());
            const auto first = letters.find_first_not_of(' ');
            const char c = first == std::string_view::npos ? 'E' : letters[first];
            if (c == 'E' || c == 'e') {
                cs().INPUT_STATE = core::PENDING_NONE;
            } else {
                SET_SLIT(c);
            }
        }
    }
    ask_while_pending(core::PENDING_HALF, "HALF: Enter slit name>");
}

}  // namespace control
