#include "crystal/indexing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/matrix.h"
#include "measure/reflection_list.h"
#include "runtime/format.h"
#include "runtime/free_format.h"
#include "shell/command_state.h"
#include "shell/instrument.h"
#include "shell/output.h"
#include "shell/wavel.h"
#include "shell/window.h"

namespace crystal {

using runtime::F;
using runtime::I;
using runtime::X;

// 57.295 here, not 57.2958: the indexing search has always converted with this factor.
static constexpr float DEG = 57.295F;
// Two observed directions no further apart than this (degrees) do not fix an orientation.
static constexpr float MIN_PAIR_ANGLE = 20.0F;
// A trial indexes a reflection only when its calculated 2theta lies within this many degrees.
static constexpr float TWOTHETA_WINDOW = 1.0F;
// Calculated directions closer to parallel than this sine give no triad.
static constexpr float PARALLEL_SINE = 1.0E-5F;

static constexpr std::string_view TOLERANCE_PROMPT =
    "Tolerance for 2Theta and Eulerian angles  <1.0,1.0>: ";

// What INDC keeps from the keyword to the answer, and its tolerances for the whole run.
struct IndcState {
    std::array<int, measure::MAX_REFLECTIONS> IPOINT{};  // list numbers of the selected entries
    int NSEL = 0;                                        // number of selected entries
    float TOL_2THETA = 0.0F;                             // degrees; 0 until the first answer
    float TOL_ANGLE = 0.0F;                              // degrees between two directions
    Mat3 GSTAR{};                                        // reciprocal metric of the cell
};
static IndcState INDC_STATE;

// A trial: two index triples given to two selected reflections, and what it indexes.
struct Candidate {
    int count = 0;  // selected reflections indexed
    Hkl h1{};
    Hkl h2{};
    int i1 = 0;  // positions in the selection
    int i2 = 0;
    Mat3 ub{};  // its orientation matrix
};

static std::array<float, 3> MULTMV(const Mat3& m, const std::array<float, 3>& v) {
    std::array<float, 3> w{};
    for (int i = 1; i <= 3; ++i) w[i - 1] = m(i, 1) * v[0] + m(i, 2) * v[1] + m(i, 3) * v[2];
    return w;
}

static float MULTVMV(const Hkl& x, const Mat3& m, const Hkl& y) {
    return x(1) * (m(1, 1) * y(1) + m(1, 2) * y(2) + m(1, 3) * y(3)) +
           x(2) * (m(2, 1) * y(1) + m(2, 2) * y(2) + m(2, 3) * y(3)) +
           x(3) * (m(3, 1) * y(1) + m(3, 2) * y(2) + m(3, 3) * y(3));
}

static float RLENGTH(const Vec3& v) {
    return std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3));
}

// Angle in degrees whose cosine is c, the cosine clamped to [-1, 1] against rounding.
static float arccos_degrees(float c) {
    return clamped_acos(c) * DEG;
}

static const Setting& selected_angles(int n) {
    return measure::REFLECTION_LIST.ANG[INDC_STATE.IPOINT[n - 1] - 1];
}

// Unit direction of the scattering vector of a setting in the phi-axis frame, the sines of
// omega, chi and phi carrying the circle senses as in the rest of the geometry.
static Vec3 ICALCH(const Setting& a) {
    const float so = shell::sense(2) * std::sin(a(2) / DEG);
    const float sc = shell::sense(3) * std::sin(a(3) / DEG);
    const float sp = shell::sense(4) * std::sin(a(4) / DEG);
    const float co = std::cos(a(2) / DEG);
    const float cc = std::cos(a(3) / DEG);
    const float cp = std::cos(a(4) / DEG);
    Vec3 u;
    u(1) = co * cc * cp - so * sp;
    u(2) = co * cc * sp + so * cp;
    u(3) = co * sc;
    return u;
}

static Vec3 observed_direction(int n) {
    Vec3 u = ICALCH(selected_angles(n));
    UNITL(u);
    return u;
}

// Reciprocal metric of the cell (a, b, c, alpha, beta, gamma); returns det G, the squared volume.
static float METR(const std::array<float, 7>& cell, Mat3& gstar) {
    Mat3 g;
    g(1, 1) = cell[0] * cell[0];
    g(2, 2) = cell[1] * cell[1];
    g(3, 3) = cell[2] * cell[2];
    g(1, 2) = g(2, 1) = cell[0] * cell[1] * std::cos(cell[5] / DEG);
    g(1, 3) = g(3, 1) = cell[0] * cell[2] * std::cos(cell[4] / DEG);
    g(2, 3) = g(3, 2) = cell[1] * cell[2] * std::cos(cell[3] / DEG);
    float det = 0.0F;
    static_cast<void>(MINV(g, gstar, det));  // a singular G shows in det
    return det;
}

// Busing-Levy B matrix from the reciprocal metric and the direct alpha and c.
static Mat3 MAKEB(const std::array<float, 7>& cell, const Mat3& gs) {
    const float as = std::sqrt(gs(1, 1));
    const float bs = std::sqrt(gs(2, 2));
    const float cs = std::sqrt(gs(3, 3));
    const float betas = arccos_degrees(gs(1, 3) / (as * cs)) / DEG;
    const float gammas = arccos_degrees(gs(1, 2) / (as * bs)) / DEG;
    Mat3 b;
    b(1, 1) = as;
    b(1, 2) = bs * std::cos(gammas);
    b(1, 3) = cs * std::cos(betas);
    b(2, 2) = bs * std::sin(gammas);
    b(2, 3) = -cs * std::sin(betas) * std::cos(cell[3] / DEG);
    b(3, 3) = 1.0F / cell[2];
    return b;
}

// Orthonormal triad of two vectors: the first axis along their bisector, the third along
// their normal.
static Mat3 MAKEBASIS(const Vec3& w1, const Vec3& w2) {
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

static Vec3 times(const Mat3& m, const Hkl& h) {
    Vec3 v;
    v.e = MULTMV(m, h.e);
    return v;
}

// Trial matrix that gives the indices h1, h2 to the selected reflections i1, i2: it turns the
// bisector and the normal of their calculated directions onto those of the observed ones.
// Status 1 when the two calculated directions are parallel (no triad), else 0.
static int MAKEUB(const Hkl& h1, const Hkl& h2, int i1, int i2, Mat3& ub) {
    const Mat3& bmat = CRYSTAL_BLOCK.BMAT;
    const Vec3 hc1 = times(bmat, h1);
    const Vec3 hc2 = times(bmat, h2);
    if (RLENGTH(vector_product(hc1, hc2)) <= PARALLEL_SINE * RLENGTH(hc1) * RLENGTH(hc2)) return 1;
    const Mat3 tc = MAKEBASIS(hc1, hc2);
    const Mat3 tphi = MAKEBASIS(observed_direction(i1), observed_direction(i2));
    Mat3 tcinv;
    float det = 0.0F;
    if (MINV(tc, tcinv, det) != 0) return 1;
    ub = LWMATMUL(LWMATMUL(tphi, tcinv), bmat);
    return 0;
}

// Indices that the inverse matrix gives selected reflection n at its listed 2theta, rounded to
// the nearest integers; 0 0 0 for a reflection at 2theta 0.
static Hkl indices_of(int n, const Mat3& ubinv) {
    const Setting& a = selected_angles(n);
    const float s = std::sin(a(1) * 0.5F / DEG);
    Hkl h;
    if (s == 0.0F) return h;
    const float d = shell::WAVEL.WAVE / (2.0F * s);  // sign of 2theta kept
    const std::array<float, 3> x = MULTMV(ubinv, ICALCH(a).e);
    for (int i = 1; i <= 3; ++i) h(i) = std::round(x[i - 1] / d);
    return h;
}

static bool is_zero(const Hkl& h) {
    return h(1) == 0.0F && h(2) == 0.0F && h(3) == 0.0F;
}

// 2theta in degrees of a reflection with the squared reciprocal length q; false (and 180) when
// the wavelength cannot reach it.
static bool two_theta_of(float q, float& tth) {
    const float s = std::sqrt(std::max(q, 0.0F)) * shell::WAVEL.WAVE / 2.0F;
    tth = 2.0F * std::asin(std::min(s, 1.0F)) * DEG;
    return s <= 1.0F;
}

// Degrees between the observed direction u and the calculated vector v (not zero).
static float deviation(const Vec3& u, const Vec3& v) {
    return arccos_degrees(dot(u, v) / (RLENGTH(u) * RLENGTH(v)));
}

// Number of selected reflections that the trial matrix indexes: calculated 2theta within the
// fixed window and direction within the angle tolerance.
static int TESTREF(float tol_angle, const Mat3& ub, const Mat3& ubinv) {
    int count = 0;
    for (int n = 1; n <= INDC_STATE.NSEL; ++n) {
        const Hkl h = indices_of(n, ubinv);
        if (is_zero(h)) continue;
        float tth = 0.0F;
        if (!two_theta_of(MULTVMV(h, INDC_STATE.GSTAR, h), tth)) continue;
        if (std::abs(tth - selected_angles(n)(1)) > TWOTHETA_WINDOW) continue;
        if (deviation(ICALCH(selected_angles(n)), times(ub, h)) <= tol_angle) ++count;
    }
    return count;
}

// Position of the first later selected reflection more than 20 degrees from the first one;
// 0 when there is none.
static int REFPICK() {
    const Vec3 u1 = observed_direction(1);
    for (int n = 2; n <= INDC_STATE.NSEL; ++n) {
        if (arccos_degrees(dot(u1, observed_direction(n))) > MIN_PAIR_ANGLE) return n;
    }
    return 0;
}

// Index limits of the search for reflections up to the given 2theta (degrees).
static std::array<int, 3> index_limits(float max_two_theta) {
    const float theta_max = max_two_theta / 2.0F + 1.0F;
    std::array<int, 3> lim{};
    // An absurd cell would give a limit beyond any integer: it is held at a million.
    constexpr float MAX_LIMIT = 1.0e6F;
    for (int k = 1; k <= 3; ++k) {
        const float limit = 2.0F * std::sin(theta_max / DEG) /
                                (shell::WAVEL.WAVE * std::sqrt(INDC_STATE.GSTAR(k, k))) +
                            1.0F;
        lim[k - 1] = static_cast<int>(std::fmin(limit, MAX_LIMIT));
    }
    return lim;
}

// The index triples within the limits whose 2theta lies within the tolerance of |tth|, in the
// search order (h, then k, then l, each descending).
static std::vector<Hkl> fitting_triples(const std::array<int, 3>& lim, float tth) {
    std::vector<Hkl> fits;
    for (int h = lim[0]; h >= -lim[0]; --h) {
        shell::keep_window_drawn();  // a large search takes seconds
        for (int k = lim[1]; k >= -lim[1]; --k) {
            for (int l = lim[2]; l >= -lim[2]; --l) {
                Hkl t;
                t(1) = static_cast<float>(h);
                t(2) = static_cast<float>(k);
                t(3) = static_cast<float>(l);
                const float q = MULTVMV(t, INDC_STATE.GSTAR, t);
                float calc = 0.0F;
                if (q <= 0.0F || !two_theta_of(q, calc)) continue;
                if (std::abs(std::abs(tth) - calc) < INDC_STATE.TOL_2THETA) fits.push_back(t);
            }
        }
    }
    return fits;
}

// Tries every index pair of the selected reflections i1, i2 against the observed angle
// between them; returns true when a trial indexes every selected reflection.
static bool search_pair(int i1, int i2, float phi_obs, const std::array<int, 3>& lim,
                        Candidate& best) {
    const std::vector<Hkl> first = fitting_triples(lim, selected_angles(i1)(1));
    if (first.empty()) return false;
    const std::vector<Hkl> second = fitting_triples(lim, selected_angles(i2)(1));
    for (const Hkl& h1 : first) {
        shell::keep_window_drawn();
        const float q1 = MULTVMV(h1, INDC_STATE.GSTAR, h1);
        for (const Hkl& h2 : second) {
            const float q2 = MULTVMV(h2, INDC_STATE.GSTAR, h2);
            const float c = MULTVMV(h1, INDC_STATE.GSTAR, h2) / std::sqrt(q1 * q2);
            if (c < -1.0F || c > 1.0F) continue;
            if (std::abs(std::acos(c) * DEG - phi_obs) >= INDC_STATE.TOL_ANGLE) continue;
            Mat3 trial;
            if (MAKEUB(h1, h2, i1, i2, trial) != 0) continue;
            Mat3 inverse;
            float det = 0.0F;
            static_cast<void>(MINV(trial, inverse, det));  // a triad is never singular
            const int count = TESTREF(INDC_STATE.TOL_ANGLE, trial, inverse);
            if (count > best.count) best = {count, h1, h2, i1, i2, trial};
            if (best.count == INDC_STATE.NSEL) return true;
        }
    }
    return false;
}

// One line of the final table: the indices, the listed angles, the angular deviation and the
// calculated 2theta; a reflection that indexes as 0 0 0 has no direction and is skipped.
static void report_line(int n, const Mat3& ubinv) {
    const Hkl h = indices_of(n, ubinv);
    if (is_zero(h)) {
        shell::WRITE_OUT(" List entry" + I(INDC_STATE.IPOINT[n - 1], 3) +
                         " indexes as 0 0 0 and is skipped");
        return;
    }
    const Setting& a = selected_angles(n);
    float tth = 0.0F;
    static_cast<void>(two_theta_of(MULTVMV(h, INDC_STATE.GSTAR, h), tth));  // 180 when unreachable
    std::string line;
    for (int i = 1; i <= 3; ++i) line += I(static_cast<long long>(h(i)), 5);
    for (int i = 1; i <= 4; ++i) line += F(a(i), 10, 3);
    line += F(deviation(observed_direction(n), times(CRYSTAL_BLOCK.UB, h)), 10, 3);
    shell::WRITE_OUT(line + X(2) + F(tth, 10, 2));
}

static void report(const Candidate& best) {
    shell::WRITE_OUT_CR(1);
    shell::WRITE_OUT(" The best solution matches" + I(best.count, 3) + " of" +
                     I(INDC_STATE.NSEL, 3) + " reflections, as follows:");
    shell::WRITE_OUT_CR(1);
    shell::WRITE_OUT(X(59) + "angular" + X(6) + "calc");
    shell::WRITE_OUT(
        "    h    k    l    2theta     omega      chi      phi     deviation    2theta");
    shell::WRITE_OUT_CR(1);
    if (best.count > 0) CRYSTAL_BLOCK.UB = best.ub;
    // Without a candidate the matrix from before INDC stays; one that cannot give indices
    // (a singular matrix typed with OM) has no table to show.
    if (!orientation_is_valid(CRYSTAL_BLOCK.UB)) {
        shell::WRITE_OUT(INVALID_UB_TEXT);
        return;
    }
    Mat3 ubinv;
    float det = 0.0F;
    static_cast<void>(MINV(CRYSTAL_BLOCK.UB, ubinv, det));  // a valid matrix is regular
    for (int n = 1; n <= INDC_STATE.NSEL; ++n) report_line(n, ubinv);
}

// The search over all pairs of selected reflections. UB is written only with the best trial
// when the search reaches its report; every other ending leaves the matrix from before INDC.
static void GENUB() {
    CRYSTAL_BLOCK.BMAT = MAKEB(CRYSTAL_BLOCK.CELL, INDC_STATE.GSTAR);
    if (REFPICK() == 0) {
        shell::WRITE_OUT("  Error in Picking Two Reflections - Job aborted.");
        return;
    }
    Candidate best;
    const int nsel = INDC_STATE.NSEL;
    for (int i1 = 1; i1 < nsel; ++i1) {
        for (int i2 = i1 + 1; i2 <= nsel; ++i2) {
            const float phi_obs =
                arccos_degrees(dot(observed_direction(i1), observed_direction(i2)));
            if (phi_obs <= MIN_PAIR_ANGLE) continue;
            const float m =
                std::max(std::abs(selected_angles(i1)(1)), std::abs(selected_angles(i2)(1)));
            if (m == 0.0F) {
                shell::WRITE_OUT_CR(1);
                shell::WRITE_OUT(" Maximum 2Theta is ZERO.  Job aborted.");
                return;
            }
            if (search_pair(i1, i2, phi_obs, index_limits(m), best)) {
                report(best);
                return;
            }
        }
    }
    report(best);
}

// The keyword: select the used reflections, form the reciprocal metric and ask.
static void select_and_ask() {
    IndcState& s = INDC_STATE;
    const measure::ReflectionList& list = measure::REFLECTION_LIST;
    s.NSEL = 0;
    for (int i = 1; i <= list.NREF; ++i) {
        if (list.USE[i - 1] != 0) s.IPOINT[s.NSEL++] = i;
    }
    if (s.NSEL < 3) {
        shell::WRITE_OUT("Number of Reflections is too small for INDC");
        return;
    }
    const float det = METR(CRYSTAL_BLOCK.CELL, s.GSTAR);
    if (det <= 0.0F) {
        shell::WRITE_OUT(" Error in Cell: Determinant of G = " + F(det, 12, 3));
        return;
    }
    shell::COMMAND_STATE.INPUT_STATE = shell::PENDING_INDC;
    shell::SET_PROMPT(TOLERANCE_PROMPT);
}

// The answer: two tolerances; an item not given keeps its value from the last INDC, and 0
// means 1 degree.
static void answer() {
    float tol_2theta = INDC_STATE.TOL_2THETA;
    float tol_angle = INDC_STATE.TOL_ANGLE;
    if (runtime::read_list(shell::COMMAND_STATE.INPUT_LINE.view(), {tol_2theta, tol_angle}) > 0) {
        shell::SET_PROMPT(TOLERANCE_PROMPT);
        return;
    }
    INDC_STATE.TOL_2THETA = tol_2theta == 0.0F ? 1.0F : tol_2theta;
    INDC_STATE.TOL_ANGLE = tol_angle == 0.0F ? 1.0F : tol_angle;
    GENUB();
    shell::COMMAND_STATE.INPUT_STATE = shell::PENDING_NONE;
}

void INDXC() {
    if (shell::COMMAND_STATE.INPUT_STATE == shell::PENDING_INDC) {
        answer();
    } else {
        select_and_ask();
    }
}

}  // namespace crystal
