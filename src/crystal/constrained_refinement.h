// Constrained cell refinement (the command CLSQ): the cell refined from the used list
// reflections under the metric constraints of a chosen crystal system.
//
// An unconstrained least-squares matrix is fitted first; its reciprocal cell is forced onto the
// system, and one linearised least-squares problem is solved for a correction matrix D whose
// nine elements are tied by linear constraints (Lagrange multipliers): the refined matrix is the
// symmetrised start matrix times D. Only CELL and CELLESD change; UB, the list and the MAT file
// stay, so the refined cell holds until the next command derives the cell from UB again.
#pragma once

#include <span>

#include "crystal/crystal_system.h"

namespace crystal {

// The command CLSQ, pending code 16: the crystal system typed after the keyword, or asked for.
void RUN_LSVEC();

// The refinement for crystal system 1 to 6: residual table, refined cell and its standard
// deviations on the console, CELL and CELLESD written. Failures are console lines only.
void LSVEC(int system);

// Gauss-Jordan solution with complete pivoting, in place, of the order-n system held in the
// first n columns of a (leading dimension lda, stored by columns), with nrhs right-hand sides in
// the columns after them: afterwards the n x n block holds the inverse and each extra column its
// solution. det receives the determinant. Returns the rank: n when solved, else the step at
// which no pivot of magnitude eps or more was left, less one (a is then part-transformed).
[[nodiscard]] int MXLNEQ(std::span<float> a, int n, int lda, int nrhs, float eps, float& det);

}  // namespace crystal
