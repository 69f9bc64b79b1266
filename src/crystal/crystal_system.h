// The crystal systems by which the cell refinements constrain the cell.
#pragma once

namespace crystal {

// As CLSQ and TLSQ number them in their questions (CLSQ offers 1 to 6).
enum CrystalSystem : int {
    TRICLINIC = 0,
    MONOCLINIC_B = 1,  // b unique
    MONOCLINIC_C = 2,  // c unique
    ORTHORHOMBIC = 3,
    TETRAGONAL = 4,
    HEXAGONAL = 5,
    CUBIC = 6,
};

}  // namespace crystal
