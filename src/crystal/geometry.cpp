#include "crystal/geometry.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "core/device_block.h"
#include "core/instrument.h"
#include "core/matfile_layout.h"
#include "core/output.h"
#include "core/shell_hooks.h"
#include "core/softlimits.h"
#include "core/wavel.h"
#include "crystal/cell_report.h"
#include "crystal/crystal_block.h"
#include "crystal/matrix.h"
#include "runtime/format.h"

namespace crystal {

// Degrees per radian of the angle routines and the cell derivations (a 4-byte real).
static constexpr float DEG = 57.2958F;
// Degrees per radian of the psi rotation.
static constexpr float DEG_PSI = 57.29578F;

// Sines and cosines of omega, chi and phi, the sines carrying the circles' senses.
struct CircleTrig {
    float so, sc, sp, co, cc, cp;
};

static CircleTrig circle_trig(const Setting& a, float f) {
    const float w = a(2) / f, c = a(3) / f, p = a(4) / f;
    return {core::sense(2) * std::sin(w),
            core::sense(3) * std::sin(c),
            core::sense(4) * std::sin(p),
            std::cos(w),
            std::cos(c),
            std::cos(p)};
}

Vec3 CALCH(Setting& angles) {
    for (float& x : angles.e) {
        if (std::fabs(x) < 1.0E-6F) x = 0.0F;
    }
    const CircleTrig t = circle_trig(angles, DEG);
    const float st = std::sin(angles(1) * 0.5F / DEG);
    const float q = (st + st) / core::WAVEL.WAVE;
    Vec3 x;
    x(1) = (t.co * t.cc * t.cp - t.so * t.sp) * q;
    x(2) = (t.so * t.cp + t.co * t.cc * t.sp) * q;
    x(3) = t.co * t.sc * q;
    return x;
}

int CALCA(const Vec3& x, Setting& angles) {
    const float d = std::sqrt(x(2) * x(2) + x(1) * x(1) + x(3) * x(3));
    const float s = d * core::WAVEL.WAVE * 0.5F;  // sine of theta
    // The negated test also refuses a vector that is not a finite number.
    if (!(d > 1.0E-6F && s <= 1.0F)) {
        angles = Setting{};
        return core::LIMITS_REFUSED;
    }
    angles(1) = std::asin(s) * (DEG + DEG);
    if (core::DEVICE_BLOCK.GEOMODE == 0) {
        angles(2) = 0.0F;
        angles(3) = std::atan2(x(3), std::sqrt(x(1) * x(1) + x(2) * x(2))) * DEG * core::sense(3);
        angles(4) = std::atan2(x(2), x(1)) * DEG * core::sense(4);
    } else {
        angles(2) = std::asin(x(2) / d) * DEG * core::sense(2);
        angles(3) = std::atan2(x(3), x(1)) * DEG * core::sense(3);
        angles(4) = 0.0F;
    }
    const int status = core::SOFTLIMITS(angles);
    if (status != core::LIMITS_ALLOWED) angles = Setting{};
    return status;
}

float SGN(float value) {
    return value > 1.0E-4F ? 1.0F : -1.0F;
}

// The product summed from 0, as CALPHI and HCALC sum it: 0 + (p1 + p2 + p3) is bit for bit
// ((0 + p1) + p2) + p3, so the only difference from MULTMV is a zero element, which is +0 here.
static std::array<float, 3> summed_from_zero(const Mat3& m, const std::array<float, 3>& v) {
    std::array<float, 3> w = MULTMV(m, v);
    for (float& x : w) x = 0.0F + x;
    return w;
}

Vec3 CALPHI(const Hkl& h) {
    return Vec3{summed_from_zero(CRYSTAL_BLOCK.UB, h.e)};
}

bool orientation_is_valid(const Mat3& ub) {
    std::array<double, 9> u{};
    for (std::size_t k = 0; k < 9; ++k) {
        if (!std::isfinite(ub.e[k])) return false;
        u[k] = ub.e[k];
    }
    // Columns a, b, c of the column-stored matrix: det = a . (b x c).
    const double det = u[0] * (u[4] * u[8] - u[5] * u[7]) - u[1] * (u[3] * u[8] - u[5] * u[6]) +
                       u[2] * (u[3] * u[7] - u[4] * u[6]);
    double box = 1.0;
    for (std::size_t j = 0; j < 3; ++j) {
        box *= std::sqrt(u[3 * j] * u[3 * j] + u[3 * j + 1] * u[3 * j + 1] +
                         u[3 * j + 2] * u[3 * j + 2]);
    }
    return std::fabs(det) > 1.0E-4 * box;
}

int HCALC(Setting& angles, Hkl& h) {
    const Vec3 x = CALCH(angles);
    Mat3 inverse;
    float det = 0.0F;
    if (!orientation_is_valid(CRYSTAL_BLOCK.UB) || MINV(CRYSTAL_BLOCK.UB, inverse, det) != 0) {
        h = Hkl{};
        return 1;
    }
    h = Hkl{summed_from_zero(inverse, x.e)};
    return 0;
}

// The decimal a stored real stands for: the shortest decimal that reads back as the same
// 4-byte real (0.1 for the real typed as 0.1, not 0.100000001490116). The cell is derived from
// these in double precision, so the start-up matrix 0.1 I gives a volume of exactly 1000.
static double decimal_value(float x) {
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), x);
    double value = x;
    std::from_chars(text.data(), written.ptr, value);
    return value;
}

// Element (i, j), 1-based, of a column-stored 3x3 array.
static std::size_t at3(int i, int j) {
    return static_cast<std::size_t>((j - 1) * 3 + (i - 1));
}

// The reciprocal metric G* = UB' UB in double precision.
static std::array<double, 9> reciprocal_metric(const Mat3& ub) {
    std::array<double, 9> u{};
    for (std::size_t k = 0; k < 9; ++k) u[k] = decimal_value(ub.e[k]);
    std::array<double, 9> g{};
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 3; ++i) {
            double s = 0.0;
            for (int k = 1; k <= 3; ++k) s = s + u[at3(k, i)] * u[at3(k, j)];
            g[at3(i, j)] = s;
        }
    }
    return g;
}

// The cell (a, b, c, alpha, beta, gamma, volume) of a matrix, in double precision rounded to
// the records' reals: status 1 when the matrix gives none, or one whose values are no finite
// 4-byte reals (a matrix of 1.0E-30 times the identity: a volume of 1.0E90).
static int cell_of_matrix(const Mat3& ub, std::array<float, 7>& cell) {
    std::array<double, 9> lu = reciprocal_metric(ub);
    std::array<double, 9> g{};  // the direct metric
    double det = 0.0;
    const int status = MINV8(lu, g, 3, 3, det);
    if (status != 0 || !(det > 0.0) || !orientation_is_valid(ub)) return 1;
    const double f = DEG;
    const double a = std::sqrt(g[at3(1, 1)]);
    const double b = std::sqrt(g[at3(2, 2)]);
    const double c = std::sqrt(g[at3(3, 3)]);
    const std::array<double, 7> exact = {a,
                                         b,
                                         c,
                                         std::acos(g[at3(2, 3)] / (b * c)) * f,
                                         std::acos(g[at3(1, 3)] / (a * c)) * f,
                                         std::acos(g[at3(1, 2)] / (a * b)) * f,
                                         1.0 / std::sqrt(det)};
    for (std::size_t k = 0; k < 7; ++k) {
        cell[k] = static_cast<float>(exact[k]);
        if (!std::isfinite(cell[k])) return 1;
    }
    return 0;
}

int OMTOB(int flag) {
    CrystalBlock& cb = CRYSTAL_BLOCK;
    std::array<float, 7> cell{};
    if (cell_of_matrix(cb.UB, cell) != 0) {
        core::WRITE_OUT(INVALID_UB_TEXT);
        return 1;
    }
    cb.CELL = cell;
    if (flag == OMTOB_SHOW) crystal::DISPLAY_CELL();
    // The cell of a valid matrix is possible; CALCB writes its own message otherwise.
    return CALCB(cb.CELL, cb.BMAT);
}

// The B matrix of a cell (the first six values): false when the cell is impossible; det is
// the determinant of its metric.
// Not busing_levy_b: the third column below a* cos beta* is formed here from the reciprocal
// cosines alone (c* t and c* sqrt(1 - cos^2 beta* - t^2)), which in 4-byte reals differs in the
// last digits from -c* sin beta* cos alpha and 1/c, and stored matrices and cells keep these.
static bool b_matrix(std::span<const float> cell, Mat3& b, float& det) {
    // Direct metric tensor; the angle between edges 1 and 2 is gamma, 1 and 3 beta, 2 and 3 alpha.
    Mat3 g;
    for (int i = 1; i <= 3; ++i)
        g(i, i) = cell[static_cast<std::size_t>(i - 1)] * cell[static_cast<std::size_t>(i - 1)];
    g(1, 2) = g(2, 1) = cell[0] * cell[1] * std::cos(cell[5] / DEG);
    g(1, 3) = g(3, 1) = cell[0] * cell[2] * std::cos(cell[4] / DEG);
    g(2, 3) = g(3, 2) = cell[1] * cell[2] * std::cos(cell[3] / DEG);
    det = 0.0F;
    const int status = MINV(g, g, det);  // now the reciprocal metric
    Mat3 result;
    if (status == 0 && det > 0.0F) {
        const float as = std::sqrt(g(1, 1)), bs = std::sqrt(g(2, 2)), cs = std::sqrt(g(3, 3));
        const float cos_alpha = g(2, 3) / (bs * cs);
        const float cos_beta = g(1, 3) / (as * cs);
        const float cos_gamma = g(1, 2) / (as * bs);
        const float sin_gamma = std::sqrt(1.0F - cos_gamma * cos_gamma);
        const float t = (cos_alpha - cos_beta * cos_gamma) / sin_gamma;
        result(1, 1) = as;
        result(1, 2) = bs * cos_gamma;
        result(1, 3) = cs * cos_beta;
        result(2, 2) = bs * sin_gamma;
        result(2, 3) = cs * t;
        result(3, 3) = cs * std::sqrt(1.0F - cos_beta * cos_beta - t * t);
    }
    // A cell so flat that rounding leaves no positive height, or whose axes lie in one plane but
    // for rounding (its B no orientation matrix), is as impossible as det G <= 0.
    if (!(status == 0 && det > 0.0F && orientation_is_valid(result))) return false;
    b = result;
    return true;
}

int CALCB(std::span<const float> cell, Mat3& b) {
    float det = 0.0F;
    if (!b_matrix(cell, b, det)) {
        // A determinant that is no finite number is too wide for its field.
        core::WRITE_OUT(" Error in Cell: Determinant of G = " +
                        runtime::F(runtime::finite_or_wide(det), 12, 3));
        return 1;
    }
    return 0;
}

// The cell of a valid matrix, when it is finite 4-byte reals with a B matrix.
static bool cell_in_reals(const Mat3& ub, std::array<float, 7>& cell) {
    Mat3 b;
    float det = 0.0F;
    return cell_of_matrix(ub, cell) == 0 && b_matrix(cell, b, det);
}

bool orientation_beyond_reals(const Mat3& ub) {
    if (!std::all_of(ub.e.begin(), ub.e.end(), [](float x) { return std::isfinite(x); })) {
        return true;
    }
    std::array<float, 7> cell{};
    // A matrix without a cell (singular) has none to look at.
    return orientation_is_valid(ub) && !cell_in_reals(ub, cell);
}

bool orientation_beyond_records(const Mat3& ub) {
    if (orientation_beyond_reals(ub)) return true;
    if (!orientation_is_valid(ub)) return !core::matfile_holds(ub, {});
    std::array<float, 7> cell{};
    static_cast<void>(cell_in_reals(ub, cell));  // a cell in reals, as just found
    return !core::matfile_holds(ub, cell);
}

Mat3 PSIMAT(const Setting& angles) {
    const CircleTrig t = circle_trig(angles, DEG_PSI);
    Mat3 r;
    r(1, 1) = t.co * t.cc * t.cp - t.so * t.sp;
    r(1, 2) = t.co * t.cc * t.sp + t.so * t.cp;
    r(1, 3) = t.co * t.sc;
    r(2, 1) = -t.so * t.cc * t.cp - t.co * t.sp;
    r(2, 2) = -t.so * t.cc * t.sp + t.co * t.cp;
    r(2, 3) = -t.so * t.sc;
    r(3, 1) = -t.sc * t.cp;
    r(3, 2) = -t.sc * t.sp;
    r(3, 3) = t.cc;
    return r;
}

// Chi at 0 or 180 degrees: omega and phi turn about one axis, so omega := 0 and the whole turn
// goes into phi. The scattering vector's direction (R(1,1), R(1,2)) lies at phi with chi 0 and
// at phi + 180 with chi 180.
static void degenerate_setting(const Mat3& r, Setting& angles) {
    const float f = DEG_PSI;
    const float r33 = std::clamp(r(3, 3), -1.0F, 1.0F);
    angles(2) = 0.0F;
    angles(3) = std::acos(r33) * f * core::sense(3);
    const float direction =
        r33 > 0.0F ? std::atan2(r(1, 2), r(1, 1)) : std::atan2(-r(1, 2), -r(1, 1));
    angles(4) = direction * f * core::sense(4);
}

static void general_setting(const Mat3& r, Setting& angles) {
    const float f = DEG_PSI;
    const float s = std::sqrt(r(3, 1) * r(3, 1) + r(3, 2) * r(3, 2));
    angles(2) = std::atan2(-r(2, 3), r(1, 3)) * f * core::sense(2);
    angles(3) = std::atan2(s, r(3, 3)) * f * core::sense(3);
    angles(4) = std::atan2(-r(3, 2), -r(3, 1)) * f * core::sense(4);
}

int PSIANG(const Mat3& r0, float psi, Setting& angles) {
    const float c = std::cos(psi / DEG_PSI), s = std::sin(psi / DEG_PSI);
    Mat3 p;
    p(1, 1) = 1.0F;
    p(2, 2) = c;
    p(2, 3) = s;
    p(3, 2) = -s;
    p(3, 3) = c;
    const Mat3 r = LWMATMUL(p, r0);
    if (std::fabs(std::fabs(r(3, 3)) - 1.0F) <= 2.0E-6F) {
        degenerate_setting(r, angles);
    } else {
        general_setting(r, angles);
    }
    // The equivalent setting (omega + 180, -chi, phi + 180) keeps |omega| <= 90.
    if (std::fabs(angles(2)) > 90.0F) {
        angles(2) = angles(2) + 180.0F;
        angles(3) = -angles(3);
        angles(4) = angles(4) + 180.0F;
    }
    for (int i = 2; i <= 4; ++i) {
        if (angles(i) > 180.0F) angles(i) = angles(i) - 360.0F;
    }
    return core::SOFTLIMITS(angles);
}

}  // namespace crystal
