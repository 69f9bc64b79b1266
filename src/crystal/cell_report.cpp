/*
 * Formats the matrix and cell held in CRYSTAL_BLOCK as console lines; nothing is computed or
 * changed here.
 */
#include "crystal/cell_report.h"

#include <array>
#include <string>

#include "core/output.h"
#include "crystal/crystal_block.h"
#include "runtime/format.h"

namespace crystal {

using runtime::F;

// a, b, c as 3F10.5, the angles as 3F8.3, the volume as F10.4.
static std::string cell_values(const std::array<float, 7>& c) {
    // Elements 0 to 2 are lengths, 3 to 5 angles and 6 the volume: 30 + 24 + 10 = 64 characters.
    std::string s;
    for (int i = 0; i < 3; ++i) s += F(c[i], 10, 5);
    for (int i = 3; i < 6; ++i) s += F(c[i], 8, 3);
    return s + F(c[6], 10, 4);
}

void DISPLAY_UB() {
    const Mat3& ub = CRYSTAL_BLOCK.UB;
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT("Orientation Matrix:");
    for (int i = 1; i <= 3; ++i)
        core::WRITE_OUT(F(ub(i, 1), 12, 5) + F(ub(i, 2), 12, 5) + F(ub(i, 3), 12, 5));
    core::WRITE_OUT_CR(1);
}

void DISPLAY_CELL() {
    core::WRITE_OUT_CR(2);
    core::WRITE_OUT(" Cell   " + cell_values(CRYSTAL_BLOCK.CELL));
}

// Meant to follow DISPLAY_CELL: both headings are 8 characters wide, so each sigma stands under
// its value.
void DISPLAY_CELL_ESD() {
    core::WRITE_OUT(" Sigmas " + cell_values(CRYSTAL_BLOCK.CELLESD));
    core::WRITE_OUT_CR(1);
}

}  // namespace crystal
