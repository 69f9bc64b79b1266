// The space group: its symbol and the operators built from it.
#pragma once

#include <array>

#include "runtime/fixed_text.h"

namespace crystal {

struct SpaceGroup {
    // Rotation part of operator n: R[n-1](i, j), whole numbers held as reals.
    std::array<std::array<std::array<float, 3>, 3>, 49> R{};
    // Translation part of operator n, fractions of the cell edges, 0 <= t < 1.
    std::array<std::array<float, 3>, 49> T{};
    std::array<std::array<float, 3>, 4> CT{};  // lattice-centring vectors, NCENT in use
    int NOPS = 0;                              // operators in R and T (0 before the first build)
    int NCENT = 0;                             // centring vectors: 0 P, 1 A/B/C/I, 2 R, 3 F
    int ICENTRIC = 0;                          // 1 = centrosymmetric (inversion implied)
    runtime::FixedText<20> SPG{};              // the symbol, blank-padded
    // A stored symbol that cannot be read, as last reported (blank: the symbol was read);
    // SPG keeps it while P-1's operators serve.
    runtime::FixedText<20> UNREADABLE{};
};

inline SpaceGroup SPACE_GROUP{};

// Restores the start-up state (tests start each case from it).
inline void reset_space_group() {
    SPACE_GROUP = {};
}

}  // namespace crystal
