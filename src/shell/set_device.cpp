/*
 * Runs the device dialogue as a small state machine: SET_DEVICE opens it, then hands each later
 * line to the handler of the stored step. A handler reads the input line, and either repeats its
 * question or writes the answer to the device block and the circle limits and moves on. Taking a
 * device number first clears the previous device, and the entry in the device table then decides
 * which angle questions follow. Every route ends in finish, which releases the pending state.
 */
#include "shell/set_device.h"

#include <array>
#include <cmath>
#include <string>

#include "core/command_state.h"
#include "core/device_block.h"
#include "core/matfile_layout.h"
#include "core/motor_params.h"
#include "core/output.h"
#include "core/reports.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "shell/matfile.h"
#include "shell/title_report.h"

namespace shell {

namespace {

constexpr std::string_view RETYPE = "Invalid values: Retype:";

// The step and its prompt are stored together, so a handler that cannot read a line can repeat the
// question without knowing its wording.
void ask(int next, std::string_view prompt) {
    set_device_dialogue.step = next;
    set_device_dialogue.question = prompt;
    core::SET_PROMPT(set_device_dialogue.question);
}

// The step stays as it is, so the next line reaches the same handler. The stored question is
// replaced too: an unreadable line after this repeats the retype prompt, not the original one.
void retype() {
    set_device_dialogue.question = RETYPE;
    core::SET_PROMPT(set_device_dialogue.question);
}

// RUN_SET looks at INPUT_STATE when the handler returns; the cleared state makes it drop the
// option and go on to saving the MAT file.
void finish() {
    set_device_dialogue.step = DEVICE_IDLE;
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    core::DISPLAY_DEVICE();
    core::WRITE_OUT_CR(1);
}

// Device numbers count from 1 and the table from 0. DEVICE must hold a valid number here: after
// clear_device it is 0, which would index outside the table.
const core::DeviceType& device_type() {
    return core::DEVICE_TABLE[static_cast<std::size_t>(core::DEVICE_BLOCK.DEVICE - 1)];
}

// Circle m (3 chi, 4 phi) restricted to lo..hi, but never beyond the limits the instrument
// is configured with: a software limit must not let a circle reach a forbidden position.
void restrict_circle(int m, float lo, float hi) {
    core::DeviceBlock& d = core::DEVICE_BLOCK;
    core::LOLIM(m) = lo;
    core::HILIM(m) = hi;
    (m == 3 ? d.CHILIM : d.PHILIM) = 1;
    // The requested range stands alone unless the configuration restricts this circle. With
    // configured limits of 10 to 170, a request for -20 to 100 ends as 10 to 100.
    if ((m == 3 ? d.CHILIM0 : d.PHILIM0) != 1) return;
    const core::MotorParams& p = core::MOTOR_PARAMS;
    // LOLIM and HILIM are called with the circle number itself, while the configured arrays count
    // from 0, hence m - 1.
    if (core::LOLIM(m) < p.LOLIM0[m - 1]) core::LOLIM(m) = p.LOLIM0[m - 1];
    if (core::HILIM(m) > p.HILIM0[m - 1]) core::HILIM(m) = p.HILIM0[m - 1];
}

// Circle m back to the instrument's own restriction.
void clear_circle(int m) {
    core::DeviceBlock& d = core::DEVICE_BLOCK;
    const int restricted0 = m == 3 ? d.CHILIM0 : d.PHILIM0;
    if (restricted0 == 1) {
        core::LOLIM(m) = core::MOTOR_PARAMS.LOLIM0[m - 1];
        core::HILIM(m) = core::MOTOR_PARAMS.HILIM0[m - 1];
    }
    (m == 3 ? d.CHILIM : d.PHILIM) = restricted0 == 1 ? 1 : 0;
}

// Removes what an earlier device imposed, so that its restrictions do not carry over to the next
// one. It also zeroes DEVICE, so the new number has to be stored afterwards.
void clear_device() {
    core::DeviceBlock& d = core::DEVICE_BLOCK;
    d.GEOMODE = 0;
    clear_circle(3);
    clear_circle(4);
    d.DEVICE = 0;
    d.XAXLIM = 0.0F;
    d.ZAXLIM = 0.0F;
}

void ask_range(int next, std::string_view circle) {
    ask(next, "Input min" + std::string(circle) + ", max" + std::string(circle) + " " +
                  "<return for defaults>: ");
}

// The next set_device_dialogue.question of the device after `after`, or the end of the dialogue.
void ask_next(int after) {
    const core::DeviceType& t = device_type();
    if (after < DEVICE_PSI && t.asks_psi) {
        ask(DEVICE_PSI, "Input max psi angle: ");
    } else if (after < DEVICE_CHI && t.asks_chi) {
        ask_range(DEVICE_CHI, "chi");
    } else if (after < DEVICE_PHI && t.asks_phi) {
        ask_range(DEVICE_PHI, "phi");
    } else {
        finish();
    }
}

void take_change() {
    // Only the first column counts, and anything but Y, a blank line included, keeps the present
    // device.
    const char c = core::COMMAND_STATE.INPUT_LINE(1);
    if (c != 'Y' && c != 'y') {
        finish();
        return;
    }
    core::DISPLAY_DEVICE_TYPES();
    ask(DEVICE_NUMBER, "Input device number: ");
}

void take_number() {
    int n = 0;
    if (core::read_typed(core::COMMAND_STATE.INPUT_LINE.view(), {n}) > 0) {
        core::SET_PROMPT(set_device_dialogue.question);
        return;
    }
    clear_device();
    // Zero is a valid answer: the device has just been cleared, so the dialogue ends with none
    // set.
    if (n == 0) {
        finish();
    } else if (n < 1 || n > static_cast<int>(core::DEVICE_TABLE.size())) {
        ask(DEVICE_NUMBER, "ILLEGAL DEVICE NUMBER");
    } else {
        core::DEVICE_BLOCK.DEVICE = n;
        // Device 6 bypasses ask_next: its question is about the cell axes, and take_gasket sets
        // the chi and phi ranges itself.
        if (n == 6) {
            core::WRITE_OUT("  Chi and phi have been set non-circular");
            ask(DEVICE_GASKET, "Input angular limits to x and z axes of cell: ");
        } else {
            ask_next(DEVICE_NUMBER);
        }
    }
}

void take_psi() {
    float v = 0.0F;
    if (core::read_typed(core::COMMAND_STATE.INPUT_LINE.view(), {v}) > 0) {
        core::SET_PROMPT(set_device_dialogue.question);
        return;
    }
    // Both ends are accepted, 5 and 90. GEOMODE becomes 1 only once a value has passed; until then
    // it keeps the 0 from clear_device.
    if (v < 5.0F || v > 90.0F) {
        retype();
        return;
    }
    core::DEVICE_BLOCK.PSIMAX = v;
    core::DEVICE_BLOCK.GEOMODE = 1;
    ask_next(DEVICE_PSI);
}

// The answer low, high within the device's default range; 0 (or nothing) keeps a default.
void take_range(int m) {
    float lo = 0.0F;
    float hi = 0.0F;
    if (core::read_typed(core::COMMAND_STATE.INPUT_LINE.view(), {lo, hi}) > 0) {
        core::SET_PROMPT(set_device_dialogue.question);
        return;
    }
    const std::array<float, 2>& range = m == 3 ? device_type().chi : device_type().phi;
    if (lo < range[0] || hi > range[1]) {
        retype();
        return;
    }
    // A bound within 0.1 of zero counts as not given, so an upper bound typed as 0.05 is replaced
    // by the table's upper value.
    restrict_circle(m, std::fabs(lo) > 0.1F ? lo : range[0], std::fabs(hi) > 0.1F ? hi : range[1]);
    ask_next(m == 3 ? DEVICE_CHI : DEVICE_PHI);
}

void take_gasket() {
    core::DeviceBlock& d = core::DEVICE_BLOCK;
    // A line that cannot be read changes nothing, not even the values before its fault.
    float x = d.XAXLIM;
    float z = d.ZAXLIM;
    if (core::read_typed(core::COMMAND_STATE.INPUT_LINE.view(), {x, z}) > 0) {
        core::SET_PROMPT(set_device_dialogue.question);
        return;
    }
    // a value the MAT file cannot hold is not taken at all: it would stop every later save
    if (!core::matfile_field_holds(core::DEVICE_LAYOUT[9], x) ||
        !core::matfile_field_holds(core::DEVICE_LAYOUT[10], z)) {
        retype();
        return;
    }
    d.XAXLIM = x;
    d.ZAXLIM = z;
    if (d.XAXLIM > 70.0F || d.ZAXLIM > 80.0F) {
        retype();
        return;
    }
    const core::DeviceType& t = device_type();
    // No range is typed for this device, so both circles take the table's ranges, still cut to the
    // configured limits by restrict_circle.
    restrict_circle(3, t.chi[0], t.chi[1]);
    restrict_circle(4, t.phi[0], t.phi[1]);
    finish();
}

}  // namespace

void SET_DEVICE(bool first) {
    if (first) {
        core::WRITE_OUT_CR(1);
        core::DISPLAY_DEVICE();
        core::WRITE_OUT_CR(1);
        ask(DEVICE_CHANGE, "   Change the Device <Y/N><N>?");
        return;
    }
    // The step was set by the last call to ask, so each line is judged as the answer to the
    // question on display.
    switch (set_device_dialogue.step) {
        case DEVICE_CHANGE:
            take_change();
            break;
        case DEVICE_NUMBER:
            take_number();
            break;
        case DEVICE_PSI:
            take_psi();
            break;
        case DEVICE_CHI:
            take_range(3);
            break;
        case DEVICE_PHI:
            take_range(4);
            break;
        default:
            take_gasket();
            break;
    }
}

}  // namespace shell
