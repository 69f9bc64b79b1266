// Index generation for the shell data collection: the ranges of h, k and l that enclose a
// shell of 2theta in the chosen quadrants, the walk through them in the chosen index order,
// the test whether a reflection lies in the shell, and the space-group filter.
//
// The ranges come from the reciprocal metric of the orientation matrix, so that they enclose
// every reflection of the shell for any cell, oblique ones included: for the slowest index
// held at t, the reflections of the sphere |UB h| < d*max lie in an ellipse whose extent
// along a faster axis m is centred at t (G_ms / G_ss) with half-width R sqrt(G_mm - G_ms^2 /
// G_ss), R^2 = d*max^2 - t^2 / G_ss, G the direct metric (the inverse of UB' UB). A cell with
// orthogonal axes gives centre 0 and half-width R times the cell edge.
#pragma once

#include <array>

namespace measure {

using IndexTriple = std::array<int, 3>;  // integer h, k, l

// Largest index magnitude generated: wider indices do not fit the data file's I4 fields.
inline constexpr int MAX_INDEX = 999;

// 0 when the indices lie in the shell ISHELL ([minimum, maximum) of 2theta), 1 when outside;
// 0, 0, 0 is always outside. Sets HKLNOW to the indices and XPHI to their scattering vector.
[[nodiscard]] int INSHELL(const IndexTriple& ihkl);

// 2theta in degrees of XPHI; ierr 1 (and 90.0) when the reflection cannot be reached.
float TTHETA(int& ierr);

// 1 when HKLNOW passes both the lattice-centring and the glide and screw tests, else 0.
[[nodiscard]] int ALLOWED();

// The ranges of the slowest index for the shell ISHELL, then SETINDEXFAST with its first value.
void SETINDEX();

// The ranges of the two faster indices for the slowest index islow.
void SETINDEXFAST(int islow);

// (HKLEND(i) - ihkl(i)) (ihkl(i) - HKLSTART(i)), axis i = 1 to 3: negative exactly when index i
// lies outside its range.
[[nodiscard]] int IRNGCHK(const IndexTriple& ihkl, int i);

// Whether INCORD names h, k and l once each (the walk needs a fastest, medium and slowest).
bool index_order_valid();

// The next indices of the walk through the shell in the index order INCORD (fastest axis
// first), with SETINDEXFAST when the slowest index moves. False when the shell is done.
bool advance_in_shell(IndexTriple& ihkl);

}  // namespace measure
