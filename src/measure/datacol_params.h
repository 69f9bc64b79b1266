// Data-collection settings (saved in the MAT file) and the running state of a collection.
#pragma once

#include <array>

#include "runtime/fixed_text.h"

namespace measure {

struct DatacolParams {
    // 1 scan type (1 omega, 2 omega/2theta); 2 psi positions; 3 step (deg); 4 time per step (s);
    // 5 precision mode; 6 required I/sigma(I); 7 maximum scans; 8 symmetry option (0 all,
    // 1 allowed, 2 absent); 9 psi increment (deg); 10 unused; 11 minimum I/sigma(I) of the
    // first scan for a repeat; 12 psi scans on (1) or off (0).
    std::array<float, 12> DSCAN{};
    std::array<std::array<float, 2>, 10> SHELLTH{};  // per shell: minimum, maximum 2theta (deg)
    std::array<float, 6> QUADR{};                    // running state: QUAD as reals
    std::array<int, 3> HKLSTART{};                   // running state: first h, k, l of the part
    std::array<int, 3> HKLEND{};                     // running state: last h, k, l of the part
    std::array<int, 6> QUAD{};                       // boxes h-, h+, k-, k+, l-, l+
    std::array<int, 10> SHELLON{};                   // 1 = collect shell i
    std::array<int, 5> STDON{};                      // 1 = standard i is measured
    std::array<int, 3> INCORD{};                     // index varied fastest, medium, slowest
    int ISHELL = 0;                                  // running state: shell being collected
    int ISTD = 0;                                    // running state: standard being measured
    int IHDRSEQ = 0;                                 // running state: ISEQ at the last header
    int ISEQ = 0;                                    // running state: next sequence number
    std::array<float, 3> XPHI{};                     // running state: scattering vector
    float PSINOW = 0.0F;                             // running state: psi now, degrees
    float SCANW_A = 0.0F;                            // scan width = A + B tan(theta), degrees
    float SCANW_B = 0.0F;
    int NSTD = 0;                                // number of standards (listing only)
    int STDINT = 0;                              // standards again after this many reflections
    std::array<std::array<int, 3>, 5> STDHKL{};  // indices of standards 1 to 5
    int STDSEQ = 0;                              // running state: ISEQ at the last standards
    runtime::FixedText<60> TITLE{};              // experiment title
};

inline DatacolParams DATACOL_PARAMS{};

// Restores the start-up state (tests start each case from it).
inline void reset_datacol_params() {
    DATACOL_PARAMS = {};
}

}  // namespace measure
