// The small linear-algebra library of the crystallographic computation: the 3x3 product, the
// vector product, normalisation, the orthonormal triad of two vectors, and the inverse and
// determinant of a square matrix of order up to 16 by LU decomposition in double precision.
//
// Square matrices of order N are the leading N x N block of an array of NDIM x NDIM elements
// stored by columns: element (i, j) is a[(j - 1) * ndim + (i - 1)].
#pragma once

#include <array>
#include <span>

#include "crystal/vectors.h"

namespace crystal {

// Largest order the LU decomposition takes (its table of row scales).
inline constexpr int MAX_ORDER = 16;

// C = A B, each element summed from 0 over k = 1, 2, 3 in that order.
Mat3 LWMATMUL(const Mat3& a, const Mat3& b);

// M v: element i is M(i,1) v(1) + M(i,2) v(2) + M(i,3) v(3), added in that order (not to a
// leading 0, so an element whose products are all -0 stays -0).
std::array<float, 3> MULTMV(const Mat3& m, const std::array<float, 3>& v);
// M x, the product above for a Cartesian vector.
Vec3 product(const Mat3& m, const Vec3& x);
// M h, the product above for indices: B h, UB h, G* h.
Vec3 product(const Mat3& m, const Hkl& h);

// M', the transposed matrix.
Mat3 transposed(const Mat3& m);

// The reciprocal axes as the B matrix takes them: lengths (1/Angstrom), and the cosine and sine
// of gamma* and beta*, each formed by the caller in its own way.
struct ReciprocalAxes {
    float a = 0.0F;
    float b = 0.0F;
    float c = 0.0F;
    float cos_gamma = 0.0F;
    float sin_gamma = 0.0F;
    float cos_beta = 0.0F;
    float sin_beta = 0.0F;
};

// Busing & Levy (1967) B matrix from the reciprocal axes and the direct cos alpha and c (Angstrom):
// rows (a*, b* cos gamma*, c* cos beta*), (0, b* sin gamma*, -c* sin beta* cos alpha),
// (0, 0, 1/c). a* lies along the first axis, b* in the plane of the first two.
Mat3 busing_levy_b(const ReciprocalAxes& r, float cos_alpha, float c);

// c = a x b.
Vec3 vector_product(const Vec3& a, const Vec3& b);

// a . b, summed in the order 1, 2, 3.
float dot(const Vec3& a, const Vec3& b);

// The arccosine in radians of a cosine clamped to [-1, 1], so that rounding never gives NaN;
// each caller turns it into degrees with its own factor.
float clamped_acos(float cosine);
double clamped_acos(double cosine);

// v divided by its length, the length taken as at least 1.0E-6 (so the zero vector stays zero).
void UNITL(Vec3& v);

// Right-handed orthonormal triad: column 1 along a, column 2 in the plane of a and b, column 3
// along a x b. Two parallel vectors give columns 2 and 3 zero.
Mat3 ORTHOG(const Vec3& a, const Vec3& b);

// Inverse and determinant of the leading n x n block of a (4-byte reals, ndim rows), computed in
// double precision. ainv may be the same array as a: it is written only after the inversion.
// Status 1 with ainv and det untouched when n is outside 1..min(ndim, 16) or an array is too
// small; status 1 with det 0 and the identity block when a row is all zero ("  Singular matrix."
// is written); otherwise 0. A singular matrix without a zero row is not refused: its zero pivots
// become 1.0E-20, so callers that must refuse one test the determinant.
[[nodiscard]] int MINV(std::span<const float> a, std::span<float> ainv, int ndim, int n,
                       float& det);
// The same for a 3x3 matrix.
[[nodiscard]] int MINV(const Mat3& a, Mat3& ainv, float& det);

// The inverse in double precision: a (np x np) is overwritten by its LU factors, y is set to the
// np x np identity and then holds the inverse of the leading n x n block. Status as MINV.
[[nodiscard]] int MINV8(std::span<double> a, std::span<double> y, int np, int n, double& det);

// Crout's LU decomposition with implicit (row-scaled) partial pivoting, in place. piv(j) receives
// the row (1-based) exchanged with row j; d is +1 or -1 for an even or odd number of exchanges.
// Status 1 ("  Singular matrix." written, a unchanged) when a row is all zero.
[[nodiscard]] int LUDCMP(std::span<double> a, int np, std::span<int> piv, int n, double& d);

// Solves A x = b with the factors of LUDCMP; b is replaced by x.
void LUBKSB(std::span<const double> a, int np, std::span<const int> piv, int n,
            std::span<double> b);

}  // namespace crystal
