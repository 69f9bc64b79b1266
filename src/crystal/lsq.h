// The orientation matrix refined by linear least squares from the used reflections of the list,
// with the standard deviations of the cell.
#pragma once

#include "crystal/vectors.h"

namespace crystal {

// Flags of LSQ.
inline constexpr int LSQ_SHOW = 0;    // print the fit, the matrix, the cell and its deviations
inline constexpr int LSQ_SILENT = 1;  // refine without console lines

// Fits UB to x = UB h over every list entry with its USE flag set (indices taken to the nearest
// integer, x the scattering vector of the listed setting) and derives the cell; with four or
// more reflections also the residuals and CELLESD. Entries whose indices
// round to 0 0 0 or whose 2theta is 0 carry nothing to fit and are left out with a line each.
// Fewer than three reflections, indices that do not span three dimensions, or a fitted matrix
// that cannot be an orientation matrix leave UB as it was.
void LSQ(int flag);

// Whether a used list entry carries nothing to fit: indices h (rounded) of 0 0 0, or a
// scattering vector x of 0 (2theta 0). LSQ and CLSQ alike leave such an entry out, with a line
// that says so when show is set.
bool left_out_of_fit(int list_number, const Hkl& h, const Vec3& x, bool show);

// The command LSQ: LSQ with everything shown, then the MAT file saved (once, whatever LSQ did).
void lsq_command();

}  // namespace crystal
