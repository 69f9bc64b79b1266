#include "crystal/indexing_trials.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/instrument.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/indexing.h"
#include "crystal/matrix.h"

namespace crystal {

// x' M y, formed as x . (M y).
float MULTVMV(const Hkl& x, const Vec3& my) {
    return dot(Vec3{x.e}, my);
}

float MULTVMV(const Hkl& x, const Mat3& m, const Hkl& y) {
    return MULTVMV(x, product(m, y));
}

float RLENGTH(const Vec3& v) {
    return std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3));
}

// Angle in degrees whose cosine is c, the cosine clamped to [-1, 1] against rounding.
float arccos_degrees(float c) {
    return clamped_acos(c) * INDC_DEG;
}

static const Setting& selected_angles(int n) {
    return core::REFLECTION_LIST.ANG[INDC_STATE.IPOINT[n - 1] - 1];
}

// Unit direction of the scattering vector of a setting in the phi-axis frame, the sines of
// omega, chi and phi carrying the circle senses as in the rest of the geometry.
static Vec3 ICALCH(const Setting& a) {
    const float so = core::sense(2) * std::sin(a(2) / INDC_DEG);
    const float sc = core::sense(3) * std::sin(a(3) / INDC_DEG);
    const float sp = core::sense(4) * std::sin(a(4) / INDC_DEG);
    const float co = std::cos(a(2) / INDC_DEG);
    const float cc = std::cos(a(3) / INDC_DEG);
    const float cp = std::cos(a(4) / INDC_DEG);
    Vec3 u;
    u(1) = co * cc * cp - so * sp;
    u(2) = co * cc * sp + so * cp;
    u(3) = co * sc;
    return u;
}

// The fixed quantities of selected reflection n.
Observed observed(int n) {
    Observed o;
    o.angles = selected_angles(n);
    o.u = ICALCH(o.angles);
    o.unit = o.u;
    UNITL(o.unit);
    o.u_length = RLENGTH(o.u);
    const float s = std::sin(o.angles(1) * 0.5F / INDC_DEG);
    if (s != 0.0F) o.d = core::WAVEL.WAVE / (2.0F * s);
    return o;
}

// Reciprocal metric of the cell (a, b, c, alpha, beta, gamma); returns det G, the squared volume.
float METR(const std::array<float, 7>& cell, Mat3& gstar) {
    Mat3 g;
    g(1, 1) = cell[0] * cell[0];
    g(2, 2) = cell[1] * cell[1];
    g(3, 3) = cell[2] * cell[2];
    g(1, 2) = g(2, 1) = cell[0] * cell[1] * std::cos(cell[5] / INDC_DEG);
    g(1, 3) = g(3, 1) = cell[0] * cell[2] * std::cos(cell[4] / INDC_DEG);
    g(2, 3) = g(3, 2) = cell[1] * cell[2] * std::cos(cell[3] / INDC_DEG);
    float det = 0.0F;
    static_cast<void>(MINV(g, gstar, det));  // a singular G shows in det
    return det;
}

// Busing-Levy B matrix from the reciprocal metric and the direct alpha and c.
Mat3 MAKEB(const std::array<float, 7>& cell, const Mat3& gs) {
    const float as = std::sqrt(gs(1, 1));
    const float bs = std::sqrt(gs(2, 2));
    const float cs = std::sqrt(gs(3, 3));
    // The angles go to degrees and back with the search's factor.
    const float betas = arccos_degrees(gs(1, 3) / (as * cs)) / INDC_DEG;
    const float gammas = arccos_degrees(gs(1, 2) / (as * bs)) / INDC_DEG;
    const ReciprocalAxes r{
        as, bs, cs, std::cos(gammas), std::sin(gammas), std::cos(betas), std::sin(betas)};
    return busing_levy_b(r, std::cos(cell[3] / INDC_DEG), cell[2]);
}

// Orthonormal triad of two vectors: the first axis along their bisector, the third along
// their normal.
Mat3 MAKEBASIS(const Vec3& w1, const Vec3& w2) {
    const float l1 = RLENGTH(w1);
    const float l2 = RLENGTH(w2);
    Vec3 e1;
    for (int i = 1; i <= 3; ++i) e1(i) = w1(i) / l1 + w2(i) / l2;
    UNITL(e1);
    Vec3 e3 = vector_product(w1, w2);
    UNITL(e3);
    const Vec3 e2 = vector_product(e3, e1);
    Mat3 t;
    for (int i = 1; i <= 3; ++i) {
        t(i, 1) = e1(i);
        t(i, 2) = e2(i);
        t(i, 3) = e3(i);
    }
    return t;
}

// Trial matrix that gives the indices h1, h2 to two selected reflections whose observed triad
// is tphi: it turns the bisector and the normal of their calculated directions onto those of
// the observed ones. Status 1 when the two calculated directions are parallel (no triad).
int MAKEUB(const Hkl& h1, const Hkl& h2, const Mat3& tphi, Mat3& ub) {
    const Mat3& bmat = CRYSTAL_BLOCK.BMAT;
    const Vec3 hc1 = product(bmat, h1);
    const Vec3 hc2 = product(bmat, h2);
    if (RLENGTH(vector_product(hc1, hc2)) <= PARALLEL_SINE * RLENGTH(hc1) * RLENGTH(hc2)) return 1;
    const Mat3 tc = MAKEBASIS(hc1, hc2);
    Mat3 tcinv;
    float det = 0.0F;
    if (MINV(tc, tcinv, det) != 0) return 1;
    ub = LWMATMUL(LWMATMUL(tphi, tcinv), bmat);
    return 0;
}

// Indices that the inverse matrix gives a reflection at its listed 2theta, rounded to the
// nearest integers; 0 0 0 for a reflection at 2theta 0.
Hkl indices_of(const Observed& o, const Mat3& ubinv) {
    Hkl h;
    if (o.d == 0.0F) return h;
    const Vec3 x = product(ubinv, o.u);
    for (int i = 1; i <= 3; ++i) h(i) = std::round(x(i) / o.d);
    return h;
}

bool is_zero(const Hkl& h) {
    return h(1) == 0.0F && h(2) == 0.0F && h(3) == 0.0F;
}

// 2theta in degrees of a reflection with the squared reciprocal length q; false (and 180) when
// the wavelength cannot reach it.
bool two_theta_of(float q, float& tth) {
    const float s = std::sqrt(std::max(q, 0.0F)) * core::WAVEL.WAVE / 2.0F;
    tth = 2.0F * std::asin(std::min(s, 1.0F)) * INDC_DEG;
    return s <= 1.0F;
}

// Degrees between the observed direction u (of length lu) and the calculated vector v.
static float deviation(const Vec3& u, float lu, const Vec3& v) {
    return arccos_degrees(dot(u, v) / (lu * RLENGTH(v)));
}

// Number of selected reflections that the trial matrix indexes: calculated 2theta within the
// fixed window and direction within the angle tolerance. Counting stops as soon as the count
// can no longer reach `wanted`: such a trial cannot become the best.
int TESTREF(const Selection& obs, const Mat3& ub, const Mat3& ubinv, int wanted) {
    const int nsel = INDC_STATE.NSEL;
    int count = 0;
    for (int n = 1; n <= nsel && count + (nsel - n + 1) >= wanted; ++n) {
        const Observed& o = obs[n - 1];
        const Hkl h = indices_of(o, ubinv);
        if (is_zero(h)) continue;
        float tth = 0.0F;
        if (!two_theta_of(MULTVMV(h, INDC_STATE.GSTAR, h), tth)) continue;
        if (std::abs(tth - o.angles(1)) > TWOTHETA_WINDOW) continue;
        if (deviation(o.u, o.u_length, product(ub, h)) <= INDC_STATE.TOL_ANGLE) ++count;
    }
    return count;
}

// Position of the first later selected reflection more than 20 degrees from the first one;
// 0 when there is none.
int REFPICK(const Selection& obs) {
    for (int n = 2; n <= INDC_STATE.NSEL; ++n) {
        if (arccos_degrees(dot(obs[0].unit, obs[n - 1].unit)) > MIN_PAIR_ANGLE) {
            return n;
        }
    }
    return 0;
}

// Index limits of the search for reflections up to the given 2theta (degrees); false when they
// are beyond the bound (an absurd cell or wavelength gives limits beyond any integer).
bool index_limits(float max_two_theta, std::array<int, 3>& lim) {
    const float theta_max = max_two_theta / 2.0F + 1.0F;
    for (int k = 1; k <= 3; ++k) {
        const float limit = 2.0F * std::sin(theta_max / INDC_DEG) /
                                (core::WAVEL.WAVE * std::sqrt(INDC_STATE.GSTAR(k, k))) +
                            1.0F;
        if (!(limit >= 0.0F && limit < static_cast<float>(MAX_INDEX_LIMIT + 1))) return false;
        lim[k - 1] = static_cast<int>(limit);
    }
    return true;
}

// Squared reciprocal length at the given 2theta (degrees, the search's factor), in double.
static double q_at(double two_theta) {
    const double s = std::sin(std::clamp(two_theta, 0.0, 180.0) / 2.0 / INDC_DEG);
    const double r = 2.0 * s / core::WAVEL.WAVE;
    return r * r;
}

// The range of l (within [-lmax, lmax]) where h' G* h of (h, k, l) lies within [qlo, qhi] for
// some real l, widened by one: the quadratic in l of the metric, solved in double. The exact
// test of every l in the range decides.
struct LRange {
    int top = 0;         // the first l, in descending order
    int bottom = 0;      // the last
    int gap_top = 0;     // l from gap_top down to gap_bottom lie inside the inner bound: skipped
    int gap_bottom = 1;  // (gap_bottom > gap_top: no gap)
};

static bool l_range(int h, int k, int lmax, double qlo, double qhi, LRange& r) {
    const Mat3& g = INDC_STATE.GSTAR;
    const double a = g(3, 3);
    const double b =
        (static_cast<double>(g(1, 3)) + g(3, 1)) * h + (static_cast<double>(g(2, 3)) + g(3, 2)) * k;
    const double c = static_cast<double>(g(1, 1)) * h * h +
                     (static_cast<double>(g(1, 2)) + g(2, 1)) * h * k +
                     static_cast<double>(g(2, 2)) * k * k;
    r = {lmax, -lmax, 0, 1};
    if (!(a > 0.0)) return true;  // no quadratic to solve: every l is tested
    // Float rounding of h' G* h stays far within this share of its largest terms.
    const double span = std::abs(h) * std::sqrt(std::abs(g(1, 1))) +
                        std::abs(k) * std::sqrt(std::abs(g(2, 2))) + lmax * std::sqrt(a);
    const double slack = 1.0E-5 * span * span;
    const double hi = qhi * 1.001 + slack;
    const double disc = b * b - 4.0 * a * (c - hi);
    if (disc < 0.0) return false;
    const double root = std::sqrt(disc);
    r.top = std::min(lmax, static_cast<int>(std::floor((-b + root) / (2.0 * a))) + 1);
    r.bottom = std::max(-lmax, static_cast<int>(std::ceil((-b - root) / (2.0 * a))) - 1);
    const double lo = qlo * 0.999 - slack;
    const double inner = b * b - 4.0 * a * (c - lo);
    if (lo > 0.0 && inner > 0.0) {
        const double iroot = std::sqrt(inner);
        r.gap_top = static_cast<int>(std::floor((-b + iroot) / (2.0 * a))) - 1;
        r.gap_bottom = static_cast<int>(std::ceil((-b - iroot) / (2.0 * a))) + 1;
    }
    return r.top >= r.bottom;
}

// Whether some index triple has its calculated 2theta within the fixed window of the
// reflection's listed one, as a trial's count asks of the indices it gives the reflection.
// Every triple with h' G* h up to q_high lies within |h(k)| <= sqrt(q_high G(k,k)), G the
// direct metric.
static bool countable(const Observed& o, const Mat3& g) {
    if (o.d == 0.0F || !(o.q_high > 0.0)) return false;
    std::array<int, 3> box{};
    for (int k = 1; k <= 3; ++k) {
        const double extent = std::sqrt(o.q_high * std::abs(static_cast<double>(g(k, k)))) + 1.0;
        if (!(extent < MAX_INDEX_LIMIT)) return true;  // not looked for: taken as countable
        box[static_cast<std::size_t>(k - 1)] = static_cast<int>(extent);
    }
    for (int h = box[0]; h >= -box[0]; --h) {
        core::keep_window_drawn();
        for (int k = box[1]; k >= -box[1]; --k) {
            LRange r;
            if (!l_range(h, k, box[2], o.q_low, o.q_high, r)) continue;
            for (int l = r.top; l >= r.bottom; --l) {
                Hkl t;
                t(1) = static_cast<float>(h);
                t(2) = static_cast<float>(k);
                t(3) = static_cast<float>(l);
                if (is_zero(t)) continue;
                float tth = 0.0F;
                if (!two_theta_of(MULTVMV(t, INDC_STATE.GSTAR, t), tth)) continue;
                if (std::abs(tth - o.angles(1)) <= TWOTHETA_WINDOW) return true;
            }
        }
    }
    return false;
}

// The margins of the counts: each reflection's window of h' G* h, whether any index can be
// counted for it, and so the most reflections a trial can index. Two reflections at 2theta 0
// would end the search at their pair: then the search runs its whole course.
int count_margins(Selection& obs) {
    constexpr double MARGIN = 0.01;  // degrees beyond the fixed window
    Mat3 g;
    float det = 0.0F;
    static_cast<void>(MINV(INDC_STATE.GSTAR, g, det));  // G* of a possible cell is regular
    int at_zero = 0;
    int reachable = 0;
    for (int n = 1; n <= INDC_STATE.NSEL; ++n) {
        Observed& o = obs[n - 1];
        const double listed = o.angles(1);
        const double low = listed - TWOTHETA_WINDOW - MARGIN;
        o.q_low = low > 0.0 ? q_at(low) : 0.0;
        o.q_high = listed + TWOTHETA_WINDOW + MARGIN > 0.0
                       ? q_at(listed + TWOTHETA_WINDOW + MARGIN) * 1.001
                       : -1.0;
        o.countable = countable(o, g);
        if (o.countable) ++reachable;
        if (o.angles(1) == 0.0F) ++at_zero;
    }
    return at_zero >= 2 ? INDC_STATE.NSEL : reachable;
}

// The triple, when its 2theta lies within the tolerance of the reflection's |2theta|.
static void add_if_fits(Observed& o, const std::array<int, 3>& hkl, float tth, float tol) {
    Fit f;
    for (int i = 1; i <= 3; ++i) f.h(i) = static_cast<float>(hkl[static_cast<std::size_t>(i - 1)]);
    f.gh = product(INDC_STATE.GSTAR, f.h);
    f.q = MULTVMV(f.h, f.gh);
    float calc = 0.0F;
    if (f.q <= 0.0F || !two_theta_of(f.q, calc)) return;
    if (!(std::abs(tth - calc) < tol)) return;
    f.root = std::sqrt(f.q);
    f.hc = product(CRYSTAL_BLOCK.BMAT, f.h);
    f.hc_length = RLENGTH(f.hc);
    o.fits.push_back(f);
}

// The index triples within the search box whose 2theta lies within the tolerance of the
// reflection's |2theta|, in the search order (h, then k, then l, each descending); formed once
// per reflection. False when more than the bound fit (the triples are then not complete).
bool fitting_triples(Observed& o, const std::array<int, 3>& lim) {
    if (o.fitted) return true;
    const float tth = std::abs(o.angles(1));
    const float tol = INDC_STATE.TOL_2THETA;
    const double qlo = tth - tol > 0.0F ? q_at(tth - tol) : 0.0;
    const double qhi = q_at(static_cast<double>(tth) + tol);
    for (int h = lim[0]; h >= -lim[0]; --h) {
        core::keep_window_drawn();  // a large search may take a while
        for (int k = lim[1]; k >= -lim[1]; --k) {
            LRange r;
            if (!l_range(h, k, lim[2], qlo, qhi, r)) continue;
            for (int l = r.top; l >= r.bottom; --l) {
                if (l <= r.gap_top && l >= r.gap_bottom) {
                    l = r.gap_bottom;  // inside the inner bound: nothing there fits
                    continue;
                }
                add_if_fits(o, {h, k, l}, tth, tol);
            }
            if (o.fits.size() > MAX_FITS) return false;
        }
    }
    o.fitted = true;
    return true;
}

}  // namespace crystal
