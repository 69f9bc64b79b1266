/*
 * Small linear algebra for the crystal code, on matrices stored by columns and addressed from 1.
 * The 3x3 part forms products, the B matrix and orthonormal triads in single precision. Inversion
 * runs in double precision: MINV copies its input into a compact work array and calls MINV8, which
 * has LUDCMP factor the matrix in place and LUBKSB solve for one column of the inverse at a time.
 * Factors, pivot list and determinant sign pass between them as arguments, so LUDCMP must succeed
 * before LUBKSB is called.
 */
#include "crystal/matrix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "core/output.h"

namespace crystal {

// The product is built in a local matrix, so the result may be assigned to either argument.
Mat3 LWMATMUL(const Mat3& a, const Mat3& b) {
    Mat3 c;
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 3; ++i) {
            float s = 0.0F;
            for (int k = 1; k <= 3; ++k) s = s + a(i, k) * b(k, j);
            c(i, j) = s;
        }
    }
    return c;
}

std::array<float, 3> MULTMV(const Mat3& m, const std::array<float, 3>& v) {
    std::array<float, 3> w{};
    for (int i = 1; i <= 3; ++i) {
        w[static_cast<std::size_t>(i - 1)] = m(i, 1) * v[0] + m(i, 2) * v[1] + m(i, 3) * v[2];
    }
    return w;
}

Vec3 product(const Mat3& m, const Vec3& x) {
    return Vec3{MULTMV(m, x.e)};
}

Vec3 product(const Mat3& m, const Hkl& h) {
    return Vec3{MULTMV(m, h.e)};
}

Mat3 transposed(const Mat3& m) {
    Mat3 t;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) t(i, j) = m(j, i);
    }
    return t;
}

// The columns are the reciprocal axes in a Cartesian frame with x along the first axis and the
// second in the xy plane. The three elements below the diagonal are not set here and must start as
// zero. With right angles the cosines vanish and the diagonal r.a, r.b, 1/c remains; c is the
// direct edge.
Mat3 busing_levy_b(const ReciprocalAxes& r, float cos_alpha, float c) {
    Mat3 b;
    b(1, 1) = r.a;
    b(1, 2) = r.b * r.cos_gamma;
    b(1, 3) = r.c * r.cos_beta;
    b(2, 2) = r.b * r.sin_gamma;
    b(2, 3) = -r.c * r.sin_beta * cos_alpha;
    b(3, 3) = 1.0F / c;
    return b;
}

float dot(const Vec3& a, const Vec3& b) {
    return a(1) * b(1) + a(2) * b(2) + a(3) * b(3);
}

// Returns radians. A cosine rounded to 1.0000001 gives 0 instead of NaN; a NaN argument still
// passes through.
float clamped_acos(float cosine) {
    return std::acos(std::clamp(cosine, -1.0F, 1.0F));
}

double clamped_acos(double cosine) {
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

Vec3 vector_product(const Vec3& a, const Vec3& b) {
    Vec3 c;
    c(1) = a(2) * b(3) - a(3) * b(2);
    c(2) = a(3) * b(1) - a(1) * b(3);
    c(3) = a(1) * b(2) - a(2) * b(1);
    return c;
}

// The floor on the length avoids a division by zero: a zero vector stays zero, and one of length
// 1.0E-7 comes out with length 0.1, not 1.
void UNITL(Vec3& v) {
    float length = std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3));
    if (length < 1.0E-6F) length = 1.0E-6F;
    for (float& x : v.e) x = x / length;
}

static void set_column(Mat3& t, int j, const Vec3& v) {
    for (int i = 1; i <= 3; ++i) t(i, j) = v(i);
}

static Vec3 column(const Mat3& t, int j) {
    return Vec3{{t(1, j), t(2, j), t(3, j)}};
}

// The first axis lies along a, the third along a x b, and the second completes a right-handed set.
// For a = (2,0,0) and b = (1,1,0) the columns are (1,0,0), (0,1,0), (0,0,1). If a x b is zero,
// columns 2 and 3 are zero and the result is no rotation.
Mat3 ORTHOG(const Vec3& a, const Vec3& b) {
    Mat3 t;
    Vec3 first = a;
    UNITL(first);
    Vec3 third = vector_product(a, b);
    UNITL(third);
    set_column(t, 1, first);
    set_column(t, 3, third);
    // Needs columns 1 and 3 already in place; being perpendicular unit vectors, they give a unit
    // vector without another UNITL.
    set_column(t, 2, vector_product(column(t, 3), column(t, 1)));
    return t;
}

// Element (i, j), 1-based, of a column-stored array with np rows.
static std::size_t at(int i, int j, int np) {
    // The stride is np, the stored row count, even when only a smaller leading block is used: (2,
    // 3) with np = 3 is offset 7.
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(np) +
           static_cast<std::size_t>(i - 1);
}

// The limit on n protects the fixed arrays of MAX_ORDER elements. Testing n >= 1 and n <= np first
// ensures np is positive before it is converted to an unsigned size.
static bool order_fits(std::size_t size, int np, int n) {
    return n >= 1 && n <= np && n <= MAX_ORDER &&
           size >= static_cast<std::size_t>(np) * static_cast<std::size_t>(np);
}

// Row scales of the implicit pivoting: 1 / the largest magnitude of each row; false for an
// all-zero row.
static bool row_scales(std::span<const double> a, int np, int n,
                       std::array<double, MAX_ORDER>& scale) {
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a[at(i, j, np)]));
        if (big == 0.0) return false;
        scale[static_cast<std::size_t>(i - 1)] = 1.0 / big;
    }
    return true;
}

// Column j of Crout's method: the upper part, then the lower part with the choice of the pivot
// row by its scaled magnitude (ties go to the later row). Returns the pivot row.
static int crout_column(std::span<double> a, int np, int n, int j,
                        const std::array<double, MAX_ORDER>& scale) {
    // Rows go downwards because each element uses the finished ones above it in the same column.
    for (int i = 1; i < j; ++i) {
        double s = a[at(i, j, np)];
        for (int k = 1; k < i; ++k) s -= a[at(i, k, np)] * a[at(k, j, np)];
        a[at(i, j, np)] = s;
    }
    double big = 0.0;
    // Starting at j keeps the result a valid row even if NaN makes every comparison below fail.
    int imax = j;
    for (int i = j; i <= n; ++i) {
        double s = a[at(i, j, np)];
        for (int k = 1; k < j; ++k) s -= a[at(i, k, np)] * a[at(k, j, np)];
        a[at(i, j, np)] = s;
        // Scaling makes the choice independent of row size: for rows (1, 1000) and (1, 1) the
        // first column gives 0.001 and 1, so row 2 is the pivot.
        const double figure = scale[static_cast<std::size_t>(i - 1)] * std::fabs(s);
        if (figure >= big) {
            big = figure;
            imax = i;
        }
    }
    return imax;
}

// Replaces a by its two triangular factors, the lower one with an implied unit diagonal. d ends as
// 1 or -1 for an even or odd number of row exchanges. Status 1 means a bad size or an all-zero
// row; other singular matrices return 0, so callers must judge them by the determinant.
int LUDCMP(std::span<double> a, int np, std::span<int> piv, int n, double& d) {
    if (!order_fits(a.size(), np, n) || piv.size() < static_cast<std::size_t>(n)) return 1;
    d = 1.0;
    std::array<double, MAX_ORDER> scale{};
    if (!row_scales(a, np, n, scale)) {
        core::WRITE_OUT("  Singular matrix.");
        return 1;
    }
    for (int j = 1; j <= n; ++j) {
        const int imax = crout_column(a, np, n, j, scale);
        if (imax != j) {
            for (int k = 1; k <= n; ++k) std::swap(a[at(imax, k, np)], a[at(j, k, np)]);
            d = -d;
            // Row imax now holds the former row j and needs its scale; the scale of the pivot row
            // is not used again.
            scale[static_cast<std::size_t>(imax - 1)] = scale[static_cast<std::size_t>(j - 1)];
        }
        // Records the exchange made at step j, not a finished permutation, so LUBKSB must replay
        // the list in the same order.
        piv[static_cast<std::size_t>(j - 1)] = imax;
        if (j < n) {
            // A zero pivot becomes 1.0E-20 and the decomposition goes on.
            if (a[at(j, j, np)] == 0.0) a[at(j, j, np)] = 1.0E-20;
            const double reciprocal = 1.0 / a[at(j, j, np)];
            for (int i = j + 1; i <= n; ++i) a[at(i, j, np)] *= reciprocal;
        }
    }
    // The last column has no elements below to divide, so its zero pivot is replaced here, before
    // LUBKSB divides by it.
    if (a[at(n, n, np)] == 0.0) a[at(n, n, np)] = 1.0E-20;
    return 0;
}

// Solves for one right-hand side, overwriting b with the solution; a and piv must come from
// LUDCMP. The forward pass replays the row exchanges as it goes and needs no division because the
// lower diagonal is 1. The backward pass then divides by the pivots.
void LUBKSB(std::span<const double> a, int np, std::span<const int> piv, int n,
            std::span<double> b) {
    int ii = 0;  // first non-zero element of b: the leading zeros are skipped
    for (int i = 1; i <= n; ++i) {
        const auto l = static_cast<std::size_t>(piv[static_cast<std::size_t>(i - 1)] - 1);
        double s = b[l];
        b[l] = b[static_cast<std::size_t>(i - 1)];
        if (ii != 0) {
            for (int j = ii; j < i; ++j) s -= a[at(i, j, np)] * b[static_cast<std::size_t>(j - 1)];
        } else if (s != 0.0) {
            ii = i;
        }
        b[static_cast<std::size_t>(i - 1)] = s;
    }
    for (int i = n; i >= 1; --i) {
        double s = b[static_cast<std::size_t>(i - 1)];
        for (int j = i + 1; j <= n; ++j) s -= a[at(i, j, np)] * b[static_cast<std::size_t>(j - 1)];
        b[static_cast<std::size_t>(i - 1)] = s / a[at(i, i, np)];
    }
}

// Destroys a, so callers that need the matrix pass a copy. A bad size returns 1 with det and y
// untouched; an all-zero row returns 1 with det 0 and y left as the unit matrix.
int MINV8(std::span<double> a, std::span<double> y, int np, int n, double& det) {
    if (!order_fits(a.size(), np, n) || y.size() < a.size()) return 1;
    for (int j = 1; j <= np; ++j) {
        for (int i = 1; i <= np; ++i) y[at(i, j, np)] = i == j ? 1.0 : 0.0;
    }
    std::array<int, MAX_ORDER> piv;
    if (LUDCMP(a, np, piv, n, det) != 0) {
        det = 0.0;
        return 1;
    }
    // det enters as the exchange sign from LUDCMP. For rows (0, 1) and (1, 0) one exchange gives
    // -1 and both pivots are 1, so det is -1.
    for (int j = 1; j <= n; ++j) det *= a[at(j, j, np)];
    // Column storage makes each column of y contiguous, so the unit vector in it is solved in
    // place.
    for (int j = 1; j <= n; ++j)
        LUBKSB(a, np, piv, n, y.subspan(at(1, j, np), static_cast<std::size_t>(n)));
    return 0;
}

// Leaves a intact and writes only the leading n x n block of ainv. After an all-zero row that
// block receives the unit matrix, so the status or det must be checked before ainv is used.
int MINV(std::span<const float> a, std::span<float> ainv, int ndim, int n, float& det) {
    if (!order_fits(a.size(), ndim, n) || ainv.size() < a.size()) return 1;
    // The leading block is inverted as a compact n x n array of 8-byte reals (both arrays are
    // filled before they are read: no need to clear them).
    std::array<double, MAX_ORDER * MAX_ORDER> work;
    std::array<double, MAX_ORDER * MAX_ORDER> inverse;
    const std::size_t size = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) work[at(i, j, n)] = a[at(i, j, ndim)];
    }
    double det8 = 0.0;
    const int status =
        MINV8(std::span(work).first(size), std::span(inverse).first(size), n, n, det8);
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i)
            ainv[at(i, j, ndim)] = static_cast<float>(inverse[at(i, j, n)]);
    }
    det = static_cast<float>(det8);
    return status;
}

// The input is copied before any output is written, so a and ainv may be the same matrix.
int MINV(const Mat3& a, Mat3& ainv, float& det) {
    return MINV(a.e, ainv.e, 3, 3, det);
}

}  // namespace crystal
