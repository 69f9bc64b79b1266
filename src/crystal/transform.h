// TRAN, the transformation of the cell by a typed matrix, and ANGL, the table of angles between
// the reflections of the list in use.
//
// The transformation matrix T holds the new axes by rows in terms of the old ones (new a =
// T(1,1) a + T(1,2) b + T(1,3) c); indices transform alike (new h = T h) and the orientation
// matrix becomes UB times the inverse of T, so every scattering vector stays as it was.
#pragma once

#include "crystal/vectors.h"

namespace crystal {

// TRAN: T typed by rows, its determinant and the lattice it gives, a second question for a
// left-handed T, then the transformation on confirmation. Anything typed after the keyword is
// ignored.
void RUN_TRANS();

// UB := UB times the inverse of T; the cell and B derived and shown; the indices of every list
// entry, in use or not, := T times them (their setting angles stay); the MAT file rewritten.
void TRANS(const Mat3& t);

// ANGL: the lower-triangular table of angles between the scattering vectors of the list entries
// in use, in blocks of at most twelve columns.
void ANGLETABLE();

// Dialogue steps of TRAN.
enum TranStep : int {
    TRAN_IDLE = 0,
    TRAN_ROWS = 1,         // the rows of T asked for
    TRAN_LEFT_HANDED = 2,  // a left-handed T to be confirmed
    TRAN_APPLY = 3,        // the final confirmation
};

// What TRAN keeps between the lines of its dialogue.
struct TranDialogue {
    int step = TRAN_IDLE;
    int row = 1;  // the row of T asked for
    Mat3 t{};
};

inline TranDialogue tran_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_tran_dialogue() {
    tran_dialogue = {};
}

}  // namespace crystal
