// The console commands that set or use the orientation: CELL enters a cell and makes the
// orientation matrix its B matrix, OM enters the matrix row by row, CALC gives the setting
// angles of typed indices (the target of the next drive) and INDX the indices of typed setting
// angles (COM, the matrix from two reflections, has its own header). None of them moves the
// instrument.
//
// Each handler is called with the rest of the keyword line and again with every typed line while
// its pending-command code is set.
#pragma once

#include "crystal/vectors.h"
#include "runtime/fixed_text.h"

namespace crystal {

// CELL: a, b, c, alpha, beta, gamma; the orientation becomes the B matrix of the cell.
void GETCELL();
// OM: the orientation matrix typed by rows.
void ENTOM();
// CALC: setting angles of h, k, l, kept as the target of the next drive.
void ANGCAL();
// INDX: indices of 2theta, omega, chi, phi.
void GETIDX();

// Shared by the crystal commands.

// The arccosine in degrees (57.2958 per radian); a cosine that rounding has carried outside
// [-1, 1] is taken as +1 or -1.
float acos_degrees(float cosine);

// A confirmation: the answer's first character is Y or y.
bool answered_yes(const runtime::FixedText<80>& line);

// What OM keeps between the lines of its dialogue.
struct OmDialogue {
    int row = 1;  // the row of UB asked for
    Mat3 held{};  // the rows typed so far
};

inline OmDialogue om_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_om_dialogue() {
    om_dialogue = {};
}

}  // namespace crystal
