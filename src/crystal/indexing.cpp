#include "crystal/indexing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/command_state.h"
#include "core/instrument.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/typed_values.h"
#include "core/wavel.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/matrix.h"
#include "runtime/format.h"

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

// The tolerances that keep the search meaningful (degrees): a negative one lets no index fit,
// a wider one lets nearly every index triple, or every pair of them, fit.
static constexpr float MAX_TOL_2THETA = 10.0F;
static constexpr float MAX_TOL_ANGLE = 45.0F;
// Bounds of the search. The index limits grow with the cell edges and fall with the wavelength;
// the index triples that fit one reflection's 2theta grow with the cube of the cell edge and
// with the 2theta tolerance; the index pairs compared and the trial matrices grow with the
// squares of those. Only an absurd search passes a bound. The index limit and the fitting
// indices are bounds of memory and of the printed indices (the fitting indices are kept, 48
// bytes each); the index pairs compared and the trial matrices are bounds of time, counted per
// thread that the search runs on: a thread compares about 6E8 index pairs a second, and a trial
// matrix costs it at most about 1.4 microseconds (60 reflections, none of them indexed yet), so
// that a search stopped by either is stopped after about two minutes on any machine.
static constexpr int MAX_INDEX_LIMIT = 500;
static constexpr std::size_t MAX_FITS = 50000;
static constexpr long long PAIRS_PER_THREAD = 78125000000;
static constexpr long long TRIALS_PER_THREAD = 93750000;

static constexpr std::string_view TOLERANCE_PROMPT =
    "Tolerance for 2Theta and Eulerian angles  <1.0,1.0>: ";

// A trial: two index triples given to two selected reflections, and what it indexes.
struct Candidate {
    int count = 0;  // selected reflections indexed
    Hkl h1{};
    Hkl h2{};
    int i1 = 0;  // positions in the selection
    int i2 = 0;
    Mat3 ub{};  // its orientation matrix
};

// An index triple that fits the 2theta of a reflection, with what the angle test needs of it.
struct Fit {
    Hkl h{};
    float q = 0.0F;     // h' G* h, the squared reciprocal length
    float root = 0.0F;  // its square root
    Vec3 gh{};          // G* h
    Vec3 hc{};          // B h, the calculated direction in the crystal's Cartesian frame
    float hc_length = 0.0F;
};

// What the search needs of a selected reflection, formed once.
struct Observed {
    Setting angles{};  // as listed
    Vec3 u{};          // direction of the setting (unit length but for rounding)
    Vec3 unit{};       // the same normalised
    float u_length = 0.0F;
    float d = 0.0F;  // WAVE / (2 sin theta), sign of 2theta kept; 0 at 2theta 0
    // h' G* h of the indices that a trial can count lies within these (a margin wider than
    // the fixed 2theta window); no index at all lies there for a reflection never counted.
    double q_low = 0.0;
    double q_high = 0.0;
    bool countable = false;
    bool fitted = false;
    std::vector<Fit> fits;  // index triples within the search box that fit its 2theta
};

// A pair of selected reflections whose index pairs are searched, in the search's order.
struct PairTask {
    int i1 = 0;  // positions in the selection
    int i2 = 0;
    float phi_obs = 0.0F;      // degrees between their observed directions
    std::array<int, 3> lim{};  // index limits of the pair
    long long pairs = 0;       // index pairs to compare in this pair and all before it
};

// How the search ends when no trial before the given pair indexes all it can: after its
// report, with a message and no report (an absurd search stopped), or with the message of
// two reflections at 2theta 0.
enum class Close { report, stopped, zero_two_theta };
struct Ending {
    std::size_t at = std::numeric_limits<std::size_t>::max();  // the first pair not searched
    Close close = Close::report;
    std::string why;  // of a stop
    bool tolerances_help = false;
};

// What the search of one pair gives.
struct PairResult {
    Candidate best;          // its first trial that indexes most, when that could be the answer
    long long trials = 0;    // its trial matrices, the index pairs that fit the observed angle
    long long ended_at = 0;  // the trial that indexes all a trial can, counted from 1; 0: none
    std::atomic<bool> done{false};
};

// The state of one search. The pairs are searched by several threads at once; the answer is
// still the first trial in the search's order that indexes most, as one thread finds it.
struct Search {
    std::array<Observed, core::MAX_REFLECTIONS> obs{};
    std::array<int, 3> box{};  // index limits of every pair together
    bool boxed = false;
    // The most reflections a trial can index: the search that reaches it has found what the
    // rest of it could not beat.
    int reachable = 0;
    Mat3 binv{};           // inverse of B
    float cos_tol = 0.0F;  // cosine of the angle tolerance
    std::vector<PairTask> tasks;
    Ending ending;
    std::unique_ptr<PairResult[]> results;  // one per task
    // The rank (count, then earlier pair) of the best trial found so far by any thread: a
    // trial that cannot pass it is not counted through.
    std::atomic<std::uint64_t> best_rank{0};
    // The first pair with a trial that indexes all a trial can: later pairs are not needed.
    std::atomic<std::size_t> last_needed{std::numeric_limits<std::size_t>::max()};
    std::atomic<std::size_t> next_task{0};
    std::atomic<bool> settled{false};  // the answer is known: every thread stops
    long long max_trials = 0;          // trial matrices of the threads the search runs on
    std::mutex mutex;                  // with `finished`: a pair's search ended
    std::condition_variable finished;
    bool go = false;  // with `mutex` and `started`: the pairs are planned, the threads may begin
    std::condition_variable started;
};

// A trial's rank: more reflections first, then the earlier pair. Within one pair the trials
// are tried in order, so a later one must index more than the pair's best.
static std::uint64_t rank(int count, std::size_t task) {
    return (static_cast<std::uint64_t>(count) << 32) | (0xFFFFFFFFU - task);
}
static int count_of(std::uint64_t r) {
    return static_cast<int>(r >> 32);
}

// What one pair of observed reflections gives every trial of it: the observed triad and each
// selected reflection's direction in that triad's frame (the trial's triad of calculated
// directions then carries it into the crystal's Cartesian frame), with the order in which a
// trial's reflections are looked at: the pair's own two last, as they fit by construction.
struct PairFrame {
    int i1 = 0;
    int i2 = 0;
    Mat3 tphi{};
    std::array<Vec3, core::MAX_REFLECTIONS> w{};
    std::array<int, core::MAX_REFLECTIONS> order{};
};

// x' M y, formed as x . (M y).
static float MULTVMV(const Hkl& x, const Vec3& my) {
    return x(1) * my(1) + x(2) * my(2) + x(3) * my(3);
}

static float MULTVMV(const Hkl& x, const Mat3& m, const Hkl& y) {
    return MULTVMV(x, product(m, y));
}

static float RLENGTH(const Vec3& v) {
    return std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3));
}

// Angle in degrees whose cosine is c, the cosine clamped to [-1, 1] against rounding.
static float arccos_degrees(float c) {
    return clamped_acos(c) * DEG;
}

static const Setting& selected_angles(int n) {
    return core::REFLECTION_LIST.ANG[INDC_STATE.IPOINT[n - 1] - 1];
}

// Unit direction of the scattering vector of a setting in the phi-axis frame, the sines of
// omega, chi and phi carrying the circle senses as in the rest of the geometry.
static Vec3 ICALCH(const Setting& a) {
    const float so = core::sense(2) * std::sin(a(2) / DEG);
    const float sc = core::sense(3) * std::sin(a(3) / DEG);
    const float sp = core::sense(4) * std::sin(a(4) / DEG);
    const float co = std::cos(a(2) / DEG);
    const float cc = std::cos(a(3) / DEG);
    const float cp = std::cos(a(4) / DEG);
    Vec3 u;
    u(1) = co * cc * cp - so * sp;
    u(2) = co * cc * sp + so * cp;
    u(3) = co * sc;
    return u;
}

// The fixed quantities of selected reflection n.
static Observed observed(int n) {
    Observed o;
    o.angles = selected_angles(n);
    o.u = ICALCH(o.angles);
    o.unit = o.u;
    UNITL(o.unit);
    o.u_length = RLENGTH(o.u);
    const float s = std::sin(o.angles(1) * 0.5F / DEG);
    if (s != 0.0F) o.d = core::WAVEL.WAVE / (2.0F * s);
    return o;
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
    // The angles go to degrees and back with the search's factor.
    const float betas = arccos_degrees(gs(1, 3) / (as * cs)) / DEG;
    const float gammas = arccos_degrees(gs(1, 2) / (as * bs)) / DEG;
    const ReciprocalAxes r{
        as, bs, cs, std::cos(gammas), std::sin(gammas), std::cos(betas), std::sin(betas)};
    return busing_levy_b(r, std::cos(cell[3] / DEG), cell[2]);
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

// Trial matrix that gives the indices h1, h2 to two selected reflections whose observed triad
// is tphi: it turns the bisector and the normal of their calculated directions onto those of
// the observed ones. Status 1 when the two calculated directions are parallel (no triad).
static int MAKEUB(const Hkl& h1, const Hkl& h2, const Mat3& tphi, Mat3& ub) {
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
static Hkl indices_of(const Observed& o, const Mat3& ubinv) {
    Hkl h;
    if (o.d == 0.0F) return h;
    const Vec3 x = product(ubinv, o.u);
    for (int i = 1; i <= 3; ++i) h(i) = std::round(x(i) / o.d);
    return h;
}

static bool is_zero(const Hkl& h) {
    return h(1) == 0.0F && h(2) == 0.0F && h(3) == 0.0F;
}

// 2theta in degrees of a reflection with the squared reciprocal length q; false (and 180) when
// the wavelength cannot reach it.
static bool two_theta_of(float q, float& tth) {
    const float s = std::sqrt(std::max(q, 0.0F)) * core::WAVEL.WAVE / 2.0F;
    tth = 2.0F * std::asin(std::min(s, 1.0F)) * DEG;
    return s <= 1.0F;
}

// Degrees between the observed direction u (of length lu) and the calculated vector v.
static float deviation(const Vec3& u, float lu, const Vec3& v) {
    return arccos_degrees(dot(u, v) / (lu * RLENGTH(v)));
}

// The same angle for the printed table, evaluated in double: in single precision a cosine
// within 6E-8 of 1 reads as 1, so every deviation below about 0.02 degree printed as 0.000.
static double printed_deviation(const Vec3& u, const Vec3& v) {
    double uv = 0.0;
    double uu = 0.0;
    double vv = 0.0;
    for (int i = 1; i <= 3; ++i) {
        uv += static_cast<double>(u(i)) * v(i);
        uu += static_cast<double>(u(i)) * u(i);
        vv += static_cast<double>(v(i)) * v(i);
    }
    return clamped_acos(uv / std::sqrt(uu * vv)) * static_cast<double>(DEG);
}

// Number of selected reflections that the trial matrix indexes: calculated 2theta within the
// fixed window and direction within the angle tolerance. Counting stops as soon as the count
// can no longer reach `wanted`: such a trial cannot become the best.
static int TESTREF(const Search& search, const Mat3& ub, const Mat3& ubinv, int wanted) {
    const int nsel = INDC_STATE.NSEL;
    int count = 0;
    for (int n = 1; n <= nsel && count + (nsel - n + 1) >= wanted; ++n) {
        const Observed& o = search.obs[n - 1];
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
static int REFPICK(const Search& search) {
    for (int n = 2; n <= INDC_STATE.NSEL; ++n) {
        if (arccos_degrees(dot(search.obs[0].unit, search.obs[n - 1].unit)) > MIN_PAIR_ANGLE) {
            return n;
        }
    }
    return 0;
}

// Index limits of the search for reflections up to the given 2theta (degrees); false when they
// are beyond the bound (an absurd cell or wavelength gives limits beyond any integer).
static bool index_limits(float max_two_theta, std::array<int, 3>& lim) {
    const float theta_max = max_two_theta / 2.0F + 1.0F;
    for (int k = 1; k <= 3; ++k) {
        const float limit = 2.0F * std::sin(theta_max / DEG) /
                                (core::WAVEL.WAVE * std::sqrt(INDC_STATE.GSTAR(k, k))) +
                            1.0F;
        if (!(limit >= 0.0F && limit < static_cast<float>(MAX_INDEX_LIMIT + 1))) return false;
        lim[k - 1] = static_cast<int>(limit);
    }
    return true;
}

// The search stops at the pair that would be searched next, unless a trial before it indexes
// all that a trial can.
static void stop_at_next_pair(Search& search, const std::string& why, bool tolerances_help) {
    search.ending = {search.tasks.size(), Close::stopped, why, tolerances_help};
}

// The search ends before its report: UB stays as it was before INDC.
static void stop_search(const std::string& why, bool tolerances_help) {
    core::WRITE_OUT(" INDC stopped: " + why);
    core::WRITE_OUT(
        tolerances_help
            ? " Orientation matrix unchanged; narrower tolerances make the search smaller."
            : " Orientation matrix unchanged.");
}

// The box that holds the index limits of every pair: those of the largest listed 2theta (the
// limits fall again beyond 178 degrees, so every reflection's own are taken).
static bool search_box(Search& search) {
    if (search.boxed) return true;
    for (int n = 1; n <= INDC_STATE.NSEL; ++n) {
        std::array<int, 3> lim{};
        if (!index_limits(std::abs(search.obs[n - 1].angles(1)), lim)) {
            stop_at_next_pair(
                search,
                "index limits beyond" + I(MAX_INDEX_LIMIT, 4) + " for this cell and wavelength",
                false);
            return false;
        }
        for (std::size_t k = 0; k < 3; ++k) search.box[k] = std::max(search.box[k], lim[k]);
    }
    search.boxed = true;
    return true;
}

// Squared reciprocal length at the given 2theta (degrees, the search's factor), in double.
static double q_at(double two_theta) {
    const double s = std::sin(std::clamp(two_theta, 0.0, 180.0) / 2.0 / DEG);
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
static void count_margins(Search& search) {
    constexpr double MARGIN = 0.01;  // degrees beyond the fixed window
    Mat3 g;
    float det = 0.0F;
    static_cast<void>(MINV(INDC_STATE.GSTAR, g, det));  // G* of a possible cell is regular
    int at_zero = 0;
    search.reachable = 0;
    for (int n = 1; n <= INDC_STATE.NSEL; ++n) {
        Observed& o = search.obs[n - 1];
        const double listed = o.angles(1);
        const double low = listed - TWOTHETA_WINDOW - MARGIN;
        o.q_low = low > 0.0 ? q_at(low) : 0.0;
        o.q_high = listed + TWOTHETA_WINDOW + MARGIN > 0.0
                       ? q_at(listed + TWOTHETA_WINDOW + MARGIN) * 1.001
                       : -1.0;
        o.countable = countable(o, g);
        if (o.countable) ++search.reachable;
        if (o.angles(1) == 0.0F) ++at_zero;
    }
    if (at_zero >= 2) search.reachable = INDC_STATE.NSEL;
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
// per reflection. False when more than the bound fit.
static bool fitting_triples(Search& search, int n) {
    Observed& o = search.obs[n - 1];
    if (o.fitted) return true;
    const float tth = std::abs(o.angles(1));
    const float tol = INDC_STATE.TOL_2THETA;
    const double qlo = tth - tol > 0.0F ? q_at(tth - tol) : 0.0;
    const double qhi = q_at(static_cast<double>(tth) + tol);
    const std::array<int, 3>& lim = search.box;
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
            if (o.fits.size() > MAX_FITS) {
                stop_at_next_pair(search,
                                  "more than" + I(static_cast<long long>(MAX_FITS), 6) +
                                      " indices fit the 2Theta of list entry" +
                                      I(INDC_STATE.IPOINT[n - 1], 3),
                                  true);
                return false;
            }
        }
    }
    o.fitted = true;
    return true;
}

// The fits of a reflection within the limits of one pair, laid out for the comparison of
// angles: G* h by components and the square root of h' G* h, in blocks of BLOCK values (the
// places that pad the last block compare false).
struct Side {
    static constexpr std::size_t BLOCK = 4;
    std::vector<const Fit*> fits;
    std::vector<float> gx, gy, gz, root;
};

static bool is_within(const Fit& f, const std::array<int, 3>& lim) {
    return std::abs(f.h(1)) <= static_cast<float>(lim[0]) &&
           std::abs(f.h(2)) <= static_cast<float>(lim[1]) &&
           std::abs(f.h(3)) <= static_cast<float>(lim[2]);
}

static std::size_t count_within(const std::vector<Fit>& fits, const std::array<int, 3>& lim) {
    return static_cast<std::size_t>(std::count_if(
        fits.begin(), fits.end(), [&lim](const Fit& f) { return is_within(f, lim); }));
}

static Side within(const std::vector<Fit>& fits, const std::array<int, 3>& lim) {
    Side side;
    for (const Fit& f : fits) {
        if (is_within(f, lim)) {
            side.fits.push_back(&f);
            side.gx.push_back(f.gh(1));
            side.gy.push_back(f.gh(2));
            side.gz.push_back(f.gh(3));
            side.root.push_back(f.root);
        }
    }
    const std::size_t padded = (side.fits.size() + Side::BLOCK - 1) / Side::BLOCK * Side::BLOCK;
    side.gx.resize(padded, 0.0F);
    side.gy.resize(padded, 0.0F);
    side.gz.resize(padded, 0.0F);
    side.root.resize(padded, std::numeric_limits<float>::quiet_NaN());
    return side;
}

// The fits k to k + 3 of the side whose angle to h may lie within the window of cosines
// [low, high] (times the root of h' G* h), as bits 0 to 3; the exact test decides for them.
// The four are compared at once, in the compiler's vector lanes.
static unsigned near_fits(const Hkl& h, float low, float high, const Side& side, std::size_t k) {
    using Lanes = float __attribute__((vector_size(Side::BLOCK * sizeof(float))));
    using Mask = int __attribute__((vector_size(Side::BLOCK * sizeof(int))));
    const auto lanes = [k](const std::vector<float>& v) {
        Lanes l;
        std::memcpy(&l, &v[k], sizeof l);
        return l;
    };
    const Lanes s = h(1) * lanes(side.gx) + h(2) * lanes(side.gy) + h(3) * lanes(side.gz);
    const Lanes root = lanes(side.root);
    static_assert(Side::BLOCK == 4, "one bit per lane");
    const Mask m = (s >= low * root) & (s <= high * root) & Mask{1, 2, 4, 8};
    return static_cast<unsigned>(m[0] | m[1] | m[2] | m[3]);
}

// What a pair's search ends with: all its trials tried, a trial that indexes all that a trial
// can, more trials than the bound, or left because its trials are no longer needed.
enum class PairEnd { searched, all_indexed, stopped, left };

// What a quick look at a selected reflection under a trial tells.
enum class Look { indexed, missed, unsure };

// The reflection under the trial whose triad of calculated directions is tc, from its
// direction z carried into the crystal's Cartesian frame. The trial matrix is then
// tphi inverse(tc) B, taken here with the transposed triad for the inverse: its indices and
// direction differ from the trial's own by rounding only, so an index near a half, or a
// deviation near the tolerance, leaves the look unsure. Indices that are sure are the trial's
// own; h' G* h of them outside the reflection's window (wider than the fixed 2theta window)
// misses for sure.
static Look quick_look(const Search& search, const Observed& o, const Vec3& z) {
    if (o.d == 0.0F) return Look::missed;
    const Vec3 bz = product(search.binv, z);
    Hkl h;
    for (int i = 1; i <= 3; ++i) {
        const float x = bz(i) / o.d;
        const float r = std::round(x);
        if (!(std::abs(x - r) < 0.499F - 1.0E-5F * std::abs(x))) return Look::unsure;
        h(i) = r;
    }
    if (is_zero(h)) return Look::missed;
    const double q = MULTVMV(h, INDC_STATE.GSTAR, h);
    if (!(q >= o.q_low && q <= o.q_high)) return Look::missed;
    const Vec3 bh = product(CRYSTAL_BLOCK.BMAT, h);
    const float c = dot(z, bh) / (o.u_length * RLENGTH(bh));
    constexpr float MARGIN = 1.0E-5F;
    if (c >= search.cos_tol + MARGIN) return Look::indexed;
    if (c < search.cos_tol - MARGIN) return Look::missed;
    return Look::unsure;
}

// Whether the trial of the calculated triad tc of the given pair may rank above `floor`:
// false as soon as the misses that the quick looks are sure of leave too few.
static bool may_beat_best(const Search& search, const PairFrame& frame, const Mat3& tc,
                          std::size_t task, std::uint64_t floor) {
    const int nsel = INDC_STATE.NSEL;
    int possible = nsel;
    for (int k = 0; k < nsel; ++k) {
        const int n = frame.order[k];
        const Vec3 z = product(tc, frame.w[n - 1]);
        if (quick_look(search, search.obs[n - 1], z) != Look::missed) continue;
        if (rank(--possible, task) <= floor) return false;
    }
    return true;
}

// Raises the best rank of the search to r, unless another thread has passed it already.
static void raise_best(Search& search, std::uint64_t r) {
    std::uint64_t current = search.best_rank.load();
    while (current < r && !search.best_rank.compare_exchange_weak(current, r)) {
    }
}

// One candidate (h1, h2) of the pair: its trial matrix and count. The trial is built and
// counted exactly only when a quick look leaves it a chance to rank above the best so far.
static PairEnd try_candidate(Search& search, const Fit& f1, const Fit& f2, const PairFrame& frame,
                             std::size_t task) {
    PairResult& result = search.results[task];
    if (++result.trials > search.max_trials) return PairEnd::stopped;
    // Parallel calculated directions give no triad (as MAKEUB finds).
    if (RLENGTH(vector_product(f1.hc, f2.hc)) <= PARALLEL_SINE * f1.hc_length * f2.hc_length) {
        return PairEnd::searched;
    }
    const std::uint64_t floor = search.best_rank.load(std::memory_order_relaxed);
    if (!may_beat_best(search, frame, MAKEBASIS(f1.hc, f2.hc), task, floor)) {
        return PairEnd::searched;
    }
    Mat3 trial;
    if (MAKEUB(f1.h, f2.h, frame.tphi, trial) != 0) return PairEnd::searched;
    Mat3 inverse;
    float det = 0.0F;
    static_cast<void>(MINV(trial, inverse, det));  // a triad is never singular
    // The count that passes the floor: the floor's own from an earlier pair, one more from this
    // pair or a later one.
    const int wanted = count_of(floor) + (rank(count_of(floor), task) > floor ? 0 : 1);
    const int count = TESTREF(search, trial, inverse, wanted);
    if (rank(count, task) <= floor) return PairEnd::searched;
    result.best = {count, f1.h, f2.h, frame.i1, frame.i2, trial};
    raise_best(search, rank(count, task));
    if (count < search.reachable) return PairEnd::searched;
    result.ended_at = result.trials;
    std::size_t last = search.last_needed.load();
    while (task < last && !search.last_needed.compare_exchange_weak(last, task)) {
    }
    return PairEnd::all_indexed;
}

// Whether the trials of the pair can no longer change the answer.
static bool not_needed(const Search& search, std::size_t task) {
    return search.settled.load(std::memory_order_relaxed) ||
           search.last_needed.load(std::memory_order_relaxed) < task;
}

// The frame of the pair i1, i2.
static std::unique_ptr<PairFrame> pair_frame(const Search& search, int i1, int i2) {
    auto frame = std::make_unique<PairFrame>();
    frame->i1 = i1;
    frame->i2 = i2;
    frame->tphi = MAKEBASIS(search.obs[i1 - 1].unit, search.obs[i2 - 1].unit);
    const Mat3 tphi_transposed = transposed(frame->tphi);
    const int nsel = INDC_STATE.NSEL;
    int k = 0;
    for (int n = 1; n <= nsel; ++n) {
        const Vec3& u = search.obs[n - 1].u;
        Vec3& w = frame->w[n - 1];
        w = product(tphi_transposed, u);
        if (n != i1 && n != i2) frame->order[k++] = n;
    }
    frame->order[k++] = i1;
    frame->order[k] = i2;
    return frame;
}

// Tries every index pair of the selected reflections of one task against the observed angle
// between them. The cosine of each index pair's angle is compared with the cosines of the
// tolerance window first (with a margin for rounding); only a pair near the window has its
// angle formed and tested as the search always has.
static PairEnd search_pair(Search& search, std::size_t task) {
    const PairTask& t = search.tasks[task];
    const int i1 = t.i1;
    const int i2 = t.i2;
    const float phi_obs = t.phi_obs;
    const std::array<int, 3>& lim = t.lim;
    const Side first = within(search.obs[i1 - 1].fits, lim);
    const Side second = within(search.obs[i2 - 1].fits, lim);
    const float tol = INDC_STATE.TOL_ANGLE;
    constexpr float MARGIN = 1.0E-4F;
    const float cos_low = std::cos(std::min(phi_obs + tol, 180.0F) / DEG) - MARGIN;
    const float cos_high = std::cos(std::max(phi_obs - tol, 0.0F) / DEG) + MARGIN;
    const std::unique_ptr<PairFrame> frame = pair_frame(search, i1, i2);
    const std::size_t padded = second.root.size();
    for (const Fit* f1 : first.fits) {
        if (not_needed(search, task)) return PairEnd::left;
        const float low = cos_low * f1->root;
        const float high = cos_high * f1->root;
        for (std::size_t k = 0; k < padded; k += Side::BLOCK) {
            for (unsigned bits = near_fits(f1->h, low, high, second, k); bits != 0;
                 bits &= bits - 1) {
                const Fit* f2 = second.fits[k + static_cast<std::size_t>(std::countr_zero(bits))];
                const float c = MULTVMV(f1->h, f2->gh) / std::sqrt(f1->q * f2->q);
                if (c < -1.0F || c > 1.0F) continue;
                if (std::abs(std::acos(c) * DEG - phi_obs) >= tol) continue;
                const PairEnd end = try_candidate(search, *f1, *f2, *frame, task);
                if (end != PairEnd::searched) return end;
            }
        }
    }
    return PairEnd::searched;
}

// One line of the final table: the indices, the listed angles, the angular deviation and the
// calculated 2theta; a reflection that indexes as 0 0 0 has no direction and is skipped.
static void report_line(const Observed& o, int n, const Mat3& ubinv) {
    const Hkl h = indices_of(o, ubinv);
    if (is_zero(h)) {
        core::WRITE_OUT(" List entry" + I(INDC_STATE.IPOINT[n - 1], 3) +
                        " indexes as 0 0 0 and is skipped");
        return;
    }
    float tth = 0.0F;
    static_cast<void>(two_theta_of(MULTVMV(h, INDC_STATE.GSTAR, h), tth));  // 180 when unreachable
    std::string line;
    for (int i = 1; i <= 3; ++i) line += I(static_cast<long long>(h(i)), 5);
    for (int i = 1; i <= 4; ++i) line += F(o.angles(i), 10, 3);
    const Vec3 v = product(CRYSTAL_BLOCK.UB, h);
    line += F(static_cast<float>(printed_deviation(o.unit, v)), 10, 3);
    core::WRITE_OUT(line + X(2) + F(tth, 10, 2));
}

static void report(const Search& search, const Candidate& best) {
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT(" The best solution matches" + I(best.count, 3) + " of" +
                    I(INDC_STATE.NSEL, 3) + " reflections, as follows:");
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT(X(59) + "angular" + X(6) + "calc");
    core::WRITE_OUT(
        "    h    k    l    2theta     omega      chi      phi     deviation    2theta");
    core::WRITE_OUT_CR(1);
    if (best.count > 0) CRYSTAL_BLOCK.UB = best.ub;
    // Without a candidate the matrix from before INDC stays; one that cannot give indices
    // (a singular matrix typed with OM) has no table to show.
    if (!orientation_is_valid(CRYSTAL_BLOCK.UB)) {
        core::WRITE_OUT(INVALID_UB_TEXT);
        return;
    }
    Mat3 ubinv;
    float det = 0.0F;
    static_cast<void>(MINV(CRYSTAL_BLOCK.UB, ubinv, det));  // a valid matrix is regular
    for (int n = 1; n <= INDC_STATE.NSEL; ++n) report_line(search.obs[n - 1], n, ubinv);
}

// The pairs to search, in the search's order, up to the first at which the search would end
// before its report: two reflections at 2theta 0, or a search past the index limit or the
// fitting indices; the index pairs each compares, summed. The index triples that fit each
// reflection are formed here, once.
static void plan_pairs(Search& search) {
    const int nsel = INDC_STATE.NSEL;
    long long pairs = 0;  // index pairs to compare
    for (int i1 = 1; i1 < nsel; ++i1) {
        for (int i2 = i1 + 1; i2 <= nsel; ++i2) {
            const Observed& o1 = search.obs[i1 - 1];
            const Observed& o2 = search.obs[i2 - 1];
            const float phi_obs = arccos_degrees(dot(o1.unit, o2.unit));
            if (phi_obs <= MIN_PAIR_ANGLE) continue;
            const float m = std::max(std::abs(o1.angles(1)), std::abs(o2.angles(1)));
            if (m == 0.0F) {
                search.ending = {search.tasks.size(), Close::zero_two_theta, {}, false};
                return;
            }
            std::array<int, 3> lim{};
            if (!search_box(search)) return;
            static_cast<void>(index_limits(m, lim));  // within the box, so within the bound
            if (!fitting_triples(search, i1)) return;
            const std::size_t first = count_within(search.obs[i1 - 1].fits, lim);
            if (first == 0) continue;
            if (!fitting_triples(search, i2)) return;
            const std::size_t second = count_within(search.obs[i2 - 1].fits, lim);
            pairs += static_cast<long long>(first) * static_cast<long long>(second);
            search.tasks.push_back({i1, i2, phi_obs, lim, pairs});
        }
    }
}

// Searches the next pair in order; false when none is left or needed.
static bool search_next_pair(Search& search) {
    const std::size_t task = search.next_task.fetch_add(1);
    if (task >= search.tasks.size() || not_needed(search, task)) return false;
    PairResult& result = search.results[task];
    if (search_pair(search, task) == PairEnd::stopped) result.trials = search.max_trials + 1;
    {
        const std::lock_guard<std::mutex> lock(search.mutex);
        result.done.store(true);
    }
    search.finished.notify_one();
    return true;
}

// A thread of the search: once the pairs are planned, takes the next pair in order until none
// is left or needed.
static void search_pairs(Search& search) {
    {
        std::unique_lock<std::mutex> lock(search.mutex);
        search.started.wait(lock, [&search] { return search.go; });
    }
    while (search_next_pair(search)) {
    }
}

// Starts up to n threads of the search; as many as the system lets start (a process limit may
// refuse any of them), none at all included.
static std::vector<std::jthread> start_threads(Search& search, std::size_t n) {
    std::vector<std::jthread> threads;
    threads.reserve(n);
    for (std::size_t t = 0; t < n; ++t) {
        try {
            threads.emplace_back([&search] { search_pairs(search); });
        } catch (const std::system_error&) {
            break;  // refused: the search goes on with those already running
        }
    }
    return threads;
}

SearchBounds search_bounds(int threads, double share) {
    const auto bound = [threads, share](long long per_thread) {
        return std::max(1LL, std::llround(static_cast<double>(per_thread) * threads * share));
    };
    return {bound(PAIRS_PER_THREAD), bound(TRIALS_PER_THREAD)};
}

// The pairs whose index pairs to compare pass the bound are not searched: the search stops at
// the first of them, unless a trial before it indexes all that a trial can.
static void bound_pairs(Search& search, long long max_pairs) {
    const auto past = std::find_if(search.tasks.begin(), search.tasks.end(),
                                   [max_pairs](const PairTask& t) { return t.pairs > max_pairs; });
    if (past == search.tasks.end()) return;
    search.tasks.erase(past, search.tasks.end());
    stop_at_next_pair(search, "more than" + I(max_pairs, 14) + " index pairs to compare", true);
}

// The bounds of time for the threads that started (the calling thread alone when none did),
// no more than there are pairs to search: fewer pairs may make fewer threads work.
static void bound_search(Search& search, std::size_t threads) {
    const double share = INDC_STATE.BOUND_SHARE;
    for (;;) {
        const auto working = static_cast<int>(
            std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(search.tasks.size(), 1)));
        const std::size_t before = search.tasks.size();
        const SearchBounds b = search_bounds(working, share);
        bound_pairs(search, b.pairs);
        search.max_trials = b.trials;
        if (search.tasks.size() == before) return;
    }
}

// Threads for the search: one per core, or as set, and no more than there are pairs.
static std::size_t thread_count(std::size_t tasks) {
    std::size_t n = INDC_STATE.THREADS > 0 ? static_cast<std::size_t>(INDC_STATE.THREADS)
                                           : std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(n, 1, std::max<std::size_t>(tasks, 1));
}

// Runs the pairs' searches on the threads and takes their results in the search's order, as
// they come, keeping the window drawn meanwhile. Returns the pair whose trial indexed all that
// a trial can, or the number of pairs when none did; a trial count past the bound stops the
// search there.
static std::size_t run_pairs(Search& search) {
    std::vector<std::jthread> threads = start_threads(search, thread_count(search.tasks.size()));
    bound_search(search, threads.size());
    const std::size_t tasks = search.tasks.size();
    search.results = std::make_unique<PairResult[]>(tasks);
    search.best_rank = rank(0, 0);
    {
        const std::lock_guard<std::mutex> lock(search.mutex);
        search.go = true;
    }
    search.started.notify_all();
    long long trials = 0;  // of the pairs taken so far
    std::size_t next = 0;
    std::unique_lock<std::mutex> lock(search.mutex);
    while (next < tasks) {
        if (!search.results[next].done.load()) {
            if (threads.empty()) {
                // No thread could be started: the calling thread searches the pairs itself.
                lock.unlock();
                static_cast<void>(search_next_pair(search));
                core::keep_window_drawn();
                lock.lock();
                continue;
            }
            search.finished.wait_for(lock, std::chrono::milliseconds(20));
            lock.unlock();
            core::keep_window_drawn();  // the threads never touch the window
            lock.lock();
            continue;
        }
        const PairResult& result = search.results[next];
        if (result.ended_at > 0 && trials + result.ended_at <= search.max_trials) break;
        trials += result.trials;
        if (result.ended_at > 0 || trials > search.max_trials) {
            stop_at_next_pair(search, "more than" + I(search.max_trials, 11) + " trial matrices",
                              true);
            search.ending.at = next;
            break;
        }
        ++next;
    }
    search.settled = true;
    lock.unlock();
    threads.clear();  // joined
    return next;
}

// The first trial in the search's order that indexes most, among the pairs before `end` and
// the one at it.
static Candidate best_of(const Search& search, std::size_t end) {
    std::uint64_t best_rank = rank(0, 0);
    Candidate best;
    for (std::size_t task = 0; task <= end && task < search.tasks.size(); ++task) {
        const Candidate& c = search.results[task].best;
        if (c.count > 0 && rank(c.count, task) > best_rank) {
            best_rank = rank(c.count, task);
            best = c;
        }
    }
    return best;
}

// The search over all pairs of selected reflections. UB is written only with the best trial
// when the search reaches its report; every other ending leaves the matrix from before INDC.
static void GENUB() {
    CRYSTAL_BLOCK.BMAT = MAKEB(CRYSTAL_BLOCK.CELL, INDC_STATE.GSTAR);
    const int nsel = INDC_STATE.NSEL;
    auto search = std::make_unique<Search>();
    for (int n = 1; n <= nsel; ++n) search->obs[n - 1] = observed(n);
    float det = 0.0F;
    static_cast<void>(MINV(CRYSTAL_BLOCK.BMAT, search->binv, det));  // B of a cell is regular
    search->cos_tol = std::cos(INDC_STATE.TOL_ANGLE / DEG);
    count_margins(*search);
    if (REFPICK(*search) == 0) {
        core::WRITE_OUT("  Error in Picking Two Reflections - Job aborted.");
        return;
    }
    plan_pairs(*search);
    const std::size_t end = run_pairs(*search);
    const Ending& ending = search->ending;
    if (end < search->tasks.size() && end < ending.at) {
        report(*search, best_of(*search, end));
    } else if (ending.close == Close::stopped) {
        stop_search(ending.why, ending.tolerances_help);
    } else if (ending.close == Close::zero_two_theta) {
        core::WRITE_OUT_CR(1);
        core::WRITE_OUT(" Maximum 2Theta is ZERO.  Job aborted.");
    } else {
        report(*search, best_of(*search, end));
    }
}

// The keyword: select the used reflections, form the reciprocal metric and ask.
static void select_and_ask() {
    IndcState& s = INDC_STATE;
    const core::ReflectionList& list = core::REFLECTION_LIST;
    s.NSEL = 0;
    for (int i = 1; i <= list.NREF; ++i) {
        if (list.USE[i - 1] != 0) s.IPOINT[s.NSEL++] = i;
    }
    if (s.NSEL < 3) {
        core::WRITE_OUT("Number of Reflections is too small for INDC");
        return;
    }
    const float det = METR(CRYSTAL_BLOCK.CELL, s.GSTAR);
    const bool finite =
        std::all_of(s.GSTAR.e.begin(), s.GSTAR.e.end(), [](float x) { return std::isfinite(x); });
    if (!(det > 0.0F) || !finite) {
        core::WRITE_OUT(" Error in Cell: Determinant of G = " +
                        F(runtime::finite_or_wide(det), 12, 3));
        return;
    }
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_INDC;
    core::SET_PROMPT(TOLERANCE_PROMPT);
}

// The answer: two tolerances; an item not given keeps its value from the last INDC, and 0
// means 1 degree.
static void answer() {
    float tol_2theta = INDC_STATE.TOL_2THETA;
    float tol_angle = INDC_STATE.TOL_ANGLE;
    if (core::read_typed(core::COMMAND_STATE.INPUT_LINE.view(), {tol_2theta, tol_angle}) > 0) {
        core::SET_PROMPT(TOLERANCE_PROMPT);
        return;
    }
    if (tol_2theta == 0.0F) tol_2theta = 1.0F;
    if (tol_angle == 0.0F) tol_angle = 1.0F;
    if (!(tol_2theta > 0.0F && tol_2theta <= MAX_TOL_2THETA) ||
        !(tol_angle > 0.0F && tol_angle <= MAX_TOL_ANGLE)) {
        core::WRITE_OUT(" Tolerances refused: 2Theta above 0 up to" + F(MAX_TOL_2THETA, 5, 1) +
                        ", angles above 0 up to" + F(MAX_TOL_ANGLE, 5, 1));
        core::WRITE_OUT(" degrees: a negative one lets no index fit, a wider one nearly any.");
        core::SET_PROMPT(TOLERANCE_PROMPT);
        return;
    }
    INDC_STATE.TOL_2THETA = tol_2theta;
    INDC_STATE.TOL_ANGLE = tol_angle;
    GENUB();
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

void use_search_threads(int count) {
    INDC_STATE.THREADS = count;
}

void INDXC() {
    if (core::COMMAND_STATE.INPUT_STATE == core::PENDING_INDC) {
        answer();
    } else {
        select_and_ask();
    }
}

}  // namespace crystal
