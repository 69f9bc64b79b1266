#include "crystal/indexing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "core/command_state.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/indexing_search.h"
#include "crystal/indexing_trials.h"
#include "crystal/matrix.h"
#include "runtime/format.h"

namespace crystal {

using runtime::F;
using runtime::I;
using runtime::X;

// The tolerances that keep the search meaningful (degrees): a negative one lets no index fit,
// a wider one lets nearly every index triple, or every pair of them, fit.
static constexpr float MAX_TOL_2THETA = 10.0F;
static constexpr float MAX_TOL_ANGLE = 45.0F;

static constexpr std::string_view TOLERANCE_PROMPT =
    "Tolerance for 2Theta and Eulerian angles  <1.0,1.0>: ";

// Degrees between the observed direction u and the calculated vector v for the printed table,
// evaluated in double (TESTREF takes it in single precision): in single precision a cosine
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
    return clamped_acos(uv / std::sqrt(uu * vv)) * static_cast<double>(INDC_DEG);
}

// The search ends before its report: UB stays as it was before INDC.
static void stop_search(const std::string& why, bool tolerances_help) {
    core::WRITE_OUT(" INDC stopped: " + why);
    core::WRITE_OUT(
        tolerances_help
            ? " Orientation matrix unchanged; narrower tolerances make the search smaller."
            : " Orientation matrix unchanged.");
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

// The search over all pairs of selected reflections. UB is written only with the best trial
// when the search reaches its report; every other ending leaves the matrix from before INDC.
static void GENUB() {
    CRYSTAL_BLOCK.BMAT = MAKEB(CRYSTAL_BLOCK.CELL, INDC_STATE.GSTAR);
    const int nsel = INDC_STATE.NSEL;
    auto search = std::make_unique<Search>();
    for (int n = 1; n <= nsel; ++n) search->obs[n - 1] = observed(n);
    float det = 0.0F;
    static_cast<void>(MINV(CRYSTAL_BLOCK.BMAT, search->binv, det));  // B of a cell is regular
    search->cos_tol = std::cos(INDC_STATE.TOL_ANGLE / INDC_DEG);
    search->reachable = count_margins(search->obs);
    if (REFPICK(search->obs) == 0) {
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
