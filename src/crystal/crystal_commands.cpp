#include "crystal/crystal_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "core/command_state.h"
#include "core/output.h"
#include "core/shell_hooks.h"
#include "core/target_block.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "crystal/cell_report.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/matrix.h"
#include "runtime/format.h"

namespace crystal {

using runtime::F;

static constexpr float DEG = 57.2958F;

static constexpr std::string_view CELL_QUESTION = "CELL: Input new cell>";
static constexpr std::string_view CALC_QUESTION = "CALC: Enter h,k,l>";
static constexpr std::string_view INDX_QUESTION = "INDX: Enter angles>";

float acos_degrees(float cosine) {
    return clamped_acos(cosine) * DEG;
}

bool answered_yes(const runtime::FixedText<80>& line) {
    return line(1) == 'Y' || line(1) == 'y';
}

// While a question is pending it is put into the prompt again after every line.
static void ask_again_if_pending(std::string_view question) {
    if (core::COMMAND_STATE.INPUT_STATE != core::PENDING_NONE) core::SET_PROMPT(question);
}

// ---- CELL -------------------------------------------------------------------------------

void GETCELL() {
    core::CommandState& cs = core::COMMAND_STATE;
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        cs.INPUT_STATE = core::PENDING_CELL;
        crystal::DISPLAY_CELL();
        core::SET_PROMPT(CELL_QUESTION);
        return;
    }
    std::array<float, 6> cell{};  // values not typed count as 0
    if (core::read_typed(cs.INPUT_LINE.view(), {std::span<float>(cell)}) > 0) {
        core::SET_PROMPT(CELL_QUESTION);
        return;
    }
    cs.INPUT_STATE = core::PENDING_NONE;
    if (std::fabs(cell[0]) <= 0.001F) return;
    // An angle left out (below 1 degree) is a right angle: "10 12 14" is an orthogonal cell.
    for (std::size_t k = 3; k < 6; ++k) {
        if (std::fabs(cell[k]) < 1.0F) cell[k] = 90.0F;
    }
    CrystalBlock& cb = CRYSTAL_BLOCK;
    Mat3 b = cb.BMAT;
    // An impossible cell has its message written and leaves cell, B and orientation as they were;
    // so does one too large for the MAT file's fields.
    if (CALCB(cell, b) != 0) return;
    if (orientation_beyond_records(b)) {
        core::WRITE_OUT(" Error in Cell: too large for the MAT file");
        return;
    }
    std::copy(cell.begin(), cell.end(), cb.CELL.begin());
    cb.BMAT = b;
    cb.UB = b;  // the crystal axes aligned with the phi-axis frame
    core::save_matfile();
    static_cast<void>(OMTOB(OMTOB_SHOW));  // B of a cell always gives a cell again
}

// ---- OM ---------------------------------------------------------------------------------

static void ask_om_row() {
    core::SET_PROMPT("OM: Input UB line " + runtime::I(om_dialogue.row, 1) + ">");
}

void ENTOM() {
    core::CommandState& cs = core::COMMAND_STATE;
    OmDialogue& om = om_dialogue;
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        cs.INPUT_STATE = core::PENDING_OM;
        core::WRITE_OUT_CR(1);
        core::WRITE_OUT("Enter new UB on 3 lines:");
        core::WRITE_OUT_CR(1);
        om.row = 1;
        ask_om_row();
        return;
    }
    std::array<float, 3> row{om.held(om.row, 1), om.held(om.row, 2), om.held(om.row, 3)};
    // Unreadable or short, an empty line too: the same row again.
    if (core::read_typed(cs.INPUT_LINE.view(), {std::span<float>(row)}) != 0) {
        ask_om_row();
        return;
    }
    for (int j = 1; j <= 3; ++j) om.held(om.row, j) = row[static_cast<std::size_t>(j - 1)];
    // A (nearly) zero diagonal element ends OM with the orientation unchanged.
    if (std::fabs(om.held(om.row, om.row)) <= 1.0E-6F) {
        cs.INPUT_STATE = core::PENDING_NONE;
        return;
    }
    if (om.row < 3) {
        ++om.row;
        ask_om_row();
        return;
    }
    cs.INPUT_STATE = core::PENDING_NONE;
    // A matrix beyond the records is refused before it is stored or shown.
    if (orientation_beyond_records(om.held)) {
        core::WRITE_OUT(" Impossible Orientation Matrix: UB unchanged");
        return;
    }
    CRYSTAL_BLOCK.UB = om.held;
    static_cast<void>(OMTOB(OMTOB_SHOW));  // a singular matrix is reported and kept
    core::save_matfile();
}

// ---- CALC and INDX ----------------------------------------------------------------------

// An empty line (columns 1-5 blank) starts the question on a keyword line and ends it as an
// answer; true when the line was empty.
static bool question_on_empty_line(core::PendingCode code, std::string_view question) {
    if (core::has_arguments()) return false;
    core::CommandState& cs = core::COMMAND_STATE;
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        cs.INPUT_STATE = code;
        core::SET_PROMPT(question);
    } else {
        cs.INPUT_STATE = core::PENDING_NONE;
    }
    return true;
}

void ANGCAL() {
    core::CommandState& cs = core::COMMAND_STATE;
    if (question_on_empty_line(core::PENDING_CALC, CALC_QUESTION)) return;
    core::TargetBlock& target = core::TARGET_BLOCK;
    // Read directly into HKLNOW: a short or unreadable line leaves there what it gave.
    if (core::read_typed(cs.INPUT_LINE.view(), {std::span<float>(target.HKLNOW.e)}) != 0) {
        ask_again_if_pending(CALC_QUESTION);
        return;
    }
    const Hkl& h = target.HKLNOW;
    if (std::fabs(h(1)) + std::fabs(h(2)) + std::fabs(h(3)) <= 0.001F) {
        cs.INPUT_STATE = core::PENDING_NONE;
        return;
    }
    if (!orientation_is_valid(CRYSTAL_BLOCK.UB)) {
        core::WRITE_OUT(INVALID_UB_TEXT);
        target.TANG = {};
    } else if (CALCA(CALPHI(h), target.TANG) == 0) {
        const Setting& t = target.TANG;
        core::WRITE_OUT(" Calculated Angles:" + F(t(1), 9, 3) + F(t(2), 9, 3) + F(t(3), 9, 3) +
                        F(t(4), 9, 3));
    } else {
        core::WRITE_OUT(" OUT-OF-BOUNDS");
        target.TANG = {};
    }
    ask_again_if_pending(CALC_QUESTION);
}

void GETIDX() {
    core::CommandState& cs = core::COMMAND_STATE;
    if (question_on_empty_line(core::PENDING_INDX, INDX_QUESTION)) return;
    Setting angles;
    if (core::read_typed(cs.INPUT_LINE.view(), {std::span<float>(angles.e)}) != 0) {
        ask_again_if_pending(INDX_QUESTION);
        return;
    }
    const float two_theta = std::fabs(angles(1));
    if (two_theta <= 0.001F || two_theta > 180.0F) {
        cs.INPUT_STATE = core::PENDING_NONE;
        return;
    }
    Hkl h;
    if (HCALC(angles, h) != 0) {
        core::WRITE_OUT(INVALID_UB_TEXT);
    } else {
        // Indices that are no number (a wavelength of 0) are too wide for their fields.
        std::string line = " Indices: ";
        for (int i = 1; i <= 3; ++i) line += F(runtime::finite_or_wide(h(i)), 8, 3);
        core::WRITE_OUT(line);
        core::WRITE_OUT_CR(1);
    }
    ask_again_if_pending(INDX_QUESTION);
}

}  // namespace crystal
