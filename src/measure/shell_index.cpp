#include "measure/shell_index.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/target_block.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/symmetry.h"
#include "measure/datacol_params.h"

namespace measure {

namespace {

// The direct metric G (Angstrom^2), the inverse of the reciprocal metric UB' UB, in double.
struct DirectMetric {
    std::array<std::array<double, 3>, 3> g{};
    bool valid = false;
};

DirectMetric direct_metric() {
    DirectMetric out;
    const core::Mat3& ub = crystal::CRYSTAL_BLOCK.UB;
    if (!crystal::orientation_is_valid(ub)) return out;
    std::array<std::array<double, 3>, 3> r{};  // reciprocal metric
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            for (int k = 1; k <= 3; ++k) s += static_cast<double>(ub(k, i)) * ub(k, j);
            r[i - 1][j - 1] = s;
        }
    }
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (!(det > 0.0) || !std::isfinite(det)) return out;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // cofactor of (j, i), the rows and columns taken cyclically
            const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            out.g[i][j] = (r[a][c] * r[b][d] - r[a][d] * r[b][c]) / det;
        }
    }
    out.valid = true;
    return out;
}

// The largest reciprocal length of the shell ISHELL: 2 sin(theta-max) / lambda. A maximum at or
// beyond 180 degrees 2theta takes in every reflection the wavelength reaches (theta-max 90).
double shell_dstar_max() {
    const DatacolParams& d = DATACOL_PARAMS;
    const double theta_max = std::min(d.SHELLTH[d.ISHELL - 1][1] / 114.5916, 90.0 / 57.29578);
    return 2.0 * std::sin(theta_max) / core::WAVEL.WAVE;
}

int clamped_index(double v) {
    return static_cast<int>(
        std::clamp(v, -static_cast<double>(MAX_INDEX), static_cast<double>(MAX_INDEX)));
}

// The first or last index of a box: 0 for a box that is off, else the bound on its side, taken
// no nearer than 0 so that a range never leaves its quadrant.
int box_bound(int box, int lo, int hi) {
    if (box < 0) return std::min(lo, 0);
    if (box > 0) return std::max(hi, 0);
    return 0;
}

// Range of axis i (0-based) enclosing centre +- half, with one index of margin each side.
void set_range(int i, double centre, double half) {
    DatacolParams& d = DATACOL_PARAMS;
    if (!std::isfinite(centre) || !std::isfinite(half)) {
        centre = 0.0;
        half = 0.0;
    }
    const int lo = clamped_index(std::ceil(centre - half - 1.0));
    const int hi = clamped_index(std::floor(centre + half + 1.0));
    d.HKLSTART[i] = box_bound(d.QUAD[2 * i], lo, hi);
    d.HKLEND[i] = box_bound(d.QUAD[2 * i + 1], lo, hi);
}

int slowest_axis() {
    return DATACOL_PARAMS.INCORD[2] - 1;
}

// +1 when the positive box value of axis i (0-based) is at least the negative one, else -1.
int index_step(int i) {
    const DatacolParams& d = DATACOL_PARAMS;
    return d.QUAD[2 * i + 1] >= d.QUAD[2 * i] ? 1 : -1;
}

}  // namespace

int INSHELL(const IndexTriple& ihkl) {
    DatacolParams& d = DATACOL_PARAMS;
    core::Hkl& now = core::TARGET_BLOCK.HKLNOW;
    for (int i = 0; i < 3; ++i) now.e[i] = static_cast<float>(ihkl[i]);
    if (std::abs(ihkl[0]) + std::abs(ihkl[1]) + std::abs(ihkl[2]) == 0) return 1;
    d.XPHI = crystal::CALPHI(now).e;
    int ierr = 0;
    const float tth = TTHETA(ierr);
    if (ierr != 0) return 1;
    const std::array<float, 2>& shell = d.SHELLTH[d.ISHELL - 1];
    if (tth < shell[0] || tth >= shell[1]) return 1;
    return 0;
}

float TTHETA(int& ierr) {
    const std::array<float, 3>& x = DATACOL_PARAMS.XPHI;
    const float length = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    const float s = length * core::WAVEL.WAVE / 2.0F;
    ierr = 0;
    if (std::fabs(s) <= 1.0F) return std::asin(s) * 114.5916F;
    ierr = 1;
    return 90.0F;
}

int ALLOWED() {
    const core::Hkl& now = core::TARGET_BLOCK.HKLNOW;
    return crystal::LATABS(now) == 1 && crystal::ISPABS(now) == 1 ? 1 : 0;
}

void SETINDEX() {
    const int s = slowest_axis();
    const DirectMetric m = direct_metric();
    const double half = m.valid ? shell_dstar_max() * std::sqrt(m.g[s][s]) : 0.0;
    set_range(s, 0.0, half);
    SETINDEXFAST(DATACOL_PARAMS.HKLSTART[s]);
}

void SETINDEXFAST(int islow) {
    const int s = slowest_axis();
    const DirectMetric m = direct_metric();
    for (int i = 0; i < 3; ++i) {
        if (i == s) continue;
        if (!m.valid) {
            set_range(i, 0.0, 0.0);
            continue;
        }
        const double dmax = shell_dstar_max();
        const double t = islow;
        const double r2 = dmax * dmax - t * t / m.g[s][s];
        const double r = r2 >= 0.0 ? std::sqrt(r2) : 0.0;
        const double centre = t * m.g[i][s] / m.g[s][s];
        const double across = m.g[i][i] - m.g[i][s] * m.g[i][s] / m.g[s][s];
        set_range(i, centre, r * std::sqrt(std::max(across, 0.0)));
    }
}

int IRNGCHK(const IndexTriple& ihkl, int i) {
    const DatacolParams& d = DATACOL_PARAMS;
    return (d.HKLEND[i - 1] - ihkl[i - 1]) * (ihkl[i - 1] - d.HKLSTART[i - 1]);
}

bool index_order_valid() {
    std::array<int, 3> order = DATACOL_PARAMS.INCORD;
    std::sort(order.begin(), order.end());
    return order == std::array<int, 3>{1, 2, 3};
}

bool advance_in_shell(IndexTriple& ihkl) {
    const DatacolParams& d = DATACOL_PARAMS;
    const int f = d.INCORD[0] - 1;
    const int m = d.INCORD[1] - 1;
    const int s = d.INCORD[2] - 1;
    ihkl[f] += index_step(f);
    if (IRNGCHK(ihkl, f + 1) >= 0) return true;
    ihkl[f] = d.HKLSTART[f];
    ihkl[m] += index_step(m);
    if (IRNGCHK(ihkl, m + 1) >= 0) return true;
    ihkl[s] += index_step(s);
    if (IRNGCHK(ihkl, s + 1) < 0) return false;
    SETINDEXFAST(ihkl[s]);
    ihkl[f] = d.HKLSTART[f];
    ihkl[m] = d.HKLSTART[m];
    return true;
}

}  // namespace measure
