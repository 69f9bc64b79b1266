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
    return itype == control::SCAN_OMEGA_2THETA || itype == control::SCAN_2THETA ? 1 : itype;
}

// A drive within the search or to a fitted centre, never past a software limit. True when it
// was refused (or failed: ABORT set).
bool refused_drive(int m, float target, int icheck) {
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
    const control::ScanResult scan = control::RUNSCAN(itype, step, time, n);
    if (aborted() || scan.status != 0) return false;
    s.counts = scan.counts;
    s.x = scan.x;
    s.tout = scan.tout;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        s.y[i] = static_cast<float>(s.counts[i]);
        if (s.y[i] > s.y[s.imax]) s.imax = i;
    }
    return true;
}

// Whether the fit of a final scan found a peak within it; a line says so when not.
bool found_in_fit(const StepScan& s, int n, std::span<const float> ycalc,
                  std::span<const float> params, float fwhm, float area, float centre,
                  std::string_view scan, bool whole_peak) {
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
    return cmin / cmax > 1.0F / core::CENTER_PARMS.MAXMIN;
}

// The searches at the present side: omega, omega/2theta, omega again with half the step, and
// chi. ifnd 1 with the failure line written.
void search_this_side(int& ifnd, float step1) {
    float cmax = 0.0F, cmin = 0.0F;
    MTSTEP(control::SCAN_OMEGA, step1, cmax, cmin, 0.5F, ifnd);
    if (aborted()) return;
    const char* fail = nullptr;
    if (too_weak(cmax)) {
        fail = " Failure in Center: peak too weak on initial omega scan";
    } else if (ifnd != 0) {
        fail = "Failure in Center during initial omega scan";
    } else if (too_flat(cmax, cmin)) {
        fail = "Failure in Center: cmax/cmin on initial omega scan";
    }
    if (fail == nullptr) {
        MTSTEP(control::SCAN_OMEGA_2THETA, 2.0F * step1, cmax, cmin, 0.5F, ifnd);
        if (aborted()) return;
        if (ifnd != 0) {
            fail = "Failure in Center during 2theta scan";
        } else if (too_weak(cmax)) {
            fail = "Failure in Center: cmax<minct on 2theta scan";
        } else if (too_flat(cmax, cmin)) {
            fail = "Failure in Center: cmax/cmin on 2theta scan";
        }
    }
    if (fail == nullptr) {
        MTSTEP(control::SCAN_OMEGA, step1 / 2.0F, cmax, cmin, 0.5F, ifnd);
        if (aborted()) return;
        if (ifnd != 0) {
            fail = "Failure in Center during second omega scan";
        } else if (too_weak(cmax)) {
            fail = "Failure in Center: cmax<minct on second omega scan";
        }
    }
    if (fail == nullptr) {
        const float tth = control::RDMTR(1);
        if (aborted()) return;
        const float slit = centring_slit();
        if (aborted()) return;
        MTSTEP(control::SCAN_CHI, initial_chi_step(chi_width(tth, slit)), cmax, cmin, 0.5F, ifnd);
        if (aborted()) return;
        if (ifnd != 0) {
            fail = "Failure in Center on initial chi scan";
        } else if (too_weak(cmax)) {
            fail = "Failure in Center: cmax < minct on initial chi scan";
        }
    }
    if (fail == nullptr) return;
    core::WRITE_OUT(fail);
    mark_failed(ifnd);
}

// CNTR's other side: the same reflection at -2theta, the true 2theta and its zero from the two
// sides, and the drive to the centred setting. ifnd 1 on failure; a failed
// profile (profile_failed) ends without the failure exit.
void other_side(int& ifnd, bool& profile_failed, float step1, float& zero, float& eta,
                float& chi2) {
    profile_failed = false;
    control::OFBEAM();
    if (aborted()) return;
    Setting a;
    control::RDALLMTR(a);
    if (aborted()) return;
    const float tt0 = a(1);
    const float om0 = a(2);
    const float s1 = tt0 / 2.0F + om0;
    if (refused_drive(1, -tt0, CENTRE_CHECK)) {
        ifnd = CENTRE_BEYOND_LIMITS;
        return;
    }
    control::WAIT();
    if (aborted()) return;
    control::ONBEAM();
    if (aborted()) return;
    float cmax = 0.0F, cmin = 0.0F;
    MTSTEP(control::SCAN_OMEGA, step1, cmax, cmin, 0.5F, ifnd);
    if (aborted()) return;
    if (ifnd != 0 || too_weak(cmax)) {
        mark_failed(ifnd);
        return;
    }
    MTSTEP(control::SCAN_OMEGA_2THETA, 2.0F * step1, cmax, cmin, later_count_time(cmax, 0.25F),
           ifnd);
    if (aborted()) return;
    if (ifnd != 0 || too_weak(cmax)) {
        mark_failed(ifnd);
        return;
    }
    float time = later_count_time(cmax, 0.25F);
    const float tth = control::RDMTR(1);
    if (aborted()) return;
    float step = final_omega_step(tth);
    float ompos = 0.0F;
    float fwhm = 0.0F;  // the width at the present side stands
    OMSTEP(ifnd, ompos, time, fwhm, step, core::CENTER_PARMS.NOM, eta, chi2);
    if (aborted()) return;
    if (ifnd != 0) {
        profile_failed = true;
        return;
    }
    control::OFBEAM();
    if (aborted()) return;
    const float s2 = control::RDMTR(1) / 2.0F + ompos;
    if (aborted()) return;
    const float tt = s1 - s2;
    const float omav = (ompos + om0) / 2.0F;
    zero = (s1 + s2) - 2.0F * omav;
    if (refused_drive(1, tt + zero, CENTRE_CHECK) || refused_drive(2, omav, CENTRE_CHECK)) {
        ifnd = CENTRE_BEYOND_LIMITS;
        return;
    }
    control::WAIT();
    if (aborted()) return;
    control::ONBEAM();
}

void add_to_list() {
    const std::string_view line = core::COMMAND_STATE.INPUT_LINE.view();
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    if (!line.empty() && (line[0] == 'N' || line[0] == 'n')) return;
    core::ReflectionList& list = core::REFLECTION_LIST;
    if (list.NREF >= core::MAX_REFLECTIONS) {
        core::WRITE_OUT(" Maximum Number of List Items, Not Added.");
        return;
    }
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

void close_after_abort() {
    if (aborted()) control::command_shutter_closed();
}

void MTSTEP(int itype, float step, float& cmax, float& cmin, float time, int& ifnd) {
    const int m = followed_motor(itype);
    if (step < 0.001F) step = 0.001F;
    step = control::R_ANGLE(step, m);
    ifnd = 0;
    control::WAIT();
    if (aborted()) return;
    float x0 = control::RDMTR(m);
    if (aborted()) return;
    control::ONBEAM();
    if (aborted()) return;
    EdgeWalk walk(step);
    int tries = 0;
    for (;;) {
        StepScan s;
        if (!step_scan(itype, step, time, 9, s)) {
            if (aborted()) return;
            cmax = 0.0F;
            ifnd = CENTRE_BEYOND_LIMITS;
            return;
        }
        std::array<float, 9> rate{};
        for (std::size_t i = 0; i < 9; ++i) rate[i] = s.y[i] / s.tout;
        const SearchDecision d = nine_point_decision(rate);
        cmax = d.cmax;
        cmin = d.cmin;
        if (d.move == SEARCH_VERTEX) {
            const float top = x0 + d.xv * step;
            if (refused_drive(m, top, SEARCH_CHECK)) {
                ifnd = CENTRE_BEYOND_LIMITS;
                return;
            }
            core::PLOT_MARKER(top);
            return;
        }
        if (d.move == SEARCH_EDGE) {
            const float distance = static_cast<float>(d.imax - 5) * step;
            if (!walk.take(distance)) {
                cmax = 0.0F;
                core::WRITE_OUT(" CENTERING FAILURE IN MTSTEP, MOTOR = " + I(itype, 2) +
                                ", PEAK NOT FOUND WITHIN THE SEARCH RANGE");
                return;
            }
            x0 += distance;
        } else {
            step *= 1.5F;
            if (++tries == 3) {
                cmax = 0.0F;
                core::WRITE_OUT(" CENTERING FAILURE IN MTSTEP, MOTOR = " + I(itype, 2) +
                                " COEFA = " + runtime::E(d.fit.c, 13, 5));
                return;
            }
        }
        if (refused_drive(m, x0, SEARCH_CHECK)) {
            ifnd = CENTRE_BEYOND_LIMITS;
            return;
        }
    }
}

void CHISTEP(int& ifnd, float& chipos, float time) {
    const int n = core::CENTER_PARMS.NCHI;
    if (refuse_points(n, chi_points_valid(n), "chi")) {
        ifnd = 1;
        return;
    }
    const float tth = control::RDMTR(1);
    if (aborted()) return;
    const float slit = centring_slit();
    if (aborted()) return;
    if (near_direct_beam(tth)) {
        core::WRITE_OUT(CENTRING_DIRECT_BEAM);
        ifnd = 1;
        return;
    }
    float step = 1.25F * chi_width(tth, slit) / static_cast<float>(n);
    if (!(step >= 0.01F)) step = 0.01F;
    step = control::R_ANGLE(step, 3);
    StepScan s;
    if (!step_scan(control::SCAN_CHI, step, time, n, s)) {
        if (!aborted()) ifnd = CENTRE_BEYOND_LIMITS;
        return;
    }
    GaussParams p{s.y[0], 4.0F * step, s.y[s.imax] * 4.0F * step, s.x[s.imax]};
    std::array<float, control::MAXSCAN> ycalc{};
    PKLSQ_ONE(s.x, s.y, ycalc, n, p, ifnd);
    if (ifnd != 0) return;
    p = with_positive_width(p);
    if (!found_in_fit(s, n, ycalc, p, gaussian_fwhm(p[1]), p[2], p[3], "chi", false)) {
        ifnd = 1;
        return;
    }
    core::PLOT_DATA_LINE(s.x, ycalc, n, core::PLOT_COLOUR_FIT);
    chipos = p[3];
    core::PLOT_MARKER(chipos);
}

void OMSTEP(int& ifnd, float& ompos, float& time, float& fwhm, float& step, int n, float& eta,
            float& chi2) {
    const core::CenterParms& cp = core::CENTER_PARMS;
    const core::Wavel& w = core::WAVEL;
    if (refuse_points(n, omega_points_valid(n), "omega")) {
        ifnd = 1;
        return;
    }
    if (time > cp.MAXTIME) time = cp.MAXTIME;
    if (!(time >= 0.01F)) {
        ifnd = 1;
        return;
    }
    const float one_step = 1.0F / core::MOTOR_PARAMS.SPD[1];
    if (step < one_step) step = one_step;
    step = control::R_ANGLE(step, 2);
    if (w.NWAVE == 2) {
        // the scan is centred between the alpha1 and alpha2 peaks
        Setting now;
        control::RDALLMTR(now);
        if (aborted()) return;
        const float theta1 = now(1) / 2.0F;
        const float omega = now(2);
        const float theta2 =
            std::asin(w.LAMBDA2 / w.WAVE * std::sin(theta1 / 57.295776F)) * 57.295776F;
        if (refused_drive(2, omega + (theta2 - theta1) / 2.0F, SEARCH_CHECK)) {
            ifnd = CENTRE_BEYOND_LIMITS;
            return;
        }
    }
    Setting a;
    control::RDALLMTR(a);
    if (aborted()) return;
    StepScan s;
    if (!step_scan(control::SCAN_OMEGA, step, time, n, s)) {
        if (!aborted()) ifnd = CENTRE_BEYOND_LIMITS;
        return;
    }
    step = (s.x[static_cast<std::size_t>(n - 1)] - s.x[0]) / static_cast<float>(n - 1);
    ProfileParams p{s.y[0], 3.0F * step, 3.0F * s.y[s.imax], s.x[s.imax], cp.ETA0, w.A2RATIO};
    const ProfileFlags refine{1, 1, 1, 1, cp.ETAREF == 0 ? 0 : 1, 0};
    std::array<float, control::MAXSCAN> ycalc{};
    std::array<float, 6> esd{};
    float fit_chi2 = 0.0F;
    int istat = 0;
    PKLSQ(s.x, s.y, n, {w.WAVE, w.LAMBDA2}, 0.0F, a(1), p, refine, ycalc, esd, fit_chi2, istat);
    p = with_positive_width(p);
    if (istat != PKLSQ_CONVERGED ||
        !found_in_fit(s, n, ycalc, p, p[1], p[2], p[3], "omega", true)) {
        ifnd = 1;
        return;
    }
    ompos = p[3];
    LASTOM = ompos;
    fwhm = p[1];
    eta = p[4];
    chi2 = fit_chi2;
    core::PLOT_DATA_LINE(s.x, ycalc, n, core::PLOT_COLOUR_FIT);
    core::PLOT_MARKER(ompos);
    if (core::LOG_SWITCHES.LOGSCANS == 1) WRITE_OMEGASCAN_TOFILE(a, n, step, s.tout, s.counts);
}

void MINICENTER(int& ifnd, float& fwhm, float& eta, float& chi2) {
    const core::CenterParms& cp = core::CENTER_PARMS;
    const float tth = control::RDMTR(1);
    if (aborted()) return;
    float cmax = 0.0F, cmin = 0.0F;
    MTSTEP(control::SCAN_OMEGA, initial_omega_step(tth) / 4.0F, cmax, cmin, 0.5F, ifnd);
    if (aborted()) return;
    if (ifnd != 0 || too_weak(cmax)) {
        mark_failed(ifnd);
        return;
    }
    float time = later_count_time(cmax, 0.2F);
    float chi = 0.0F;
    CHISTEP(ifnd, chi, time);
    if (aborted() || ifnd != 0) return;
    if (refused_drive(3, chi, CENTRE_CHECK)) {
        ifnd = CENTRE_BEYOND_LIMITS;
        return;
    }
    if (cp.PARABOLA) {
        // the omega search ends at the parabola's vertex; its failure is the centring's
        MTSTEP(control::SCAN_OMEGA, 0.02F, cmax, cmin, 0.5F, ifnd);
        if (aborted()) return;
        if (ifnd != 0 || too_weak(cmax)) {
            mark_failed(ifnd);
            return;
        }
        fwhm = 0.0F;
        ifnd = 0;
        return;
    }
    float step = final_omega_step(tth);
    float omega = 0.0F;
    OMSTEP(ifnd, omega, time, fwhm, step, cp.NOM, eta, chi2);
    if (aborted() || ifnd != 0) return;
    if (refused_drive(2, omega, CENTRE_CHECK)) {
        ifnd = CENTRE_BEYOND_LIMITS;
        return;
    }
    control::WAIT();
    if (aborted()) return;
    ifnd = 0;
}

void CENTER(int& ifnd, int mode, float& fwhm, float& zero, float& eta, float& chi2) {
    ifnd = 0;
    fwhm = 0.0F;
    const float tth = control::RDMTR(1);
    if (aborted()) return;
    // the chi widths divide by sin(theta)
    if (near_direct_beam(tth)) {
        core::WRITE_OUT(CENTRING_DIRECT_BEAM);
        ifnd = 1;
        return;
    }
    const float step1 = initial_omega_step(tth);
    search_this_side(ifnd, step1);
    if (aborted()) return;
    if (ifnd == 0) {
        MINICENTER(ifnd, fwhm, eta, chi2);
        if (aborted()) return;
        if (ifnd != 0) core::WRITE_OUT("Failure in Center: Minicenter flagged ifnd=1");
    }
    if (ifnd == 0 && mode == CENTRE_THIS_SIDE) return;
    bool profile_failed = false;
    if (ifnd == 0) {
        other_side(ifnd, profile_failed, step1, zero, eta, chi2);
        if (aborted()) return;
        if (ifnd == 0) return;
    }
    // A failed profile at -2theta lists no positions; the shutter closes all the same.
    if (profile_failed) {
        control::OFBEAM();
        return;
    }
    center_failed(ifnd);
}

void CNTR(int mode) {
    if (core::COMMAND_STATE.INPUT_STATE == core::PENDING_CNTR) {
        add_to_list();
        return;
    }
    control::WAIT();
    if (aborted()) return close_after_abort();
    control::ONBEAM();
    if (aborted()) return close_after_abort();
    int ifnd = 1;
    float fwhm = 0.0F, zero = 0.0F, chi2 = 0.0F;
    CENTER(ifnd, mode, fwhm, zero, centring_dialogue.held_eta, chi2);
    if (aborted()) return close_after_abort();
    if (ifnd != 0) {
        control::OFBEAM();
        if (aborted()) return close_after_abort();
        core::WRITE_OUT(" Peak Not Centered.");
        return;
    }
    float tused = 0.0F;
    control::XCOUNT(5.0F, centring_dialogue.rate, tused);
    if (aborted()) return close_after_abort();
    control::RDALLMTR(centring_dialogue.ang);
    if (aborted()) return close_after_abort();
    if (mode == CENTRE_THIS_SIDE) zero = 0.0F;
    centring_dialogue.ang(1) -= zero;
    centring_dialogue.mode = mode;
    control::OFBEAM();
    if (aborted()) return close_after_abort();
    (void)crystal::HCALC(centring_dialogue.ang, centring_dialogue.h);
    report_centred(zero, fwhm, centring_dialogue.held_eta);
    core::SET_PROMPT("Add to Reflection List<Y,N>,<Y>? ");
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_CNTR;
}

}  // namespace measure
