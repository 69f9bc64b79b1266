#include "crystal/transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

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
#include "runtime/format.h"

namespace crystal {

using runtime::F;
using runtime::I;

static void ask_row() {
    core::SET_PROMPT("TRAN: Input Row " + I(tran_dialogue.row, 1) + " of matrix>");
}

// The lattice that T would give, from the metric of the current matrix (not from CELL, which a
// constrained refinement may have changed), then the final question. Status 1 when the matrix
// gives no lattice (its message written).
[[nodiscard]] static int show_transformed_lattice(const Mat3& t) {
    const Mat3& ub = CRYSTAL_BLOCK.UB;
    if (!orientation_is_valid(ub)) {
        core::WRITE_OUT(INVALID_UB_TEXT);
        return 1;
    }
    // The matrix that TRANS would store must give a cell the records hold.
    Mat3 inverse;
    float t_det = 0.0F;
    static_cast<void>(MINV(t, inverse, t_det));  // T was judged regular by its determinant
    if (orientation_beyond_records(LWMATMUL(ub, inverse))) {
        core::WRITE_OUT(" Transformation gives an impossible cell: Try Again.");
        core::WRITE_OUT_CR(1);
        return 1;
    }
    Mat3 g;
    float det = 0.0F;
    static_cast<void>(MINV(LWMATMUL(transposed(ub), ub), g, det));  // a valid UB inverts
    const Mat3 gt = LWMATMUL(LWMATMUL(t, g), transposed(t));        // G' = T G T'
    const float a = std::sqrt(gt(1, 1));
    const float b = std::sqrt(gt(2, 2));
    const float c = std::sqrt(gt(3, 3));
    const float alpha = acos_degrees(gt(3, 2) / (b * c));
    const float beta = acos_degrees(gt(3, 1) / (a * c));
    const float gamma = acos_degrees(gt(1, 2) / (a * b));
    std::string line = " Transformed Lattice Values: ";
    for (const float length : {a, b, c}) line += F(runtime::finite_or_wide(length), 8, 4);
    for (const float angle : {alpha, beta, gamma}) line += F(runtime::finite_or_wide(angle), 8, 2);
    core::WRITE_OUT(line);
    core::SET_PROMPT(" Do You Wish to Apply Transformation<Y,N>?  ");
    return 0;
}

// The step becomes the final confirmation, or the dialogue ends when there is no lattice.
static void ask_apply() {
    tran_dialogue.step = TRAN_APPLY;
    if (show_transformed_lattice(tran_dialogue.t) != 0) {
        core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    }
}

// All three rows typed: the determinant decides.
static void judge_matrix() {
    core::WRITE_OUT_CR(1);
    Mat3 inverse;
    float det = 0.0F;
    static_cast<void>(MINV(tran_dialogue.t, inverse, det));  // the determinant decides
    core::WRITE_OUT(" Modulus of Transformation:" + F(runtime::finite_or_wide(det), 8, 2));
    if (std::fabs(det) <= 0.1F) {
        core::WRITE_OUT(" Transformation Matrix is Singular: Try Again.");
        core::WRITE_OUT_CR(1);
        core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    } else if (det < 0.0F) {
        core::WRITE_OUT(" Transformation to a Left-handed System");
        tran_dialogue.step = TRAN_LEFT_HANDED;
        core::SET_PROMPT("      Is That What You Really Wish (Y,<N>)?");
    } else {
        ask_apply();
    }
}

// One typed row of T; unreadable, short or with magnitudes summing below 1: asked again.
static void take_row(std::string_view line) {
    TranDialogue& tran = tran_dialogue;
    Mat3& t = tran.t;
    std::array<float, 3> r{t(tran.row, 1), t(tran.row, 2), t(tran.row, 3)};
    if (core::read_typed(line, {std::span<float>(r)}) != 0) {
        ask_row();
        return;
    }
    for (int j = 1; j <= 3; ++j) t(tran.row, j) = r[static_cast<std::size_t>(j - 1)];
    if (std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]) < 1.0F) {
        core::WRITE_OUT(" *****INVALID INPUT: TRY AGAIN");
        ask_row();
        return;
    }
    if (tran.row < 3) {
        ++tran.row;
        ask_row();
        return;
    }
    judge_matrix();
}

void RUN_TRANS() {
    core::CommandState& cs = core::COMMAND_STATE;
    TranDialogue& tran = tran_dialogue;
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        tran.step = TRAN_ROWS;
        cs.INPUT_STATE = core::PENDING_TRAN;
        tran.row = 1;
        core::WRITE_OUT_CR(1);
        core::WRITE_OUT(" Cell Transformation, Type Matrix by Row:");
        core::WRITE_OUT_CR(1);
        ask_row();
        return;
    }
    switch (tran.step) {
        case TRAN_ROWS:
            take_row(cs.INPUT_LINE.view());
            break;
        case TRAN_LEFT_HANDED:
            if (answered_yes(cs.INPUT_LINE)) {
                ask_apply();
            } else {
                cs.INPUT_STATE = core::PENDING_NONE;
            }
            break;
        default:
            if (answered_yes(cs.INPUT_LINE)) {
                core::WRITE_OUT(" Transforming Cell and List Indices");
                TRANS(tran.t);
            }
            cs.INPUT_STATE = core::PENDING_NONE;
    }
    if (cs.INPUT_STATE == core::PENDING_NONE) tran.step = TRAN_IDLE;
}

// The entries of the list (its count kept within the list's size).
static int list_count() {
    return std::clamp(core::REFLECTION_LIST.NREF, 0, core::MAX_REFLECTIONS);
}

static Hkl transformed(const Mat3& t, const Hkl& h) {
    return Hkl{MULTMV(t, h.e)};
}

void TRANS(const Mat3& t) {
    Mat3 inverse;
    float det = 0.0F;
    static_cast<void>(MINV(t, inverse, det));  // T was judged regular by its determinant
    CrystalBlock& cb = CRYSTAL_BLOCK;
    cb.UB = LWMATMUL(cb.UB, inverse);
    static_cast<void>(OMTOB(OMTOB_SHOW));  // a matrix without a cell is reported
    for (int i = 0; i < list_count(); ++i) {
        Hkl& h = core::REFLECTION_LIST.HKL[static_cast<std::size_t>(i)];
        h = transformed(t, h);
    }
    core::save_matfile();
}

// ---- the angle table --------------------------------------------------------------------------

static constexpr int BLOCK_COLUMNS = 12;

// The entries in use with their scattering vectors, in list order.
struct UsedEntries {
    int m = 0;
    std::array<int, core::MAX_REFLECTIONS> number{};  // list numbers p(1..m)
    std::array<Vec3, core::MAX_REFLECTIONS> x{};      // their scattering vectors
};

// Gathers the entries in use; CALCH sets their tiny angles to 0 in the list itself. An entry at
// 2theta 0 has no scattering vector, so no angle to any other: it is left out with a message.
static UsedEntries used_entries() {
    UsedEntries used;
    core::ReflectionList& list = core::REFLECTION_LIST;
    for (int i = 0; i < list_count(); ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        if (list.USE[k] == 0) continue;
        const Vec3 x = CALCH(list.ANG[k]);
        if (!(std::sqrt(dot(x, x)) > 1.0E-6F)) {
            core::WRITE_OUT(" Reflection" + I(i + 1, 3) + " has 2theta 0: left out of the table");
            continue;
        }
        used.number[static_cast<std::size_t>(used.m)] = i + 1;
        used.x[static_cast<std::size_t>(used.m)] = x;
        ++used.m;
    }
    return used;
}

// Angle in degrees between two non-zero vectors; (anti)parallel within rounding is 0 or 180.
static float angle_between(const Vec3& x, const Vec3& y) {
    const float c = dot(x, y) / std::sqrt(dot(x, x) * dot(y, y));
    if (std::fabs(c) > 0.99999F) return c > 0.0F ? 0.0F : 180.0F;
    return acos_degrees(c);
}

// The block with columns f..l (0-based places in the entries in use) and its rows f+1..m-1.
static void print_block(const UsedEntries& used, int f, int l) {
    const auto at = [](int place) { return static_cast<std::size_t>(place); };
    core::WRITE_OUT_CR(1);
    std::string header = "    ";
    for (int c = f; c <= l; ++c) header += I(used.number[at(c)], 6);
    core::WRITE_OUT(header);
    for (int j = f + 1; j < used.m; ++j) {
        std::string row = I(used.number[at(j)], 3) + ":";
        for (int c = f; c <= std::min(j - 1, l); ++c) {
            row += F(angle_between(used.x[at(j)], used.x[at(c)]), 6, 1);
        }
        core::WRITE_OUT(row);
    }
}

void ANGLETABLE() {
    const UsedEntries used = used_entries();
    for (int f = 0; f < used.m - 1; f += BLOCK_COLUMNS) {
        print_block(used, f, std::min(f + BLOCK_COLUMNS - 1, used.m - 2));
    }
}

}  // namespace crystal
