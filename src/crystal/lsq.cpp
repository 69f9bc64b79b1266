#include "crystal/lsq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "core/output.h"
#include "core/reflection_list.h"
#include "core/shell_hooks.h"
#include "core/wavel.h"
#include "crystal/cell_report.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/matrix.h"
#include "runtime/format.h"

namespace crystal {

namespace {

using runtime::F;
using runtime::I;
using runtime::X;

// A 3x3 matrix in double precision, stored by columns like Mat3: element (i, j) is e[(j-1)*3+i-1].
struct Mat3d {
    std::array<double, 9> e{};
    double& operator()(int i, int j) { return e[static_cast<std::size_t>((j - 1) * 3 + i - 1)]; }
    double operator()(int i, int j) const {
        return e[static_cast<std::size_t>((j - 1) * 3 + i - 1)];
    }
};

// One used reflection of the fit.
struct Observation {
    int list_number = 0;
    Setting angles{};           // listed setting, degrees
    std::array<double, 3> h{};  // indices taken to the nearest integer, halves away from zero
    std::array<double, 3> x{};  // observed scattering vector, 1/Angstrom
};

// Working storage, rebuilt by every LSQ.
struct Work {
    int n = 0;  // used reflections
    std::array<Observation, core::MAX_REFLECTIONS> obs{};
    Mat3d m;                    // normal matrix: sum of h h-transposed
    Mat3d minv;                 // its inverse
    Mat3d r;                    // right-hand side: sum of x h-transposed
    std::array<double, 3> s{};  // sums of squared residuals, one per vector component
    Mat3d sigma;                // standard deviations of the UB elements
};

Work WORK;

// Cell a, b, c, alpha, beta, gamma (degrees) and volume.
using Cell = std::array<double, 7>;

// 57.2958 degrees per radian, as the cell derivation of the orientation matrix uses.
constexpr double DEGREES = 57.2958;
constexpr double TWO_DEGREES = 114.5916;  // 2theta from the arcsine of sin(theta)
// A value that no field holds: written as asterisks.
constexpr float TOO_WIDE = std::numeric_limits<float>::max();

void say(bool show, std::string_view text) {
    if (show) core::WRITE_OUT(text);
}

void say_blank(bool show, int n) {
    if (show) core::WRITE_OUT_CR(n);
}

// The used entries in list order, those that carry nothing to fit left out.
void collect(bool show) {
    const core::ReflectionList& list = core::REFLECTION_LIST;
    WORK.n = 0;
    for (int i = 1; i <= list.NREF; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        if (list.USE[k] == 0) continue;
        Observation& o = WORK.obs[static_cast<std::size_t>(WORK.n)];
        o.list_number = i;
        o.angles = list.ANG[k];
        Hkl h;
        for (int c = 1; c <= 3; ++c) {
            h(c) = std::round(list.HKL[k](c));
            o.h[c - 1] = h(c);
        }
        const Vec3 x = CALCH(o.angles);
        for (int c = 1; c <= 3; ++c) o.x[c - 1] = x(c);
        if (!left_out_of_fit(i, h, x, show)) ++WORK.n;
    }
}

// The normal equations of x = UB h, row by row.
void normal_equations() {
    WORK.m = {};
    WORK.r = {};
    for (int n = 0; n < WORK.n; ++n) {
        const Observation& o = WORK.obs[static_cast<std::size_t>(n)];
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 3; ++i) {
                WORK.m(i, j) += o.h[i - 1] * o.h[j - 1];
                WORK.r(i, j) += o.x[i - 1] * o.h[j - 1];
            }
        }
    }
}

Mat3d widened(const Mat3& a) {
    Mat3d d;
    for (std::size_t k = 0; k < 9; ++k) d.e[k] = a.e[k];
    return d;
}

std::array<double, 3> product(const Mat3d& a, const std::array<double, 3>& v) {
    std::array<double, 3> p{};
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j)
            p[static_cast<std::size_t>(i - 1)] += a(i, j) * v[static_cast<std::size_t>(j - 1)];
    }
    return p;
}

// 2theta of a scattering vector in degrees; an unreachable one (sine of theta above 1) has
// none and is given a value too wide for any field, so that it prints as asterisks.
double two_theta(const std::array<double, 3>& x) {
    const double s = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) * core::WAVEL.WAVE / 2.0;
    if (s > 1.0) return TOO_WIDE;
    return std::asin(s) * TWO_DEGREES;
}

// The residual of every used reflection under the new UB, summed into S.
void residual_table(bool show) {
    say_blank(show, 2);
    say(show, "   N  H  K  L    TTHO    TTHC         Vector Deltas");
    say_blank(show, 1);
    const Mat3d ub = widened(CRYSTAL_BLOCK.UB);
    WORK.s = {};
    for (int n = 0; n < WORK.n; ++n) {
        const Observation& o = WORK.obs[static_cast<std::size_t>(n)];
        const std::array<double, 3> xc = product(ub, o.h);
        std::string line = X(1) + I(o.list_number, 3);
        for (double h : o.h) line += I(static_cast<long long>(std::clamp(h, -1.0e9, 1.0e9)), 3);
        line += F(o.angles(1), 8, 2) + F(two_theta(xc), 8, 2) + "  ";
        for (std::size_t k = 0; k < 3; ++k) {
            const double d = o.x[k] - xc[k];
            WORK.s[k] += d * d;
            line += F(d, 9, 5);
        }
        say(show, line);
    }
}

// The cell of a matrix, from the reciprocal metric G* = UB-transposed UB. False when the matrix
// gives no cell. Arccosines are taken of arguments clamped to [-1, 1]: rounding may carry a
// cosine of an angle near 0 or 180 degrees just outside.
bool cell_of(const Mat3d& ub, Cell& cell) {
    Mat3d gstar;
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 3; ++i) {
            for (int k = 1; k <= 3; ++k) gstar(i, j) += ub(k, i) * ub(k, j);
        }
    }
    Mat3d g;
    double det = 0.0;
    (void)MINV8(gstar.e, g.e, 3, 3, det);
    if (!(det > 0.0) || !(g(1, 1) > 0.0) || !(g(2, 2) > 0.0) || !(g(3, 3) > 0.0)) return false;
    const double a = std::sqrt(g(1, 1));
    const double b = std::sqrt(g(2, 2));
    const double c = std::sqrt(g(3, 3));
    const auto angle = [](double cosine) { return clamped_acos(cosine) * DEGREES; };
    cell = {a,
            b,
            c,
            angle(g(2, 3) / (b * c)),
            angle(g(1, 3) / (a * c)),
            angle(g(1, 2) / (a * b)),
            1.0 / std::sqrt(det)};
    return std::all_of(cell.begin(), cell.end(), [](double v) { return std::isfinite(v); });
}

// Whether the records can hold the cell of a matrix: its edges, volume and their squares (the
// metric of the B matrix) finite as 4-byte reals. A listed index far beyond any reflection
// (1e30 typed with IND) can fit a matrix whose cell is that large.
bool cell_fits_records(const Cell& cell) {
    for (const std::size_t k : {0U, 1U, 2U, 6U}) {
        if (!std::isfinite(static_cast<float>(cell[k] * cell[k]))) return false;
    }
    return true;
}

// UB = R times the inverse of M. False when M is singular (the indices do not
// span three dimensions) or the solution cannot serve as an orientation matrix (the observed
// vectors do not span three dimensions, or its cell is beyond the records); UB is then left as
// it was.
bool solve() {
    Mat3d lu = WORK.m;
    double det = 0.0;
    (void)MINV8(lu.e, WORK.minv.e, 3, 3, det);
    if (std::fabs(det) <= 0.0001) return false;
    Mat3 ub;
    for (int j = 1; j <= 3; ++j) {
        for (int i = 1; i <= 3; ++i) {
            double sum = 0.0;
            for (int k = 1; k <= 3; ++k) sum += WORK.r(i, k) * WORK.minv(k, j);
            ub(i, j) = static_cast<float>(sum);
        }
    }
    Cell cell;
    if (!orientation_is_valid(ub) || !cell_of(widened(ub), cell) || !cell_fits_records(cell)) {
        return false;
    }
    CRYSTAL_BLOCK.UB = ub;
    return true;
}

// Each UB element raised by its standard deviation in turn; the squared changes of the
// cell add up to the cell's variances. When a raised matrix gives no cell the deviations have
// no bound and are made too wide for any field (printed as asterisks).
void cell_deviations(bool show) {
    const double dof = WORK.n - 3;
    const Mat3d ub = widened(CRYSTAL_BLOCK.UB);
    Cell cell0;
    if (!cell_of(ub, cell0)) return;
    Cell acc{};
    bool bounded = true;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            const double s = WORK.s[static_cast<std::size_t>(j - 1)];
            WORK.sigma(j, i) = std::sqrt(s * WORK.minv(i, i) / dof);
            Mat3d raised = ub;
            raised(j, i) += WORK.sigma(j, i);
            Cell cell{};
            if (!cell_of(raised, cell)) bounded = false;
            for (std::size_t k = 0; k < 7; ++k) {
                acc[k] += (cell[k] - cell0[k]) * (cell[k] - cell0[k]);
            }
        }
    }
    for (std::size_t k = 0; k < 7; ++k) {
        CRYSTAL_BLOCK.CELLESD[k] = bounded ? static_cast<float>(std::sqrt(acc[k])) : TOO_WIDE;
    }
    if (show) crystal::DISPLAY_CELL_ESD();
}

}  // namespace

bool left_out_of_fit(int list_number, const Hkl& h, const Vec3& x, bool show) {
    if (h(1) == 0.0F && h(2) == 0.0F && h(3) == 0.0F) {
        say(show, " List entry" + I(list_number, 3) + " left out: its indices round to 0 0 0");
        return true;
    }
    if (x(1) == 0.0F && x(2) == 0.0F && x(3) == 0.0F) {
        say(show, " List entry" + I(list_number, 3) + " left out: its 2theta is 0");
        return true;
    }
    return false;
}

void LSQ(int flag) {
    const bool show = flag == LSQ_SHOW;
    collect(show);
    if (WORK.n < 3) {
        say(show, " Only " + I(WORK.n, 3) + " Reflection(s) with USE Flag Set," +
                      " 3 are Needed for LSQ");
        return;
    }
    normal_equations();
    if (!solve()) {
        say(show, "Singular Matrix: LSQ terminated");
        return;
    }
    if (WORK.n >= 4) residual_table(show);
    say_blank(show, 1);
    say(show, "     " + I(WORK.n, 3) + " Reflections used ");
    if (show) crystal::DISPLAY_UB();
    const int cell_status = OMTOB(show ? OMTOB_SHOW : OMTOB_SILENT);
    if (WORK.n >= 4 && cell_status == 0) cell_deviations(show);
}

// The MAT file is written once, after the refinement, whatever it did: its content is that of
// the new matrix (the standard deviations are not saved).
void lsq_command() {
    LSQ(LSQ_SHOW);
    core::save_matfile();
}

}  // namespace crystal
