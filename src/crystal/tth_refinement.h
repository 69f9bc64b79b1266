// Cell refinement from 2theta values (the command TLSQ): a cell that rests on the observed
// 2theta of the used list reflections alone, not on the orientation matrix or the other angles.
//
// The reciprocal metric is first fitted linearly to 1/d^2; the reciprocal cell is then refined
// by unweighted Gauss-Newton least squares under the constraints of the chosen crystal system.
// The observed and calculated 2theta and d, the direct cell, its volume and, when the data
// over-determine it, their standard deviations are printed. Nothing is stored.
#pragma once

#include "crystal/crystal_system.h"

namespace crystal {

// The command TLSQ, pending code 19: shows the crystal systems and asks for one; an empty
// answer repeats the number last given (triclinic before any).
void RUN_TTHREFINE();

// The refinement for crystal system 0 to 6, with everything it prints.
void TTHREFINE(int isys);

// What TLSQ keeps from one run to the next.
struct TlsqDialogue {
    int last_system = TRICLINIC;  // the crystal system last given to the question
};

inline TlsqDialogue tlsq_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_tlsq_dialogue() {
    tlsq_dialogue = {};
}

}  // namespace crystal
