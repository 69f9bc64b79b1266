// COM: the orientation matrix from two reflections of the list and the current cell.
#pragma once

#include <array>

#include "crystal/vectors.h"

namespace crystal {

// COM: list numbers of two reflections (on the keyword line or asked), their indices when the
// list gives none, the angles between the two and the new matrix, then the update question.
void RUN_CALCOM();

// Integer indices of the two reflections COM works on.
using IndexPair = std::array<std::array<int, 3>, 2>;

// The orientation matrix from list entries `first` and `second` (1-based) with the indices
// `hkl` and the current B matrix: the first reflection's observed direction is kept exactly,
// the second fixes the plane of the two. Also gives the angle between the two observed and
// between the two calculated scattering vectors, in degrees. Status 0, or 1 with its message
// written when there is no cell or the two directions are parallel or antiparallel.
[[nodiscard]] int CALCOM(int first, int second, const IndexPair& hkl, float& observed,
                         float& calculated, Mat3& matrix);

// Dialogue steps of COM.
enum ComStep : int {
    COM_NUMBERS_GIVEN = 0,  // list numbers on the keyword line; also outside the dialogue
    COM_NUMBERS_ASKED = 1,
    COM_FIRST_HKL = 2,
    COM_SECOND_HKL = 3,
    COM_CONFIRM = 4,
};

// What COM keeps between the lines of its dialogue.
struct ComDialogue {
    int step = COM_NUMBERS_GIVEN;
    int first = 0;   // list number of the first reflection
    int second = 0;  // list number of the second reflection
    IndexPair hkl{};
    Mat3 matrix{};  // the matrix offered for the update
};

inline ComDialogue com_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_com_dialogue() {
    com_dialogue = {};
}

}  // namespace crystal
