/*
 * Centres a reflection on the diffractometer by repeated step scans and offers the result for the
 * reflection list. Control runs from CNTR through CENTER, which makes coarse searches with MTSTEP,
 * refines chi and omega through MINICENTER and, when both sides are asked for, repeats the work at
 * -2theta to find the 2theta zero. Failures travel upwards as ifnd in the result structs, while
 * ABORT is a separate global state that has to be tested after the motor, shutter and scan calls.
 * The outcome is kept in centring_dialogue between two calls of CNTR: the first measures and asks
 * a question, the second takes the answer.
 */
#include "measure/centring.h"

#include <array>
#include <cmath>
#include <string>

#include "control/motors.h"
#include "control/moves.h"
#include "control/scans.h"
#include "control/shutter.h"
#include "control/stop.h"
#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/log_switches.h"
#include "core/motor_params.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/scan_plot.h"
#include "core/shell_hooks.h"
#include "core/softlimits.h"
#include "core/wavel.h"
#include "core/window.h"
#include "crystal/geometry.h"
#include "measure/centring_steps.h"
#include "measure/peak_fit.h"
#include "measure/std_data.h"
#include "runtime/format.h"

namespace measure {

namespace {

using core::Setting;
using runtime::F;
using runtime::I;

using core::aborted;

// The motor a search follows: 2theta for the omega/2theta and 2theta scans.
int followed_motor(int itype) {
    // For the other scan types the type code doubles as the motor number, so a new scan type whose
    // code is not a motor needs its own case here.
    return itype == control::SCAN_OMEGA_2THETA || itype == control::SCAN_2THETA ? 1 : itype;
}

// A drive within the search or to a fitted centre, never past a software limit. True when it
// was refused (or failed: ABORT set).
bool refused_drive(int m, float target, int icheck) {
    // A device refusal counts only with icheck 2; under SEARCH_CHECK the same return code passes
    // as a drive that was made.
    const int ifail = control::DRIVE(m, target, icheck);
    return aborted() || ifail == core::LIMITS_REFUSED ||
           (icheck == 2 && ifail == core::LIMITS_DEVICE);
}

// The searches drive with the device test off, as they move within a peak; the limits hold.
constexpr int SEARCH_CHECK = 1;
// Drives to fitted centres and to the other side test the limits and the sample device.
constexpr int CENTRE_CHECK = 2;

// The slit position that sets the chi width.
float centring_slit() {
    // GETSLIT may end in ABORT, so callers test aborted() before they use the width.
    return core::CONFIG_WORDS.NSLIT == 1 ? control::GETSLIT(1) : SLIT_WITHOUT_MOTORS;
}

// A step scan: its points, counts (also as reals, for the fits and the plot), the count time
// used per point, and the first point holding the largest count.
struct StepScan {
    control::ScanCounts counts{};
    control::ScanPoints x{};
    std::array<float, control::MAXSCAN> y{};
    float tout = 0.0F;
    std::size_t imax = 0;
};

// Scans n points centred on the present position. False when the scan was refused or failed
// (ABORT set).
bool step_scan(int itype, float step, float time, int n, StepScan& s) {
    // False covers both an abort and a refusal, so callers test aborted() next and report
    // CENTRE_BEYOND_LIMITS only when it is not set.
    const control::ScanResult scan = control::RUNSCAN(itype, step, time, n);
    if (aborted() || scan.status != 0) return false;
    s.counts = scan.counts;
    s.x = scan.x;
    s.tout = scan.tout;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        s.y[i] = static_cast<float>(s.counts[i]);
        // The strict comparison keeps the first of equal maxima. imax is not reset here, so s must
        // be fresh for each scan; MTSTEP declares it inside its loop for that reason.
        if (s.y[i] > s.y[s.imax]) s.imax = i;
    }
    return true;
}

// Whether the fit of a final scan found a peak within it; a line says so when not.
bool found_in_fit(const StepScan& s, int n, std::span<const float> ycalc,
                  std::span<const float> params, float fwhm, float area, float centre,
                  std::string_view scan, bool whole_peak) {
    // The arrays hold MAXSCAN entries but only the first n were scanned, so the spans are cut to n
    // to keep the unused tail out of the test. The largest count goes in as a rate, divided by the
    // time used per point.
    const auto points = static_cast<std::size_t>(n);
    const FinalScanFit fit{params,
                           fwhm,
                           area,
                           centre,
                           std::span(s.x).first(points),
                           std::span(s.y).first(points),
                           ycalc.first(points),
                           s.y[s.imax] / s.tout,
                           whole_peak};
    if (fitted_peak_found(fit)) return true;
    core::WRITE_OUT(" No peak in the final " + std::string(scan) + " scan");
    return false;
}

// True means refused, the opposite sense of valid, so callers can return at once on true.
bool refuse_points(int n, bool valid, std::string_view scan) {
    if (valid) return false;
    core::WRITE_OUT(" Number of steps of the final " + std::string(scan) +
                    " scan out of range:" + I(n, 8));
    return true;
}

// A centring that failed for lack of a peak; a failure beyond the limits stays one.
void mark_failed(int& ifnd) {
    if (ifnd == 0) ifnd = CENTRE_FAILED;
}

// The failure exit of CENTER: the positions listed, the shutter closed.
void center_failed(int& ifnd) {
    // The flag is settled first, so it is set even if reading the positions aborts. That exit
    // skips OFBEAM; CNTR then closes the shutter through close_after_abort.
    mark_failed(ifnd);
    Setting a;
    control::RDALLMTR(a);
    if (aborted()) return;
    core::WRITE_OUT("MOTOR POSITIONS AFTER FAILURE OF CENTER: ");
    core::WRITE_OUT(F(a(1), 10, 4) + F(a(2), 10, 4) + F(a(3), 10, 4) + F(a(4), 10, 4));
    control::OFBEAM();
}

// A search's rates against MINRATE and the ratio MAXMIN.
bool too_weak(float cmax) {
    return cmax < core::CENTER_PARMS.MINRATE;
}
bool too_flat(float cmax, float cmin) {
    // With MAXMIN 4, rates of 100 and 30 give 0.3, above 0.25, and the scan is too flat; 100 and
    // 20 give 0.2 and pass. Callers test too_weak first, so with a positive MINRATE a zero cmax
    // does not reach this division.
    return cmin / cmax > 1.0F / core::CENTER_PARMS.MAXMIN;
}

// The searches at the present side: omega, omega/2theta, omega again with half the step, and
// chi. 0, or the failure flag with the failure line written.
int search_this_side(float step1) {
    // Each search starts where the previous one left the motors, so the order matters. The rate
    // has to be tested as well as ifnd, because MTSTEP reports a peak it could not find by cmax 0
    // alone. After the first failure fail is set and the remaining searches are skipped.
    SearchResult r = MTSTEP(control::SCAN_OMEGA, step1, 0.5F);
    if (aborted()) return r.ifnd;
    const char* fail = nullptr;
    if (too_weak(r.cmax)) {
        fail = " Failure in Center: peak too weak on initial omega scan";
    } else if (r.ifnd != 0) {
        fail = "Failure in Center during initial omega scan";
    } else if (too_flat(r.cmax, r.cmin)) {
        fail = "Failure in Center: cmax/cmin on initial omega scan";
    }
    if (fail == nullptr) {
        r = MTSTEP(control::SCAN_OMEGA_2THETA, 2.0F * step1, 0.5F);
        if (aborted()) return r.ifnd;
        if (r.ifnd != 0) {
            fail = "Failure in Center during 2theta scan";
        } else if (too_weak(r.cmax)) {
            fail = "Failure in Center: cmax<minct on 2theta scan";
        } else if (too_flat(r.cmax, r.cmin)) {
            fail = "Failure in Center: cmax/cmin on 2theta scan";
        }
    }
    if (fail == nullptr) {
        r = MTSTEP(control::SCAN_OMEGA, step1 / 2.0F, 0.5F);
        if (aborted()) return r.ifnd;
        if (r.ifnd != 0) {
            fail = "Failure in Center during second omega scan";
        } else if (too_weak(r.cmax)) {
            fail = "Failure in Center: cmax<minct on second omega scan";
        }
    }
    if (fail == nullptr) {
        const float tth = control::RDMTR(1);
        if (aborted()) return r.ifnd;
        const float slit = centring_slit();
        if (aborted()) return r.ifnd;
        // The chi step depends on 2theta, so it is worked out only now, from the position the
        // omega/2theta search has settled on.
        r = MTSTEP(control::SCAN_CHI, initial_chi_step(chi_width(tth, slit)), 0.5F);
        if (aborted()) return r.ifnd;
        if (r.ifnd != 0) {
            fail = "Failure in Center on initial chi scan";
        } else if (too_weak(r.cmax)) {
            fail = "Failure in Center: cmax < minct on initial chi scan";
        }
    }
    if (fail == nullptr) return r.ifnd;
    core::WRITE_OUT(fail);
    mark_failed(r.ifnd);
    return r.ifnd;
}

// CNTR's other side: the same reflection at -2theta, the true 2theta and its zero from the two
// sides, and the drive to the centred setting. r.ifnd set on failure; a failed profile
// (profile_failed) ends without the failure exit. The profile's eta and chi2 become the
// centring's; the width at the present side stands.
void other_side(CenterResult& r, bool& profile_failed, float step1) {
    profile_failed = false;
    // The drive from tt0 to -tt0 is made with the shutter closed, and the beam is opened again
    // only after WAIT.
    control::OFBEAM();
    if (aborted()) return;
    Setting a;
    control::RDALLMTR(a);
    if (aborted()) return;
    const float tt0 = a(1);
    const float om0 = a(2);
    const float s1 = tt0 / 2.0F + om0;
    if (refused_drive(1, -tt0, CENTRE_CHECK)) {
        r.ifnd = CENTRE_BEYOND_LIMITS;
        return;
    }
    control::WAIT();
    if (aborted()) return;
    control::ONBEAM();
    if (aborted()) return;
    SearchResult search = MTSTEP(control::SCAN_OMEGA, step1, 0.5F);
    r.ifnd = search.ifnd;
    if (aborted()) return;
    if (r.ifnd != 0 || too_weak(search.cmax)) {
        mark_failed(r.ifnd);
        return;
    }
    search = MTSTEP(control::SCAN_OMEGA_2THETA, 2.0F * step1, later_count_time(search.cmax, 0.25F));
    r.ifnd = search.ifnd;
    if (aborted()) return;
    if (r.ifnd != 0 || too_weak(search.cmax)) {
        mark_failed(r.ifnd);
        return;
    }
    const float time = later_count_time(search.cmax, 0.25F);
    const float tth = control::RDMTR(1);
    if (aborted()) return;
    const OmegaScanResult profile = OMSTEP(time, final_omega_step(tth), core::CENTER_PARMS.NOM);
    if (aborted()) return;
    if (profile.ifnd != 0) {
        r.ifnd = profile.ifnd;
        profile_failed = true;
        return;
    }
    // Set before the drives back, so that CNTR still holds this eta when one of them is refused.
    r.fitted = true;
    r.eta = profile.eta;
    r.chi2 = profile.chi2;
    control::OFBEAM();
    if (aborted()) return;
    // The 2theta here is where the omega/2theta search ended, while omega is the fitted centre, to
    // which no drive has been made yet.
    const float s2 = control::RDMTR(1) / 2.0F + profile.ompos;
    if (aborted()) return;
    // The zero is the part of 2theta that does not change sign between the sides. With 20.10 and
    // omega 0.02 on the first side, -19.90 and 0.02 on the other, s1 is 10.07 and s2 is -9.93: tt
    // is 20.00, omav 0.02 and zero 0.14 - 0.04 = 0.10. The motor is then driven to 20.10, the zero
    // included.
    const float tt = s1 - s2;
    const float omav = (profile.ompos + om0) / 2.0F;
    r.zero = (s1 + s2) - 2.0F * omav;
    if (refused_drive(1, tt + r.zero, CENTRE_CHECK) || refused_drive(2, omav, CENTRE_CHECK)) {
        r.ifnd = CENTRE_BEYOND_LIMITS;
        return;
    }
    control::WAIT();
    if (aborted()) return;
    // The shutter is left open on success, for the count CNTR makes next.
    control::ONBEAM();
}

// Takes the reply to CNTR's question. The pending state is cleared first, so the question ends
// whatever follows. Only the first character counts: N or n declines, and anything else, an empty
// line included, adds the reflection.
void add_to_list() {
    const std::string_view line = core::COMMAND_STATE.INPUT_LINE.view();
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    if (!line.empty() && (line[0] == 'N' || line[0] == 'n')) return;
    core::ReflectionList& list = core::REFLECTION_LIST;
    if (list.NREF >= core::MAX_REFLECTIONS) {
        core::WRITE_OUT(" Maximum Number of List Items, Not Added.");
        return;
    }
    // The old count is the index of the new entry: with NREF 4 the arrays are filled at index 4
    // and NREF becomes 5.
    const auto i = static_cast<std::size_t>(list.NREF);
    ++list.NREF;
    list.HKL[i] = centring_dialogue.h;
    list.ANG[i] = centring_dialogue.ang;
    list.REF[i] = centring_dialogue.mode == CENTRE_BOTH_SIDES ? core::KIND_CNTR : core::KIND_CENT;
    list.USE[i] = 1;
    list.INTENSITY[i] = truncated(centring_dialogue.rate);
    core::save_matfile();
}

void report_centred(float zero, float fwhm, float eta) {
    const Setting& a = centring_dialogue.ang;
    core::WRITE_OUT(" Angles: " + F(a(1), 9, 3) + F(a(2), 9, 3) + F(a(3), 9, 3) + F(a(4), 9, 3) +
                    ", Rate:" + F(centring_dialogue.rate, 10, 3));
    const std::string width = "Width: " + F(fwhm, 6, 3) + " Eta: " + F(eta, 6, 3);
    if (centring_dialogue.mode == CENTRE_BOTH_SIDES) {
        core::WRITE_OUT("   Zero: " + F(zero, 9, 3) + ", " + width);
    } else {
        core::WRITE_OUT(std::string(20, ' ') + width);
    }
    const core::Hkl& h = centring_dialogue.h;
    core::WRITE_OUT(" Calculated indices:" + F(h(1), 7, 2) + F(h(2), 7, 2) + F(h(3), 7, 2));
}

}  // namespace

// Does nothing unless ABORT is set, so it can stand on any exit.
void close_after_abort() {
    if (aborted()) control::command_shutter_closed();
}

// Scans nine points around x0 until the peak lies inside the scan, then drives to the fitted
// vertex. A refused scan or drive sets ifnd; giving up the search only sets cmax to 0, so callers
// must check both.
SearchResult MTSTEP(int itype, float step, float time) {
    SearchResult r;
    const int m = followed_motor(itype);
    if (step < 0.001F) step = 0.001F;
    step = control::R_ANGLE(step, m);
    control::WAIT();
    if (aborted()) return r;
    float x0 = control::RDMTR(m);
    if (aborted()) return r;
    control::ONBEAM();
    if (aborted()) return r;
    EdgeWalk walk(step);
    int tries = 0;
    for (;;) {
        StepScan s;
        if (!step_scan(itype, step, time, 9, s)) {
            if (aborted()) return r;
            r.cmax = 0.0F;
            r.ifnd = CENTRE_BEYOND_LIMITS;
            return r;
        }
        std::array<float, 9> rate{};
        for (std::size_t i = 0; i < 9; ++i) rate[i] = s.y[i] / s.tout;
        const SearchDecision d = nine_point_decision(rate);
        r.cmax = d.cmax;
        r.cmin = d.cmin;
        if (d.move == SEARCH_VERTEX) {
            // xv counts in steps from the middle point: with x0 10.00, step 0.04 and xv 0.5 the
            // vertex is at 10.02.
            const float top = x0 + d.xv * step;
            if (refused_drive(m, top, SEARCH_CHECK)) {
                r.ifnd = CENTRE_BEYOND_LIMITS;
                return r;
            }
            core::PLOT_MARKER(top);
            return r;
        }
        if (d.move == SEARCH_EDGE) {
            // imax counts from 1 and point 5 is the middle, so a maximum at point 9 with step 0.02
            // moves the centre by +0.08. The walk object decides whether the search may still go
            // that far.
            const float distance = static_cast<float>(d.imax - 5) * step;
            if (!walk.take(distance)) {
                r.cmax = 0.0F;
                core::WRITE_OUT(" CENTERING FAILURE IN MTSTEP, MOTOR = " + I(itype, 2) +
                                ", PEAK NOT FOUND WITHIN THE SEARCH RANGE");
                return r;
            }
            x0 += distance;
        } else {
            // No usable vertex and no edge to follow: the same place is scanned again more widely.
            // A step of 0.04 becomes 0.06, then 0.09, and the third such result gives up. Moves to
            // an edge do not reset the count.
            step *= 1.5F;
            if (++tries == 3) {
                r.cmax = 0.0F;
                core::WRITE_OUT(" CENTERING FAILURE IN MTSTEP, MOTOR = " + I(itype, 2) +
                                " COEFA = " + runtime::E(d.fit.c, 13, 5));
                return r;
            }
        }
        // The next scan is centred on the present position, so the motor must be brought to x0 in
        // both cases, moved or only widened.
        if (refused_drive(m, x0, SEARCH_CHECK)) {
            r.ifnd = CENTRE_BEYOND_LIMITS;
            return r;
        }
    }
}

// Fits a Gaussian to a chi scan and returns its centre without driving there; MINICENTER makes
// that drive.
ChiScanResult CHISTEP(float time) {
    ChiScanResult r;
    const int n = core::CENTER_PARMS.NCHI;
    if (refuse_points(n, chi_points_valid(n), "chi")) {
        r.ifnd = 1;
        return r;
    }
    const float tth = control::RDMTR(1);
    if (aborted()) return r;
    const float slit = centring_slit();
    if (aborted()) return r;
    if (near_direct_beam(tth)) {
        core::WRITE_OUT(CENTRING_DIRECT_BEAM);
        r.ifnd = 1;
        return r;
    }
    // The scan spans about 1.25 peak widths: a width of 2.0 over 25 points gives a step of 0.1.
    // The negated test below also turns a NaN into the smallest step.
    float step = 1.25F * chi_width(tth, slit) / static_cast<float>(n);
    if (!(step >= 0.01F)) step = 0.01F;
    step = control::R_ANGLE(step, 3);
    StepScan s;
    if (!step_scan(control::SCAN_CHI, step, time, n, s)) {
        if (!aborted()) r.ifnd = CENTRE_BEYOND_LIMITS;
        return r;
    }
    // Starting values are background, width, area and centre. With step 0.1 and a largest count of
    // 500, the width starts at 0.4 and the area at 200.
    GaussParams p{s.y[0], 4.0F * step, s.y[s.imax] * 4.0F * step, s.x[s.imax]};
    std::array<float, control::MAXSCAN> ycalc{};
    PKLSQ_ONE(s.x, s.y, ycalc, n, p, r.ifnd);
    if (r.ifnd != 0) return r;
    p = with_positive_width(p);
    if (!found_in_fit(s, n, ycalc, p, gaussian_fwhm(p[1]), p[2], p[3], "chi", false)) {
        r.ifnd = 1;
        return r;
    }
    core::PLOT_DATA_LINE(s.x, ycalc, n, core::PLOT_COLOUR_FIT);
    r.chipos = p[3];
    core::PLOT_MARKER(r.chipos);
    return r;
}

// Fits a profile to an omega scan and returns its centre without driving there; the callers do
// that. It may shift omega before scanning, so the motor need not be where the caller left it.
OmegaScanResult OMSTEP(float time, float step, int n) {
    OmegaScanResult r;
    const core::CenterParms& cp = core::CENTER_PARMS;
    const core::Wavel& w = core::WAVEL;
    if (refuse_points(n, omega_points_valid(n), "omega")) {
        r.ifnd = 1;
        return r;
    }
    if (time > cp.MAXTIME) time = cp.MAXTIME;
    // Written as a negation so that a NaN time is refused too.
    if (!(time >= 0.01F)) {
        r.ifnd = 1;
        return r;
    }
    // SPD counts from 0, so index 1 is motor 2, omega. A step smaller than one motor step could
    // not be driven.
    const float one_step = 1.0F / core::MOTOR_PARAMS.SPD[1];
    if (step < one_step) step = one_step;
    step = control::R_ANGLE(step, 2);
    if (w.NWAVE == 2) {
        // the scan is centred between the alpha1 and alpha2 peaks
        Setting now;
        control::RDALLMTR(now);
        if (aborted()) return r;
        const float theta1 = now(1) / 2.0F;
        const float omega = now(2);
        // Bragg's law gives the angle of the second wavelength. With 1.5406 and 1.5444 and theta1
        // at 20 degrees, theta2 is about 20.05, so omega moves by about 0.026, half the
        // difference.
        const float theta2 =
            std::asin(w.LAMBDA2 / w.WAVE * std::sin(theta1 / 57.295776F)) * 57.295776F;
        if (refused_drive(2, omega + (theta2 - theta1) / 2.0F, SEARCH_CHECK)) {
            r.ifnd = CENTRE_BEYOND_LIMITS;
            return r;
        }
    }
    // Read again because omega may just have been shifted; these positions go to the fit and to
    // the scan file.
    Setting a;
    control::RDALLMTR(a);
    if (aborted()) return r;
    StepScan s;
    if (!step_scan(control::SCAN_OMEGA, step, time, n, s)) {
        if (!aborted()) r.ifnd = CENTRE_BEYOND_LIMITS;
        return r;
    }
    // the step scanned, from the positions
    step = (s.x[static_cast<std::size_t>(n - 1)] - s.x[0]) / static_cast<float>(n - 1);
    ProfileParams p{s.y[0], 3.0F * step, 3.0F * s.y[s.imax], s.x[s.imax], cp.ETA0, w.A2RATIO};
    // The last flag holds the A2RATIO intensity ratio fixed, and eta is refined only when ETAREF
    // is not 0. Otherwise eta stays at ETA0.
    const ProfileFlags refine{1, 1, 1, 1, cp.ETAREF == 0 ? 0 : 1, 0};
    std::array<float, control::MAXSCAN> ycalc{};
    std::array<float, 6> esd{};
    float fit_chi2 = 0.0F;
    int istat = 0;
    PKLSQ(s.x, s.y, n, {w.WAVE, w.LAMBDA2}, 0.0F, a(1), p, refine, ycalc, esd, fit_chi2, istat);
    p = with_positive_width(p);
    if (istat != PKLSQ_CONVERGED ||
        !found_in_fit(s, n, ycalc, p, p[1], p[2], p[3], "omega", true)) {
        r.ifnd = 1;
        return r;
    }
    r.ompos = p[3];
    // Shared beyond this call, and changed only once the profile has been accepted.
    LASTOM = r.ompos;
    r.fwhm = p[1];
    r.eta = p[4];
    r.chi2 = fit_chi2;
    core::PLOT_DATA_LINE(s.x, ycalc, n, core::PLOT_COLOUR_FIT);
    core::PLOT_MARKER(r.ompos);
    if (core::LOG_SWITCHES.LOGSCANS == 1) WRITE_OMEGASCAN_TOFILE(a, n, step, s.tout, s.counts);
    return r;
}

// Refines the present side in a fixed order: a fine omega search, the chi centre, then omega
// again, since chi has moved in between. Each fitted centre is driven to before the next scan.
CenterResult MINICENTER() {
    CenterResult r;
    const core::CenterParms& cp = core::CENTER_PARMS;
    const float tth = control::RDMTR(1);
    if (aborted()) return r;
    SearchResult search = MTSTEP(control::SCAN_OMEGA, initial_omega_step(tth) / 4.0F, 0.5F);
    r.ifnd = search.ifnd;
    if (aborted()) return r;
    if (r.ifnd != 0 || too_weak(search.cmax)) {
        mark_failed(r.ifnd);
        return r;
    }
    const float time = later_count_time(search.cmax, 0.2F);
    const ChiScanResult chi = CHISTEP(time);
    r.ifnd = chi.ifnd;
    if (aborted() || r.ifnd != 0) return r;
    if (refused_drive(3, chi.chipos, CENTRE_CHECK)) {
        r.ifnd = CENTRE_BEYOND_LIMITS;
        return r;
    }
    if (cp.PARABOLA) {
        // the omega search ends at the parabola's vertex; its failure is the centring's
        search = MTSTEP(control::SCAN_OMEGA, 0.02F, 0.5F);
        r.ifnd = search.ifnd;
        if (aborted()) return r;
        if (r.ifnd != 0 || too_weak(search.cmax)) mark_failed(r.ifnd);
        return r;
    }
    const OmegaScanResult omega = OMSTEP(time, final_omega_step(tth), cp.NOM);
    r.ifnd = omega.ifnd;
    if (aborted() || r.ifnd != 0) return r;
    r.fwhm = omega.fwhm;
    // Marked before the drive, so that the eta survives a refusal.
    r.fitted = true;
    r.eta = omega.eta;
    r.chi2 = omega.chi2;
    if (refused_drive(2, omega.ompos, CENTRE_CHECK)) {
        r.ifnd = CENTRE_BEYOND_LIMITS;
        return r;
    }
    control::WAIT();
    return r;
}

// Success returns with the shutter still open for CNTR's count. Failures other than the
// direct-beam refusal and a failed profile at -2theta go through center_failed.
CenterResult CENTER(int mode) {
    const float tth = control::RDMTR(1);
    if (aborted()) return {};
    // the chi widths divide by sin(theta)
    if (near_direct_beam(tth)) {
        core::WRITE_OUT(CENTRING_DIRECT_BEAM);
        return {.ifnd = 1};
    }
    const float step1 = initial_omega_step(tth);
    CenterResult r{.ifnd = search_this_side(step1)};
    if (aborted()) return r;
    if (r.ifnd == 0) {
        // Replaces the whole result of the searches, so width, eta and the fitted mark come from
        // the refinement.
        r = MINICENTER();
        if (aborted()) return r;
        if (r.ifnd != 0) core::WRITE_OUT("Failure in Center: Minicenter flagged ifnd=1");
    }
    if (r.ifnd == 0 && mode == CENTRE_THIS_SIDE) return r;
    bool profile_failed = false;
    if (r.ifnd == 0) {
        other_side(r, profile_failed, step1);
        if (aborted()) return r;
        if (r.ifnd == 0) return r;
    }
    // A failed profile at -2theta lists no positions; the shutter closes all the same.
    if (profile_failed) {
        control::OFBEAM();
        return r;
    }
    center_failed(r.ifnd);
    return r;
}

// Called twice for one centring. The first call measures, stores the result and sets PENDING_CNTR;
// the next finds that state and only handles the reply.
void CNTR(int mode) {
    if (core::COMMAND_STATE.INPUT_STATE == core::PENDING_CNTR) {
        add_to_list();
        return;
    }
    control::WAIT();
    if (aborted()) return close_after_abort();
    control::ONBEAM();
    if (aborted()) return close_after_abort();
    const CenterResult r = CENTER(mode);
    // the eta of a fit made is held even when the centring failed or stopped after it
    if (r.fitted) centring_dialogue.held_eta = r.eta;
    if (aborted()) return close_after_abort();
    if (r.ifnd != 0) {
        control::OFBEAM();
        if (aborted()) return close_after_abort();
        core::WRITE_OUT(" Peak Not Centered.");
        return;
    }
    float tused = 0.0F;
    // Counts at the centred setting while the beam is still open; the rate is stored for the
    // report and for the list's intensity.
    control::XCOUNT(5.0F, centring_dialogue.rate, tused);
    if (aborted()) return close_after_abort();
    control::RDALLMTR(centring_dialogue.ang);
    if (aborted()) return close_after_abort();
    // The motor stands at the true angle plus the zero, so a reading of 20.10 with zero 0.10 is
    // stored as 20.00. This comes before HCALC, which computes the indices from the corrected
    // angles.
    centring_dialogue.ang(1) -= r.zero;
    centring_dialogue.mode = mode;
    control::OFBEAM();
    if (aborted()) return close_after_abort();
    (void)crystal::HCALC(centring_dialogue.ang, centring_dialogue.h);
    report_centred(r.zero, r.fwhm, centring_dialogue.held_eta);
    core::SET_PROMPT("Add to Reflection List<Y,N>,<Y>? ");
    // Set last, so that an earlier exit leaves no question waiting for a reply.
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_CNTR;
}

}  // namespace measure
