// The orientation and the cell.
#pragma once

#include <array>

#include "crystal/vectors.h"

namespace crystal {

struct CrystalBlock {
    Mat3 UB{};                       // orientation: scattering vector = UB times indices
    Mat3 BMAT{};                     // Busing-Levy B of the current cell (no 2 pi), derived
    std::array<float, 7> CELL{};     // a, b, c (Angstrom), alpha, beta, gamma (deg), volume
    std::array<float, 7> CELLESD{};  // standard deviations of the seven CELL values
};

inline CrystalBlock CRYSTAL_BLOCK{};

// Restores the start-up state (tests start each case from it).
inline void reset_crystal_block() {
    CRYSTAL_BLOCK = {};
}

}  // namespace crystal
