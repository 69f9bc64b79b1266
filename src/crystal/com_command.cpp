#include "crystal/com_command.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/command_state.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/shell_hooks.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/crystal_commands.h"
#include "crystal/geometry.h"
#include "crystal/matrix.h"
#include "runtime/fixed_text.h"
#include "runtime/format.h"

namespace crystal {

static constexpr std::string_view DEGENERATE_TEXT = " DEGENERATE SYSTEM";

static void ask_com_question() {
    const ComDialogue& com = com_dialogue;
    switch (com.step) {
        case COM_FIRST_HKL:
            core::SET_PROMPT("COM: Input hkl for reflection" + runtime::I(com.first, 3) + ">");
            break;
        case COM_SECOND_HKL:
            core::SET_PROMPT("COM: Input hkl for reflection" + runtime::I(com.second, 3) + ">");
            break;
        case COM_CONFIRM:
            core::SET_PROMPT("COM: Do You Wish to Update Matrix<Y,N>?");
            break;
        default:
            core::SET_PROMPT("COM: Input List Numbers of 2 Reflections>");
    }
}

static const Hkl& list_indices(int number) {
    return core::REFLECTION_LIST.HKL[static_cast<std::size_t>(number - 1)];
}

// A list entry carries indices when |h| + |k| + |l| truncated to an integer is not 0.
static bool carries_indices(const Hkl& h) {
    return std::fabs(h(1)) + std::fabs(h(2)) + std::fabs(h(3)) >= 1.0F;
}

// The nearest integers, halves away from zero.
static std::array<int, 3> rounded(const Hkl& h) {
    std::array<int, 3> n{};
    for (int i = 1; i <= 3; ++i) {
        n[static_cast<std::size_t>(i - 1)] =
            static_cast<int>(std::lround(std::clamp(h(i), -1.0E6F, 1.0E6F)));
    }
    return n;
}

// The first triple is known: the second from the list, or asked for.
static void take_second_from_list() {
    ComDialogue& com = com_dialogue;
    const Hkl& h = list_indices(com.second);
    if (!carries_indices(h)) {
        com.step = COM_SECOND_HKL;
        return;
    }
    com.hkl[1] = rounded(h);
    com.step = COM_CONFIRM;
}

// Two list numbers; unreadable, short or out of the list: asked again.
static void take_list_numbers(std::string_view line) {
    ComDialogue& com = com_dialogue;
    if (core::read_typed(line, {com.first, com.second}) != 0) return;
    if (com.first <= 0 || com.second <= 0) {
        core::WRITE_OUT(" *****INVALID INPUT: REFLN NUMBERS MUST BE POSITIVE");
        return;
    }
    const int nref = core::REFLECTION_LIST.NREF;
    if (com.first > nref || com.second > nref) {
        core::WRITE_OUT(" *****INVALID INPUT: REFLN NUMBERSMUST =< NLIST");
        return;
    }
    const Hkl& h = list_indices(com.first);
    if (!carries_indices(h)) {
        com.step = COM_FIRST_HKL;
        return;
    }
    com.hkl[0] = rounded(h);
    take_second_from_list();
}

// Typed indices of reflection k (0 first, 1 second); false when unreadable, short or all 0.
static bool take_typed_indices(std::string_view line, std::size_t k) {
    std::array<int, 3>& n = com_dialogue.hkl[k];
    if (core::read_typed(line, {std::span<int>(n)}) != 0) return false;
    return n[0] != 0 || n[1] != 0 || n[2] != 0;
}

static void take_answer(std::string_view line) {
    ComDialogue& com = com_dialogue;
    switch (com.step) {
        case COM_FIRST_HKL:
            if (take_typed_indices(line, 0)) take_second_from_list();
            break;
        case COM_SECOND_HKL:
            if (take_typed_indices(line, 1)) com.step = COM_CONFIRM;
            break;
        default:
            take_list_numbers(line);
    }
}

// The new matrix with the two angles, or the end of the dialogue when CALCOM refuses the pair.
static void offer_matrix() {
    using runtime::F;
    ComDialogue& com = com_dialogue;
    float observed = 0.0F;
    float calculated = 0.0F;
    if (CALCOM(com.first, com.second, com.hkl, observed, calculated, com.matrix) != 0) {
        core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
        return;
    }
    core::WRITE_OUT(" Observed Angle:" + F(observed, 8, 2) +
                    ",    Calculated:" + F(calculated, 8, 2));
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT(" Orientation Matrix:");
    const Mat3& m = com.matrix;
    for (int i = 1; i <= 3; ++i) {
        core::WRITE_OUT(F(m(i, 1), 12, 5) + F(m(i, 2), 12, 5) + F(m(i, 3), 12, 5));
    }
}

static void confirm_update(const runtime::FixedText<80>& line) {
    if (answered_yes(line)) {
        CRYSTAL_BLOCK.UB = com_dialogue.matrix;
        core::save_matfile();
    }
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

void RUN_CALCOM() {
    core::CommandState& cs = core::COMMAND_STATE;
    ComDialogue& com = com_dialogue;
    // Columns 1-5 of INPUT_LINE decide emptiness for an answer as for a keyword line.
    const bool empty = !core::has_arguments();
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        // A keyword line always starts afresh, also after a dialogue abandoned from outside.
        com.step = empty ? COM_NUMBERS_ASKED : COM_NUMBERS_GIVEN;
        cs.INPUT_STATE = core::PENDING_COM;
        if (!empty) take_answer(cs.INPUT_LINE.view());
    } else if (com.step == COM_CONFIRM) {
        confirm_update(cs.INPUT_LINE);
    } else if (empty) {
        cs.INPUT_STATE = core::PENDING_NONE;
    } else {
        take_answer(cs.INPUT_LINE.view());
    }
    if (cs.INPUT_STATE == core::PENDING_COM && com.step == COM_CONFIRM) offer_matrix();
    if (cs.INPUT_STATE == core::PENDING_COM) {
        ask_com_question();
    } else {
        com.step = COM_NUMBERS_GIVEN;
    }
}

// ---- the matrix from two reflections ---------------------------------------------------------

// B times integer indices: the reflection's scattering vector in the crystal's Cartesian frame.
static Vec3 calculated_vector(const Mat3& b, const std::array<int, 3>& n) {
    Hkl h;
    for (int i = 1; i <= 3; ++i) h(i) = static_cast<float>(n[static_cast<std::size_t>(i - 1)]);
    return product(b, h);
}

// Two directions within a degree of each other or of opposite fix no plane; a zero vector,
// whose angle is not a number, fixes no direction.
static bool directions_distinct(float angle) {
    return angle >= 1.0F && angle <= 179.0F;
}

int CALCOM(int first, int second, const IndexPair& hkl, float& observed, float& calculated,
           Mat3& matrix) {
    const CrystalBlock& cb = CRYSTAL_BLOCK;
    const auto& list = core::REFLECTION_LIST;
    std::array<Setting, 2> ang{list.ANG[static_cast<std::size_t>(first - 1)],
                               list.ANG[static_cast<std::size_t>(second - 1)]};
    // The direction does not depend on the size of 2theta, but a zero 2theta would give a zero
    // vector. A negative 2theta keeps its sign: that setting diffracts the opposite reflection.
    for (Setting& s : ang) {
        if (!(std::fabs(s(1)) > 0.0F)) s(1) = 20.0F;
    }
    const Vec3 u1 = CALCH(ang[0]);
    const Vec3 u2 = CALCH(ang[1]);
    observed = acos_degrees(dot(u1, u2) / std::sqrt(dot(u1, u1) * dot(u2, u2)));
    // No cell: B of no cell, tested on B itself (any index pair passes a test on B times h).
    if (!orientation_is_valid(cb.BMAT)) {
        core::WRITE_OUT(" INVALID UB MATRIX OR NO UNIT CELL GIVEN");
        return 1;
    }
    const Vec3 c1 = calculated_vector(cb.BMAT, hkl[0]);
    const Vec3 c2 = calculated_vector(cb.BMAT, hkl[1]);
    calculated = acos_degrees(dot(c1, c2) / (std::sqrt(dot(c1, c1)) * std::sqrt(dot(c2, c2))));
    if (!directions_distinct(observed) || !directions_distinct(calculated)) {
        core::WRITE_OUT(DEGENERATE_TEXT);
        return 1;
    }
    const Mat3 to = ORTHOG(u1, u2);
    const Mat3 tc = ORTHOG(c1, c2);
    Mat3 tc_inverse;
    float det = 0.0F;
    if (MINV(tc, tc_inverse, det) != 0 || det == 0.0F) {
        core::WRITE_OUT(DEGENERATE_TEXT);
        return 1;
    }
    // A rotation from the crystal's Cartesian frame into the phi-axis frame, times B.
    matrix = LWMATMUL(LWMATMUL(to, tc_inverse), cb.BMAT);
    return 0;
}

}  // namespace crystal
