#include "crystal/constrained_refinement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/command_state.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "crystal/cell_report.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/lsq.h"
#include "crystal/matrix.h"
#include "runtime/format.h"

namespace crystal {

using runtime::F;
using runtime::I;
using runtime::X;

static constexpr float DEG = 57.2958F;
static constexpr int NORMAL_ROWS = 15;  // leading dimension of the bordered normal matrix
static constexpr int NORMAL_COLUMNS = 16;
static constexpr int NPARAM = 9;  // the elements of the correction matrix D, row by row
static constexpr float DERIVATIVE_STEP = 0.0005F;
// A value that no field holds: written as asterisks.
static constexpr float TOO_WIDE = std::numeric_limits<float>::max();

// Working storage of the refinement; rebuilt by every CLSQ.
struct ClsqBlock {
    Mat3 WORK_UB{};                     // working orientation matrix
    std::array<float, 9> WORK_CELL{};   // a, b, c, cos alpha, cos beta, cos gamma, alpha, beta,
                                        // gamma (Angstrom, degrees)
    std::array<float, 6> WORK_RCELL{};  // a*, b*, c*, cos alpha*, cos beta*, cos gamma*
    float WORK_VOL = 0.0F;              // direct cell volume, cubic Angstrom
    float WORK_RVOL = 0.0F;             // reciprocal cell volume
    std::array<float, NORMAL_ROWS * NORMAL_COLUMNS> WORK_NORMAL{};  // bordered normal matrix
    std::array<float, 12> WORK_RHS{};  // right-hand side; then the solution in 1 to 9
};
static ClsqBlock CLSQ_BLOCK;

static float& normal(int i, int j) {
    return CLSQ_BLOCK.WORK_NORMAL[static_cast<std::size_t>((j - 1) * NORMAL_ROWS + (i - 1))];
}

// The linear constraint types on D: each the sum of coefficient times parameter over its terms
// equal to 0. Coefficient 15 is 0 and fills the third place of a two-term type.
static constexpr std::array<int, 10> CONSTRAINT_TERMS{2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
static constexpr std::array<std::array<int, 3>, 10> TERM_COEFFICIENT{{{1, 2, 15},
                                                                      {3, 4, 15},
                                                                      {5, 6, 15},
                                                                      {7, 8, 15},
                                                                      {7, 8, 15},
                                                                      {7, 7, 8},
                                                                      {4, 3, 9},
                                                                      {10, 6, 11},
                                                                      {5, 6, 12},
                                                                      {13, 2, 14}}};
static constexpr std::array<std::array<int, 3>, 10> TERM_PARAMETER{{{2, 4, 0},
                                                                    {3, 7, 0},
                                                                    {6, 8, 0},
                                                                    {1, 5, 0},
                                                                    {1, 9, 0},
                                                                    {1, 4, 5},
                                                                    {7, 3, 6},
                                                                    {7, 8, 6},
                                                                    {6, 8, 2},
                                                                    {6, 4, 2}}};
// The constraint types of each crystal system, in row order.
static constexpr std::array<int, 6> SYSTEM_CONSTRAINT_COUNT{2, 2, 3, 4, 4, 5};
static constexpr std::array<std::array<int, 5>, 6> SYSTEM_CONSTRAINT_TYPES{{{9, 10, 0, 0, 0},
                                                                            {7, 8, 0, 0, 0},
                                                                            {1, 2, 3, 0, 0},
                                                                            {4, 1, 2, 3, 0},
                                                                            {6, 1, 7, 8, 0},
                                                                            {4, 5, 1, 2, 3}}};

static float sine_of(float c) {
    return std::sqrt(std::max(0.0F, 1.0F - c * c));
}

// Direct and reciprocal cell in cosine form (lengths, then the three cosines): for a cell, its
// volume, the other cell and the other cell's volume. The same relations go both ways.
static void RECIP(const std::array<float, 6>& cell, float& vol, std::array<float, 6>& other,
                  float& other_vol) {
    const float ca = cell[3];
    const float cb = cell[4];
    const float cg = cell[5];
    const float q = 1.0F - ca * ca - cb * cb - cg * cg + 2.0F * ca * cb * cg;
    vol = cell[0] * cell[1] * cell[2] * std::sqrt(std::max(q, 0.0F));
    other_vol = 1.0F / vol;
    const float sa = sine_of(ca);
    const float sb = sine_of(cb);
    const float sg = sine_of(cg);
    other[0] = cell[1] * cell[2] * sa / vol;
    other[1] = cell[2] * cell[0] * sb / vol;
    other[2] = cell[0] * cell[1] * sg / vol;
    other[3] = (cb * cg - ca) / (sb * sg);
    other[4] = (cg * ca - cb) / (sg * sa);
    other[5] = (ca * cb - cg) / (sa * sb);
}

// The reciprocal cell as RECIP takes it: lengths and cosines.
static std::array<float, 6> direct_in_cosine_form() {
    std::array<float, 6> c{};
    std::copy_n(CLSQ_BLOCK.WORK_CELL.begin(), 6, c.begin());
    return c;
}

// Direct cell of a reciprocal cell in WORK_RCELL: WORK_CELL 1 to 6 and both volumes.
static void direct_from_reciprocal() {
    ClsqBlock& w = CLSQ_BLOCK;
    std::array<float, 6> direct{};
    RECIP(w.WORK_RCELL, w.WORK_RVOL, direct, w.WORK_VOL);
    std::copy(direct.begin(), direct.end(), w.WORK_CELL.begin());
}

// The reciprocal and the direct cell of WORK_UB.
static void PARAMS() {
    ClsqBlock& w = CLSQ_BLOCK;
    const Mat3 gs = LWMATMUL(transposed(w.WORK_UB), w.WORK_UB);
    const float as = std::sqrt(gs(1, 1));
    const float bs = std::sqrt(gs(2, 2));
    const float cs = std::sqrt(gs(3, 3));
    w.WORK_RCELL = {as, bs, cs, gs(2, 3) / (bs * cs), gs(1, 3) / (cs * as), gs(1, 2) / (as * bs)};
    direct_from_reciprocal();
    for (int k = 3; k < 6; ++k) {
        const float c = std::clamp(w.WORK_CELL[static_cast<std::size_t>(k)], -1.0F, 1.0F);
        w.WORK_CELL[static_cast<std::size_t>(k + 3)] = std::atan2(sine_of(c), c) * DEG;
    }
}

// Whether the working values hold a cell that the records can hold: all finite, with a volume
// above 0, and the squares of the edges and of the volume (the metric of the B matrix) finite
// too. A matrix that is nearly flat, or fitted to an index far beyond any reflection (typed as
// 1e19), leaves none in 4-byte reals even when it passes as an orientation matrix.
static bool working_cell_exists() {
    const ClsqBlock& w = CLSQ_BLOCK;
    const auto finite = [](float x) { return std::isfinite(x); };
    const auto square_finite = [](float x) { return std::isfinite(x * x); };
    return w.WORK_VOL > 0.0F && square_finite(w.WORK_VOL) && std::isfinite(w.WORK_RVOL) &&
           std::all_of(w.WORK_CELL.begin(), w.WORK_CELL.begin() + 3, square_finite) &&
           std::all_of(w.WORK_CELL.begin(), w.WORK_CELL.end(), finite) &&
           std::all_of(w.WORK_RCELL.begin(), w.WORK_RCELL.end(), finite);
}

// Busing-Levy B matrix from the reciprocal cell and the direct c and cos alpha.
static Mat3 BCALC(const std::array<float, 6>& cell, const std::array<float, 6>& rcell) {
    const ReciprocalAxes r{rcell[0],          rcell[1], rcell[2],         rcell[5],
                           sine_of(rcell[5]), rcell[4], sine_of(rcell[4])};
    return busing_levy_b(r, cell[3], cell[2]);
}

// Forces the reciprocal cell onto the crystal system.
static void symmetrise(int system) {
    std::array<float, 6>& r = CLSQ_BLOCK.WORK_RCELL;
    r[3] = 0.0F;
    if (system == TETRAGONAL || system == HEXAGONAL) {
        r[0] = r[1] = std::sqrt(r[0] * r[1]);
    } else if (system == CUBIC) {
        r[0] = r[1] = r[2] = std::pow(r[0] * r[1] * r[2], 0.33333334F);
    }
    if (system != MONOCLINIC_B) r[4] = 0.0F;
    if (system != MONOCLINIC_C) r[5] = system == HEXAGONAL ? 0.5F : 0.0F;
}

int MXLNEQ(std::span<float> a, int n, int lda, int nrhs, float eps, float& det) {
    auto at = [&](int i, int j) -> float& {
        return a[static_cast<std::size_t>((j - 1) * lda + (i - 1))];
    };
    std::array<std::pair<int, int>, NORMAL_ROWS> pivot{};  // row and column of each step
    const int ncol = n + nrhs;
    det = 1.0F;
    for (int k = 1; k <= n; ++k) {
        float big = 0.0F;
        int pr = k;
        int pc = k;
        for (int j = k; j <= n; ++j) {
            for (int i = k; i <= n; ++i) {
                if (std::abs(at(i, j)) > big) {
                    big = std::abs(at(i, j));
                    pr = i;
                    pc = j;
                }
            }
        }
        if (big < eps) return k - 1;
        const float p = at(pr, pc);
        det *= p;
        pivot[static_cast<std::size_t>(k - 1)] = {pr, pc};
        if (pr != k) {
            for (int j = 1; j <= ncol; ++j) std::swap(at(pr, j), at(k, j));
            det = -det;
        }
        if (pc != k) {
            for (int i = 1; i <= n; ++i) std::swap(at(i, pc), at(i, k));
            det = -det;
        }
        for (int j = 1; j <= ncol; ++j) at(k, j) /= p;
        at(k, k) = 0.0F;
        for (int i = 1; i <= n; ++i) {
            if (i == k) continue;
            const float f = at(i, k);
            for (int j = 1; j <= ncol; ++j) at(i, j) -= f * at(k, j);
            at(i, k) = -f / p;
        }
        at(k, k) = 1.0F / p;
    }
    for (int k = n; k >= 1; --k) {
        const auto [pr, pc] = pivot[static_cast<std::size_t>(k - 1)];
        if (pr != k) {
            for (int i = 1; i <= n; ++i) std::swap(at(i, k), at(i, pr));
        }
        if (pc != k) {
            for (int j = 1; j <= ncol; ++j) std::swap(at(k, j), at(pc, j));
        }
    }
    return n;
}

// Constraint coefficients from the symmetrised reciprocal cell (1-based as the types use them).
static std::array<float, 16> constraint_coefficients() {
    const auto [as, bs, cs, ca, cb, cg] = CLSQ_BLOCK.WORK_RCELL;
    static_cast<void>(ca);  // alpha* is 90 degrees in every system
    return {0.0F,
            as / bs,
            bs / as,
            as / cs,
            cs / as,
            bs / cs,
            cs / bs,
            1.0F,
            -1.0F,
            bs * cg / cs,
            -(cs * cg / as),
            (1.0F - cg * cg) * bs / cs,
            as * cb / bs,
            -(bs * cb / cs),
            (1.0F - cb * cb) * as / bs,
            0.0F};
}

// Borders the normal matrix with the system's constraints and solves; the solution goes to
// WORK_RHS 1 to 9 and the inverse stays in WORK_NORMAL. Status 0 solved, 1 singular.
static int CONSTR(int system, int& nfree) {
    const std::array<float, 16> coef = constraint_coefficients();
    for (int i = 1; i <= NPARAM; ++i) {
        for (int j = NPARAM + 1; j <= NORMAL_COLUMNS; ++j) normal(i, j) = 0.0F;
    }
    for (int i = NPARAM + 1; i <= NORMAL_ROWS; ++i) {
        for (int j = 1; j <= NORMAL_COLUMNS; ++j) normal(i, j) = 0.0F;
    }
    const int n = SYSTEM_CONSTRAINT_COUNT[static_cast<std::size_t>(system - 1)];
    for (int i = 1; i <= n; ++i) {
        const auto t =
            static_cast<std::size_t>(SYSTEM_CONSTRAINT_TYPES[static_cast<std::size_t>(system - 1)]
                                                            [static_cast<std::size_t>(i - 1)] -
                                     1);
        for (int term = 0; term < CONSTRAINT_TERMS[t]; ++term) {
            const int par = TERM_PARAMETER[t][static_cast<std::size_t>(term)];
            const float c =
                coef[static_cast<std::size_t>(TERM_COEFFICIENT[t][static_cast<std::size_t>(term)])];
            normal(NPARAM + i, par) = c;
            normal(par, NPARAM + i) = c;
        }
    }
    const int order = NPARAM + n;
    for (int i = 1; i <= NPARAM; ++i)
        normal(i, order + 1) = CLSQ_BLOCK.WORK_RHS[static_cast<std::size_t>(i - 1)];
    nfree = NPARAM - n;
    float det = 0.0F;
    if (MXLNEQ(CLSQ_BLOCK.WORK_NORMAL, order, NORMAL_ROWS, 1, 1.0E-6F, det) != order) return 1;
    for (int i = 1; i <= NPARAM; ++i)
        CLSQ_BLOCK.WORK_RHS[static_cast<std::size_t>(i - 1)] = normal(i, order + 1);
    return 0;
}

// One used reflection of the fit.
struct Observation {
    int number = 0;  // list number
    Hkl h{};         // indices rounded to integers
    Vec3 x{};        // observed scattering vector
    Vec3 q{};        // x in the reciprocal basis of the start matrix
};

struct Fit {
    std::array<Observation, core::MAX_REFLECTIONS> obs{};
    int n = 0;
    Mat3 a{};  // sum of h h-transposed
    Mat3 r{};  // sum of h x-transposed
};

static Hkl rounded(const Hkl& h) {
    Hkl r;
    for (int i = 1; i <= 3; ++i) r(i) = std::round(h(i));
    return r;
}

// The used reflections with their observed vectors, and the sums of the free fit; those that
// carry nothing to fit are left out, as LSQ leaves them out.
static void collect(Fit& fit) {
    const core::ReflectionList& list = core::REFLECTION_LIST;
    for (int i = 1; i <= list.NREF; ++i) {
        if (list.USE[static_cast<std::size_t>(i - 1)] == 0) continue;
        Observation& o = fit.obs[static_cast<std::size_t>(fit.n)];
        o.number = i;
        o.h = rounded(list.HKL[static_cast<std::size_t>(i - 1)]);
        Setting angles = list.ANG[static_cast<std::size_t>(i - 1)];
        o.x = CALCH(angles);
        if (left_out_of_fit(i, o.h, o.x, true)) continue;
        ++fit.n;
        for (int k = 1; k <= 3; ++k) {
            for (int j = 1; j <= 3; ++j) {
                fit.a(k, j) += o.h(k) * o.h(j);
                fit.r(k, j) += o.h(k) * o.x(j);
            }
        }
    }
}

static Mat3 d_matrix() {
    Mat3 d;
    for (int m = 1; m <= 3; ++m) {
        for (int k = 1; k <= 3; ++k)
            d(m, k) = CLSQ_BLOCK.WORK_RHS[static_cast<std::size_t>(3 * (m - 1) + k - 1)];
    }
    return d;
}

static float two_theta(const Vec3& x) {
    Setting angles;
    static_cast<void>(CALCA(x, angles));  // a refused setting reads 0
    return angles(1);
}

// The residual table; returns the sum of squared residuals in the start matrix's basis.
static float residual_table(const Fit& fit, const Mat3& d) {
    core::WRITE_OUT_CR(2);
    core::WRITE_OUT(X(18) + "OBS" + X(5) + "CAL" + X(13) + "Vector Deltas");
    core::WRITE_OUT("   N   h   k   l" + X(2) + "2TH" + X(5) + "2TH" + X(8) + "Del X" + X(5) +
                    "Del Y" + X(5) + "Del Z" + X(5) + "Length");
    core::WRITE_OUT_CR(1);
    float s = 0.0F;
    for (int n = 0; n < fit.n; ++n) {
        const Observation& o = fit.obs[static_cast<std::size_t>(n)];
        const Vec3 xc = product(CLSQ_BLOCK.WORK_UB, o.h);
        const Vec3 dh = product(d, o.h);
        std::string line = I(o.number, 4);
        // An index beyond any integer field (typed as 1e19) is clamped and printed as asterisks.
        for (int i = 1; i <= 3; ++i)
            line += I(static_cast<long long>(std::clamp(o.h(i), -1.0e9F, 1.0e9F)), 4);
        line += F(two_theta(o.x), 8, 3) + F(two_theta(xc), 8, 3);
        float length = 0.0F;
        for (int i = 1; i <= 3; ++i) {
            const float y = dh(i) - o.q(i);
            s += y * y;
            const float delta = o.x(i) - xc(i);
            length += delta * delta;
            line += F(delta, 10, 5);
        }
        core::WRITE_OUT(line + X(2) + F(std::sqrt(length), 10, 5));
    }
    return s;
}

// The seven cell values that the deviations refer to.
static std::array<float, 7> kept_values() {
    const ClsqBlock& w = CLSQ_BLOCK;
    return {w.WORK_CELL[0], w.WORK_CELL[1], w.WORK_CELL[2], w.WORK_CELL[3],
            w.WORK_CELL[4], w.WORK_CELL[5], w.WORK_VOL};
}

// Derivatives of the seven cell values with respect to the nine elements of D, by steps.
static std::array<std::array<float, NPARAM>, 7> derivatives(const Mat3& ub1, Mat3 d) {
    const std::array<float, 7> kept = kept_values();
    std::array<std::array<float, NPARAM>, 7> jac{};
    for (int c = 1; c <= 3; ++c) {
        for (int r = 1; r <= 3; ++r) {
            const float saved = d(r, c);
            d(r, c) = saved + DERIVATIVE_STEP;
            CLSQ_BLOCK.WORK_UB = LWMATMUL(ub1, d);
            PARAMS();
            const std::array<float, 7> now = kept_values();
            for (std::size_t v = 0; v < 7; ++v) {
                jac[v][static_cast<std::size_t>(3 * (r - 1) + c - 1)] =
                    (now[v] - kept[v]) / DERIVATIVE_STEP;
            }
            d(r, c) = d(r, c) - DERIVATIVE_STEP;
        }
    }
    return jac;
}

// Standard deviations of the cell from the covariance of D.
static std::array<float, 7> deviations(int system, const std::array<float, 7>& kept,
                                       const std::array<std::array<float, NPARAM>, 7>& jac,
                                       float s2) {
    std::array<std::array<float, 7>, 7> cov{};
    for (std::size_t i = 0; i < 7; ++i) {
        for (std::size_t j = 0; j < 7; ++j) {
            float sum = 0.0F;
            for (int p = 1; p <= NPARAM; ++p) {
                for (int q = 1; q <= NPARAM; ++q) {
                    sum += jac[i][static_cast<std::size_t>(p - 1)] * s2 * normal(p, q) *
                           jac[j][static_cast<std::size_t>(q - 1)];
                }
            }
            cov[i][j] = sum;
        }
    }
    // The cosines that the system fixes have no deviation.
    std::array<bool, 7> fixed{
        false, false, false, true, system != MONOCLINIC_B, system != MONOCLINIC_C, false};
    for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t j = 0; j < 6; ++j) {
            if (fixed[i] || fixed[j]) cov[i][j] = 0.0F;
        }
    }
    std::array<float, 7> esd{};
    for (std::size_t i = 0; i < 7; ++i) esd[i] = std::sqrt(cov[i][i] > 0.0F ? cov[i][i] : 1.0E-24F);
    for (std::size_t i = 3; i < 6; ++i) esd[i] = DEG * esd[i] / sine_of(kept[i]);
    // A step that leaves no cell makes a deviation unbounded, not 0: too wide for any field.
    for (std::size_t i = 0; i < 7; ++i) {
        if (!std::isfinite(cov[i][i]) || !std::isfinite(esd[i])) esd[i] = TOO_WIDE;
    }
    return esd;
}

// The start matrix: the free fit's orientation with the symmetrised cell's B matrix. Status 1
// when it cannot serve (its reciprocal axes nearly coplanar, whatever the cell's size).
static int start_matrix(int system, Mat3& ub1, Mat3& ub1inv) {
    ClsqBlock& w = CLSQ_BLOCK;
    const Mat3 b0 = BCALC(direct_in_cosine_form(), w.WORK_RCELL);
    Mat3 b0inv;
    float det = 0.0F;
    static_cast<void>(MINV(b0, b0inv, det));  // a valid free matrix has a regular B
    const Mat3 u = LWMATMUL(w.WORK_UB, b0inv);
    symmetrise(system);
    direct_from_reciprocal();
    if (!working_cell_exists()) return 1;
    ub1 = LWMATMUL(u, BCALC(direct_in_cosine_form(), w.WORK_RCELL));
    if (!orientation_is_valid(ub1)) return 1;
    return MINV(ub1, ub1inv, det);
}

static void report_cell(int system, const Fit& fit, const Mat3& ub1, const Mat3& d, float s,
                        int nfree) {
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT(X(5) + I(fit.n, 3) + " Reflections used ");
    const float s2 = s / static_cast<float>(3 * fit.n - nfree);
    const std::array<float, 7> kept = kept_values();
    CrystalBlock& cb = CRYSTAL_BLOCK;
    for (std::size_t k = 0; k < 3; ++k) {
        cb.CELL[k] = CLSQ_BLOCK.WORK_CELL[k];
        cb.CELL[k + 3] = CLSQ_BLOCK.WORK_CELL[k + 6];
    }
    cb.CELL[6] = CLSQ_BLOCK.WORK_VOL;
    crystal::DISPLAY_CELL();
    cb.CELLESD = deviations(system, kept, derivatives(ub1, d), s2);
    crystal::DISPLAY_CELL_ESD();
}

void LSVEC(int system) {
    ClsqBlock& w = CLSQ_BLOCK;
    w = {};
    Fit fit;
    collect(fit);
    for (int b = 0; b < 3; ++b) {
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) normal(3 * b + i, 3 * b + j) = fit.a(i, j);
        }
    }
    Mat3 ainv;
    float det = 0.0F;
    static_cast<void>(MINV(fit.a, ainv, det));
    if (det < 1.0E-6F) {
        core::WRITE_OUT("Matrix is Singular");
        return;
    }
    w.WORK_UB = transposed(LWMATMUL(ainv, fit.r));
    PARAMS();
    if (!orientation_is_valid(w.WORK_UB) || !working_cell_exists()) {
        core::WRITE_OUT("Matrix is Singular");
        return;
    }
    core::WRITE_OUT("Results for Constrained Refinement");
    Mat3 ub1;
    Mat3 ub1inv;
    if (start_matrix(system, ub1, ub1inv) != 0) {
        core::WRITE_OUT("Normal Equations Matrix is Singular.");
        return;
    }
    for (int n = 0; n < fit.n; ++n) {
        Observation& o = fit.obs[static_cast<std::size_t>(n)];
        o.q = product(ub1inv, o.x);
        for (int m = 1; m <= 3; ++m) {
            for (int k = 1; k <= 3; ++k)
                w.WORK_RHS[static_cast<std::size_t>(3 * (m - 1) + k - 1)] += o.h(k) * o.q(m);
        }
    }
    int nfree = 0;
    if (CONSTR(system, nfree) != 0) {
        core::WRITE_OUT("Normal Equations Matrix is Singular.");
        return;
    }
    const Mat3 d = d_matrix();
    w.WORK_UB = LWMATMUL(ub1, d);
    PARAMS();
    // A correction that flattens the start matrix (indices that fit no lattice) leaves no cell.
    if (!orientation_is_valid(w.WORK_UB) || !working_cell_exists()) {
        core::WRITE_OUT("Normal Equations Matrix is Singular.");
        return;
    }
    const float s = residual_table(fit, d);
    report_cell(system, fit, ub1, d, s, nfree);
}

void RUN_LSVEC() {
    core::CommandState& cs = core::COMMAND_STATE;
    if (!core::has_arguments()) {
        if (cs.INPUT_STATE == core::PENDING_CLSQ) {
            cs.INPUT_STATE = core::PENDING_NONE;
            return;
        }
        int used = 0;
        for (int i = 0; i < core::REFLECTION_LIST.NREF; ++i)
            used += core::REFLECTION_LIST.USE[static_cast<std::size_t>(i)];
        if (used < 3) {
            core::WRITE_OUT("Too Few Reflections with use flags set for Least Squares");
            return;
        }
        cs.INPUT_STATE = core::PENDING_CLSQ;
        core::WRITE_OUT_CR(1);
        core::WRITE_OUT("Crystal Systems: 1-Monoclinic (B-unique), 2-Monoclinic (C-unique)");
        core::WRITE_OUT("3-Orthorhombic, 4-Tetragonal, 5-Hexagonal, 6-Cubic");
    } else {
        int system = 0;
        if (core::read_typed(cs.INPUT_LINE.view(), {system}) == runtime::READ_OK) {
            if (system < MONOCLINIC_B || system > CUBIC) {
                core::WRITE_OUT(" INVALID INPUT");
            } else {
                LSVEC(system);
            }
            core::WRITE_OUT_CR(1);
            cs.INPUT_STATE = core::PENDING_NONE;
        }
    }
    if (cs.INPUT_STATE == core::PENDING_CLSQ) core::SET_PROMPT("CLSQ: Input choice>");
}

}  // namespace crystal
