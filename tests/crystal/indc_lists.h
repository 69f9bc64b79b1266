// Reflection lists for the indexing search at the sizes an operator meets: up to 60 reflections
// of a known orientation matrix, in bisecting settings (omega 0, senses +1), for the tests of
// the search's bounds and for its benchmarks. Each entry's angles follow from UB h in double
// precision; one entry can be turned off its direction so that no index fits it.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#include "core/command_state.h"
#include "core/instrument.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/indexing.h"

namespace testing_support {

// What becomes of the last entry of a list.
enum class LastEntry {
    kept,
    turned,       // chi turned by 7 degrees: its 2theta still fits indices, its direction none
    unindexable,  // also moved to 2theta 2 degrees, below the lowest reflection of the crystals
                  // here: no index fits it at all
    shifted,      // 2theta 3 degrees higher, its direction kept
    swung,        // phi turned by 7 degrees
};

// The list: `count` reflections of the matrix `ub` (rows) with 2theta between 8 and 45 degrees,
// taken in a fixed order of the indices that spreads them over all directions.
inline void install_indc_list(const std::array<double, 9>& ub, double wave, int count,
                              LastEntry last_entry) {
    constexpr double deg = 180.0 / 3.14159265358979323846;
    core::WAVEL.NWAVE = 1;
    core::WAVEL.WAVE = static_cast<float>(wave);
    for (int i = 1; i <= 4; ++i) core::sense(i) = 1.0F;
    core::ReflectionList& list = core::REFLECTION_LIST;
    list = {};
    // Indices taken with steps that are prime to each other, so that consecutive entries lie
    // far apart.
    for (int n = 0; list.NREF < count && n < 100000; ++n) {
        const std::array<int, 3> h{(n * 7) % 13 - 6, (n * 5) % 11 - 5, (n * 3) % 17 - 8};
        std::array<double, 3> x{};
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) x[i] += ub[3 * i + j] * h[j];
        }
        const double len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        const double s = len * wave / 2.0;
        if (s <= 0.0 || s >= 1.0) continue;
        const double tth = 2.0 * std::asin(s) * deg;
        if (tth < 8.0 || tth > 45.0) continue;
        const auto k = static_cast<std::size_t>(list.NREF++);
        list.HKL[k] = {};
        list.ANG[k] = {static_cast<float>(tth), 0.0F,
                       static_cast<float>(std::atan2(x[2], std::hypot(x[0], x[1])) * deg),
                       static_cast<float>(std::atan2(x[1], x[0]) * deg)};
        list.USE[k] = 1;
    }
    if (list.NREF == 0 || last_entry == LastEntry::kept) return;
    core::Setting& last = list.ANG[static_cast<std::size_t>(list.NREF - 1)];
    switch (last_entry) {
        case LastEntry::shifted:
            last(1) += 3.0F;
            break;
        case LastEntry::swung:
            last(4) += 7.0F;
            break;
        default:
            last(3) += 7.0F;
            if (last_entry == LastEntry::unindexable) last(1) = 2.0F;
    }
}

// INDC on the list installed, on `threads` threads (0: every core), from the start-up matrix,
// answering the command's question with "1 1".
inline void run_indc(int threads) {
    crystal::use_search_threads(threads);
    crystal::CRYSTAL_BLOCK.UB = {};
    for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    crystal::INDXC();
    core::COMMAND_STATE.INPUT_LINE = "1 1";
    crystal::INDXC();
}

// The triclinic crystal of the reference tables (7.12 8.43 10.25 78.3 85.6 72.9, Mo K alpha1):
// its matrix by rows, and its cell in CELL.
inline std::array<double, 9> triclinic_crystal() {
    crystal::CRYSTAL_BLOCK.CELL = {7.12F, 8.43F, 10.25F, 78.3F, 85.6F, 72.9F, 0.0F};
    return {-0.06307148, -0.07929260, 0.06063997,  -0.07285269, -0.00804750,
            -0.07689543, 0.11097136,  -0.09809543, -0.01842662};
}

// Rotation by 40 degrees about (1, 2, 2) / 3, by rows: a general orientation.
inline std::array<double, 9> general_rotation() {
    const double c = std::cos(40.0 / 57.29577951308232), s = std::sin(40.0 / 57.29577951308232);
    const std::array<double, 3> u{1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
    std::array<double, 9> r{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            r[3 * i + j] = (i == j ? c : 0.0) + (1.0 - c) * u[i] * u[j];
        }
    }
    r[1] -= s * u[2];
    r[2] += s * u[1];
    r[3] += s * u[2];
    r[5] -= s * u[0];
    r[6] -= s * u[1];
    r[7] += s * u[0];
    return r;
}

// A cubic cell of edge a turned into a general orientation: its matrix by rows (B = I / a
// turned by the general rotation), and its cell in CELL.
inline std::array<double, 9> cubic_crystal(double a) {
    crystal::CRYSTAL_BLOCK.CELL = {static_cast<float>(a),
                                   static_cast<float>(a),
                                   static_cast<float>(a),
                                   90.0F,
                                   90.0F,
                                   90.0F,
                                   0.0F};
    std::array<double, 9> r = general_rotation();
    for (double& e : r) e /= a;
    return r;
}

// Any cell (a, b, c in Angstrom, alpha, beta, gamma in degrees) in the general orientation: its
// matrix by rows, the rotation times the Busing-Levy B matrix in double, and its cell in CELL.
inline std::array<double, 9> crystal_of(const std::array<double, 6>& cell) {
    constexpr double rad = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(cell[3] * rad), cb = std::cos(cell[4] * rad),
                 cg = std::cos(cell[5] * rad);
    const double sa = std::sin(cell[3] * rad), sb = std::sin(cell[4] * rad),
                 sg = std::sin(cell[5] * rad);
    const double v = cell[0] * cell[1] * cell[2] *
                     std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
    const double as = cell[1] * cell[2] * sa / v, bs = cell[0] * cell[2] * sb / v,
                 cs = cell[0] * cell[1] * sg / v;
    const double cbs = (ca * cg - cb) / (sa * sg), cgs = (ca * cb - cg) / (sa * sb);
    const double sbs = std::sqrt(1.0 - cbs * cbs), sgs = std::sqrt(1.0 - cgs * cgs);
    const std::array<double, 9> b{as,  bs * cgs, cs * cbs,     0.0, bs * sgs, -cs * sbs * ca,
                                  0.0, 0.0,      1.0 / cell[2]};
    const std::array<double, 9> r = general_rotation();
    std::array<double, 9> ub{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::size_t k = 0; k < 3; ++k) ub[3 * i + j] += r[3 * i + k] * b[3 * k + j];
        }
    }
    for (std::size_t i = 0; i < 6; ++i)
        crystal::CRYSTAL_BLOCK.CELL[i] = static_cast<float>(cell[i]);
    crystal::CRYSTAL_BLOCK.CELL[6] = static_cast<float>(v);
    return ub;
}

}  // namespace testing_support
