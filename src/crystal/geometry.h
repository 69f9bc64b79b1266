// Four-circle geometry after Busing & Levy (1967), with omega measured from the bisecting
// position: setting angles from the scattering vector and back, indices from angles, the cell
// and the B matrix from the orientation matrix, and the turn of a setting about the scattering
// vector by an azimuth psi.
//
// The scattering vector lies in the phi-axis frame, in reciprocal Angstrom without 2 pi (its
// length is 1/d). The sine of omega, chi or phi carries that circle's sense (SENSE), and an
// angle derived from a vector or matrix is multiplied by it; the 2theta sense plays no part.
#pragma once

#include <span>
#include <string_view>

#include "crystal/vectors.h"

namespace crystal {

// The line written when the orientation matrix cannot give a cell or indices.
inline constexpr std::string_view INVALID_UB_TEXT = " Invalid Orientation Matrix - Use COM";

// Flags of OMTOB.
inline constexpr int OMTOB_SHOW = 0;    // show the derived cell
inline constexpr int OMTOB_SILENT = 1;  // derive only

// Scattering vector of the setting (WAVE of WAVEL). Angles of magnitude below 1.0E-6 are set
// to 0 in the caller's array.
Vec3 CALCH(Setting& angles);

// Setting angles of the vector in the geometry mode of DEVICE_BLOCK (bisecting: omega 0; fixed
// phi: phi 0), tested with SOFTLIMITS, which may fold chi and phi by whole turns. Status 0
// allowed; 1 not reachable or outside a limit; 2 beam outside the sample device's opening. The
// angles are all 0 whenever the status is not 0.
[[nodiscard]] int CALCA(const Vec3& x, Setting& angles);

// +1.0 when the value is greater than 1.0E-4, else -1.0 (so SGN(0) is -1).
float SGN(float value);

// Scattering vector of the indices: UB times h.
Vec3 CALPHI(const Hkl& h);

// Indices of the setting (unrounded): the inverse of UB times the vector of CALCH, which sets
// tiny angles to 0 in the caller's array. Status 1 with indices 0 when UB is singular (the
// caller writes INVALID_UB_TEXT); otherwise 0.
[[nodiscard]] int HCALC(Setting& angles, Hkl& h);

// Derives CELL (a, b, c, alpha, beta, gamma, volume) and BMAT from UB, in double precision
// rounded on storing; OMTOB_SHOW shows the cell. A singular UB, or one whose cell is no finite
// 4-byte reals, writes INVALID_UB_TEXT, leaves CELL and BMAT and gives status 1. Status 1 as
// well when CALCB refuses the derived cell (CELL then holds it, BMAT stays, and CALCB has
// written its own message).
[[nodiscard]] int OMTOB(int flag);

// Busing-Levy B matrix of the cell (a, b, c, alpha, beta, gamma: the first six values given):
// a* along the first axis, b* in the plane of the first two. An impossible cell (det G not
// positive, or axes in one plane within rounding: B no valid orientation matrix) writes
// " Error in Cell: Determinant of G = " with the value (asterisks when it is no finite number),
// leaves b and gives status 1.
[[nodiscard]] int CALCB(std::span<const float> cell, Mat3& b);

// Rotation matrix of the setting, from the phi-axis frame to a frame whose first axis is the
// scattering vector.
Mat3 PSIMAT(const Setting& angles);

// Omega, chi and phi of the setting turned by psi (degrees) about the scattering vector, where
// r0 is the PSIMAT of the reference setting passed in angles; 2theta stays. The result has
// |omega| <= 90 and diffracts the same reflection. Returns the SOFTLIMITS status; the angles
// stay as computed whatever it is.
[[nodiscard]] int PSIANG(const Mat3& r0, float psi, Setting& angles);

// Whether UB can serve as an orientation matrix: finite, and its three columns (the reciprocal
// axes) not coplanar: |det UB| above 1.0E-4 times the product of the column lengths, that is
// the reciprocal axes span at least that fraction of the volume of a rectangular box of theirs.
bool orientation_is_valid(const Mat3& ub);

// Whether the matrix is beyond the records' reals: an element that is no finite number, or (for
// a valid matrix) a cell that is no finite 4-byte reals or has no B matrix (1.0E-30 times the
// identity: a volume of 1.0E90). A singular matrix of finite elements is not: it is kept and
// reported as invalid where it is used.
bool orientation_beyond_reals(const Mat3& ub);
// The same, or a matrix or cell too wide for the fields of the MAT file's UB and CELL records
// (a volume of 100000 cubic Angstrom or more).
bool orientation_beyond_records(const Mat3& ub);

}  // namespace crystal
