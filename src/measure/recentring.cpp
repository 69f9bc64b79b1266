/*
 * Re-centres the reflections of the list whose USE flag is set and writes the measured angles and
 * rates back. RUN_ZREF and RUN_REFINE ask their questions one typed line per call and start ZREF
 * or REFINE on the last answer. ZREF centres the equivalent settings of a reflection and derives
 * true angles, zeroes and crystal offsets from them, with averages over the run; REFINE centres a
 * reflection at one setting and corrects its 2theta. Both put the target into TARGET_BLOCK.TANG
 * before DRIVEP and look for an abort before going on.
 */
#include "measure/recentring.h"

#include <array>
#include <cmath>
#include <string>

#include "control/instrument_commands.h"
#include "control/motors.h"
#include "control/moves.h"
#include "control/scans.h"
#include "control/shutter.h"
#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/device_block.h"
#include "core/instrument.h"
#include "core/log_switches.h"
#include "core/motor_params.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/reports.h"
#include "core/shell_hooks.h"
#include "core/softlimits.h"
#include "core/target_block.h"
#include "core/window.h"
#include "crystal/geometry.h"
#include "measure/centring.h"
#include "measure/centring_steps.h"
#include "measure/zero_offsets.h"
#include "runtime/fixed_text.h"
#include "runtime/format.h"
#include "runtime/free_format.h"

namespace measure {

namespace {

using core::Setting;
using core::WRITE_OUT;
using runtime::F;
using runtime::I;

using core::aborted;

// The pending code comes from the dialogue itself, which lets ZREF and REF share the helpers and
// still get their own answers back.
void ask(RecentringDialogue& d, int stage, std::string_view prompt) {
    d.stage = stage;
    core::COMMAND_STATE.INPUT_STATE = d.code;
    core::SET_PROMPT(prompt);
}

void end(RecentringDialogue& d) {
    d.stage = 0;
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

// The one-character answer, blank for an empty line; false when the line cannot be read, with
// the question asked again.
bool answer(char& c) {
    runtime::FixedText<1> item;
    if (runtime::read_list(core::COMMAND_STATE.INPUT_LINE.view(), {item}) == runtime::READ_ERROR) {
        core::SET_PROMPT("Error on input, try again:");
        return false;
    }
    c = item(1);
    return true;
}

// A blank is not a yes, so an empty line declines wherever this test decides.
bool yes(char c) {
    return c == 'Y' || c == 'y';
}

constexpr std::string_view SLITS_NOT_SET =
    " ******WARNING: Slits are not currently set at requested values!";

void slit_warning() {
    core::WRITE_OUT_CR(1);
    WRITE_OUT(SLITS_NOT_SET);
    core::WRITE_OUT_CR(1);
}

// The slit positions against the centring's settings.
void check_slits() {
    const float s1 = control::GETSLIT(1);
    if (aborted()) return;
    const float s2 = control::GETSLIT(2);
    if (aborted()) return;
    const core::CenterParms& p = core::CENTER_PARMS;
    // The comparison is exact, without a tolerance, and one slit that differs is enough for the
    // warning.
    if (s1 != p.SLIT5 || s2 != p.SLIT6) slit_warning();
}

// Any non-zero flag counts as used, the same test by which ZREF and REFINE pick their entries.
int used_entries() {
    int n = 0;
    for (int i = 0; i < core::REFLECTION_LIST.NREF; ++i)
        n += core::REFLECTION_LIST.USE[static_cast<std::size_t>(i)] != 0 ? 1 : 0;
    return n;
}

// The answer to "Continue with these parameters": the count of used entries.
void parameters_confirmed(RecentringDialogue& d, char c) {
    // An empty line stops here, unlike at the next question.
    if (!yes(c)) {
        WRITE_OUT(" Use SETUP to change these parameters");
        end(d);
        return;
    }
    const int n = used_entries();
    if (n == 0) {
        WRITE_OUT("There are NO reflections with the USE flag set");
        end(d);
        return;
    }
    WRITE_OUT(" There are" + I(n, 3) + " reflections with the USE flag set");
    ask(d, 3, "Continue (Y,N)<Y>:");
}

void continue_confirmed(RecentringDialogue& d, char c) {
    // Only N stops, which makes an empty line the <Y> of the prompt.
    if (c == 'N' || c == 'n') {
        end(d);
        return;
    }
    ask(d, 4, "Do you want centering on calc positions or list angles? (C,A)<C>:");
}

// Base angles of an entry: from its indices, or its list angles; the limit-check result.
int base_angles(std::size_t i, int icalc, Setting& base) {
    const core::ReflectionList& list = core::REFLECTION_LIST;
    const core::Hkl& h = list.HKL[i];
    // Indices 0 0 0 give no position to calculate, so such an entry falls through to its list
    // angles even when icalc is 1. The absolute values keep indices from cancelling: 1 -1 0 sums
    // to 2 and is calculated.
    if (icalc == 1 && truncated(std::fabs(h(1)) + std::fabs(h(2)) + std::fabs(h(3))) >= 1)
        return crystal::CALCA(crystal::CALPHI(h), base);
    base = list.ANG[i];
    return core::SOFTLIMITS(base);
}

// Used by REFINE for an entry it could not centre. Clearing USE keeps the entry out of the next
// run, and saving at once keeps that result if a later reflection is aborted.
void mark_not_centred(std::size_t i) {
    core::ReflectionList& list = core::REFLECTION_LIST;
    list.INTENSITY[i] = 0;
    list.USE[i] = 0;
    list.REF[i] = core::KIND_TYPED;
    core::save_matfile();
}

// Rate, FWHM, chi-squared and eta of the settings of one reflection.
struct SettingStats {
    // The sums are kept in double precision because the variance is a small difference of two
    // large numbers.
    std::array<double, 4> sum{};
    std::array<double, 4> squares{};

    // The order of v is that of q in centre_setting: rate, width, chi-squared, eta.
    void add(const std::array<float, 4>& v) {
        for (std::size_t j = 0; j < 4; ++j) {
            sum[j] += v[j];
            squares[j] += static_cast<double>(v[j]) * v[j];
        }
    }
};

// The widths 10, 6, 6 and 6 repeat those of the line centre_setting writes, so the statistics
// stand under their columns.
std::string stats_fields(const std::array<float, 4>& v) {
    return I(truncated(v[0]), 10) + F(v[1], 6, 3) + I(truncated(v[2]), 6) + F(v[3], 6, 2);
}

void report_stats(const SettingStats& s, int n) {
    std::array<float, 4> average{}, esd{}, ratio{};
    for (std::size_t j = 0; j < 4; ++j) {
        average[j] = static_cast<float>(s.sum[j] / n);
        // Sample variance from the running sums; it needs n above 1. Rates 100, 102, 104 and 106
        // have the sum 412 and the squares 42456, so v = (42456 - 42436) / 3 = 6.67 and the esd is
        // 2.58.
        const double v = (s.squares[j] - s.sum[j] * s.sum[j] / n) / (n - 1);
        // Rounding can push the variance of nearly equal values below zero, where a plain root
        // would be NaN. A v of 1.0E-6 or less is therefore shown as a negative esd: -0.0004 prints
        // as -0.02.
        esd[j] = static_cast<float>(v > 1.0E-6 ? std::sqrt(v) : -std::sqrt(std::fabs(v)));
        // An average near zero, such as eta for purely Gaussian peaks, gets the ratio 0 in place
        // of a division by almost nothing.
        ratio[j] = average[j] > 1.0E-4F ? esd[j] / average[j] : 0.0F;
    }
    core::WRITE_OUT_CR(1);
    WRITE_OUT(std::string(29, ' ') + "Averages:" + stats_fields(average));
    WRITE_OUT(std::string(32, ' ') + "Esd's:" + stats_fields(esd));
    WRITE_OUT(std::string(26, ' ') + "ESD/Average:" + F(ratio[0], 10, 3) + F(ratio[1], 6, 3) +
              F(ratio[2], 6, 3) + F(ratio[3], 6, 3));
}

std::string fields(std::span<const float> v, int w, int d) {
    std::string s;
    for (const float x : v) s += F(x, w, d);
    return s;
}

// The run's totals of zeroes (3), crystal offsets (3) and delta-H over the reflections done.
struct Totals {
    std::array<float, 7> sum{};
    // Counts only reflections with all eight settings measured and offsets computed; it is the
    // divisor of the averages.
    int successes = 0;
    bool no_crystal = false;  // some reflection gave no crystal offsets
};

constexpr std::string_view NO_CRYSTAL_OFFSETS =
    "  CALC_OFFSETS SAYS CRYSTAL OFFSETS CANNOT BE COMPUTED";

// The offsets of one reflection from its table; with all eight settings measured the entry
// takes the true angles and the totals take its offsets.
void report_offsets(std::size_t i, EightSettings& t, int measured, float average_rate, int& ierr,
                    Totals& totals) {
    std::array<float, 10> out{};
    CALC_OFFSETS(t, core::SENSE, core::GONCON[0], core::GONCON[1], out, ierr);
    core::WRITE_OUT_CR(1);
    // The three refusals below leave before anything is stored, so the entry keeps the USE flag of
    // 0 that ZREF gave it. OFFSETS_NO_CRYSTAL is milder: true angles and zeroes are still reported
    // and stored.
    if (ierr == OFFSETS_2THETA_SIGNS)
        return WRITE_OUT("  CALC_OFFSETS SAYS SIGNS OF 2TH INCORRECT");
    if (ierr == OFFSETS_OMEGA_SIGNS) return WRITE_OUT("  CALC_OFFSETS SAYS SIGNS OF OM INCORRECT");
    if (ierr == OFFSETS_CHI_VALUES) return WRITE_OUT("  CALC_OFFSETS SAYS VALUES OF CHI INCORRECT");
    if (measured < 8) WRITE_OUT(" ******The following numbers may be meaningless!");
    // Phi is taken from the first setting, while the other three angles are computed from the
    // table.
    const std::array<float, 4> truth{out[TRUE_2THETA], out[TRUE_OMEGA], out[TRUE_CHI], t[0](4)};
    WRITE_OUT("     TRUE ANGLES: " + fields(truth, 10, 4));
    WRITE_OUT("          ZEROES: " + fields(std::span(out).subspan(ZERO_2THETA, 3), 10, 4));
    if (ierr == OFFSETS_NO_CRYSTAL) {
        WRITE_OUT(NO_CRYSTAL_OFFSETS);
    } else {
        WRITE_OUT(" CRYSTAL OFFSETS: " + fields(std::span(out).subspan(CRYSTAL_X, 3), 10, 4));
        WRITE_OUT("         DELTA-H: " + F(out[DELTA_H], 10, 4));
    }
    // With fewer than eight settings the numbers are only printed: the list entry is not updated
    // and the reflection does not count as a success.
    if (measured < 8) return;
    // Relies on seven consecutive elements of out: three zeroes, three crystal offsets, then
    // delta-H. report_averages picks them apart by the same positions.
    for (std::size_t j = 0; j < 7; ++j) totals.sum[j] += out[ZERO_2THETA + j];
    totals.no_crystal = totals.no_crystal || ierr == OFFSETS_NO_CRYSTAL;
    ++totals.successes;
    core::ReflectionList& list = core::REFLECTION_LIST;
    list.ANG[i] = Setting{{truth[0], truth[1], truth[2], truth[3]}};
    // Gives back the flag that ZREF cleared before the attempt.
    list.USE[i] = 1;
    list.REF[i] = core::KIND_EIGHT;
    list.INTENSITY[i] = truncated(average_rate);
    // Saved for each reflection, so those already done are kept when a later one is aborted.
    core::save_matfile();
}

void report_averages(const Totals& totals) {
    // A single success has nothing to average, and its own values have already been printed.
    if (totals.successes <= 1) return;
    std::array<float, 7> a{};
    for (std::size_t j = 0; j < 7; ++j) a[j] = totals.sum[j] / static_cast<float>(totals.successes);
    core::WRITE_OUT_CR(2);
    WRITE_OUT("   AVERAGE ZEROES AND OFFSETS FROM " + I(totals.successes, 2) + " REFLECTIONS");
    WRITE_OUT("     Angles: " + fields(std::span(a).first(3), 9, 3));
    // One reflection without crystal offsets spoils these sums for the whole run, so their means
    // are withheld. The means of the zeroes above are not affected.
    if (totals.no_crystal) {
        WRITE_OUT(NO_CRYSTAL_OFFSETS);
    } else {
        WRITE_OUT("     DeltaH: " + F(a[6], 9, 3));
        WRITE_OUT("       Xtal: " + fields(std::span(a).subspan(3, 3), 9, 3));
    }
    core::WRITE_OUT_CR(1);
}

// Centres one setting in mode 1 after driving to it: the measured angles, rate, width, chi2 and
// eta, or false when it was not found (or ABORT).
bool centre_setting(const Setting& s, Setting& a, std::array<float, 4>& q) {
    // DRIVEP takes its target from TANG, so the setting has to be stored there first.
    core::TARGET_BLOCK.TANG = s;
    control::DRIVEP();
    if (aborted()) return false;
    control::WAIT();
    if (aborted()) return false;
    const CenterResult c = CENTER(CENTRE_THIS_SIDE);
    if (aborted()) return false;
    // This code is tested first because it is also non-zero and would otherwise be reported as not
    // found.
    if (c.ifnd == CENTRE_BEYOND_LIMITS) {
        WRITE_OUT(" Reflection OUT-OF-BOUNDS: its scans pass the limits");
        return false;
    }
    if (c.ifnd != 0) {
        WRITE_OUT(" Reflection Not Found");
        return false;
    }
    float rate = 0.0F, tused = 0.0F;
    // The rate is counted on the centred reflection, before OFBEAM closes the beam.
    control::XCOUNT(5.0F, rate, tused);
    if (aborted()) return false;
    control::OFBEAM();
    if (aborted()) return false;
    control::RDALLMTR(a);
    if (aborted()) return false;
    // The profile fit's omega; the parabola makes none, and its search left omega at the top.
    if (!core::CENTER_PARMS.PARABOLA) a(2) = LASTOM;
    // Rate and chi-squared enter the statistics truncated, just as the line below prints them, so
    // the averages belong to the listed numbers.
    q = {static_cast<float>(truncated(rate)), c.fwhm, static_cast<float>(truncated(c.chi2)), c.eta};
    WRITE_OUT("  " + fields(std::span(a.e).first(3), 9, 4) + F(a(4), 9, 3) +
              I(truncated(rate), 10) + F(c.fwhm, 6, 3) + I(truncated(c.chi2), 6) + F(c.eta, 6, 2));
    return true;
}

// The eight settings of entry i. False when the reflection was given up (or ABORT).
bool eight_settings(std::size_t i, Setting base, int n, int icont, int& ierr, Totals& totals) {
    // Settings that are missed stay zero in the table; the count in measured tells report_offsets
    // whether it is complete.
    EightSettings t{};
    SettingStats stats;
    int measured = 0;
    for (int k = 1; k <= 8; ++k) {
        Setting s = equivalent_setting(base, k);
        Setting a;
        std::array<float, 4> q{};
        bool done = false;
        // Checked before the drive, so a setting outside the limits causes no motion and is
        // handled like one that was not found.
        if (core::SOFTLIMITS(s) != core::LIMITS_ALLOWED) {
            WRITE_OUT(" Reflection OUT-OF-BOUNDS");
        } else {
            done = centre_setting(s, a, q);
            if (aborted()) return false;
        }
        if (!done) {
            // With icont 0 the first failure gives up the reflection, with no statistics or
            // offsets. Otherwise the remaining settings are still tried, but measured can no
            // longer reach 8, so the results are shown and not stored.
            if (icont == 0) return false;
            continue;
        }
        stats.add(q);
        t[static_cast<std::size_t>(k - 1)] = a;
        // The measured angles are turned back into base angles, so the next setting is predicted
        // from the latest centring and no longer from the starting angles.
        base = base_of_setting(a, k);
        ++measured;
    }
    report_stats(stats, n);
    report_offsets(i, t, measured, static_cast<float>(stats.sum[0] / n), ierr, totals);
    // True means only that the settings were gone through. CALC_OFFSETS may still have refused
    // them, which shows in totals.successes.
    return true;
}

}  // namespace

void ZREF(int icont, int icalc, int& ierr) {
    const core::CenterParms& p = core::CENTER_PARMS;
    // The slits are driven to the positions of the centring parameters only when the configuration
    // word is 1. The results of the drives are dropped; an abort is what ends the run here.
    if (core::CONFIG_WORDS.NSLIT == 1) {
        static_cast<void>(control::DRIVE(5, p.SLIT5, 0));
        if (aborted()) return;
        static_cast<void>(control::DRIVE(6, p.SLIT6, 0));
        if (aborted()) return;
    }
    Totals totals;
    // Counted before the loop, which clears the flags as it goes.
    const int nused = used_entries();
    const int saved = core::LOG_SWITCHES.LOGSCANS;
    core::LOG_SWITCHES.LOGSCANS = 1;
    int attempted = 0;
    core::ReflectionList& list = core::REFLECTION_LIST;
    for (std::size_t i = 0; i < static_cast<std::size_t>(list.NREF); ++i) {
        if (list.USE[i] == 0) continue;
        // The entry counts as failed until report_offsets sets the flag again, so after a full run
        // USE marks just the reflections with complete results.
        list.USE[i] = 0;
        list.INTENSITY[i] = 0;
        // Raised before the access checks, so a reflection that is skipped as not accessible
        // appears among the fails: three attempted with one skipped and two centred give 2
        // successes and 1 fail.
        ++attempted;
        const int number = static_cast<int>(i) + 1;
        Setting base;
        ierr = base_angles(i, icalc, base);
        if (ierr != core::LIMITS_ALLOWED) {
            WRITE_OUT(" Reflection " + I(number, 2) + " not Accessible.");
            continue;
        }
        const int n = expected_settings(base);
        // Two settings are too few for the eight-setting method; the message points to REF, which
        // centres at one setting.
        if (n == 2) {
            WRITE_OUT("  Only two equivalents of reflection " + I(number, 2) +
                      " accessible - use  REF");
            continue;
        }
        const core::Hkl& h = list.HKL[i];
        core::WRITE_OUT_CR(1);
        WRITE_OUT(" Centering Reflection No. " + I(number, 2) + " : hkl= " + F(h(1), 5, 1) +
                  F(h(2), 5, 1) + F(h(3), 5, 1));
        WRITE_OUT(" Reflection" + I(attempted, 3) + " of" + I(nused, 3));
        WRITE_OUT("     2Theta    Omega      Chi      Phi    Intens Width  Chi2   Eta");
        const bool done = eight_settings(i, base, n, icont, ierr, totals);
        if (aborted()) return;
        if (!done) continue;
        WRITE_OUT(std::string(8, ' ') + "Successes so far:" + I(totals.successes, 3) +
                  ", Fails:" + I(attempted - totals.successes, 3));
        core::WRITE_OUT_CR(1);
    }
    report_averages(totals);
    core::LOG_SWITCHES.LOGSCANS = saved;
    // Reflections that failed had their flag and intensity cleared in memory only; this writes
    // those changes as well.
    core::save_matfile();
    // every circle to 0 where the limits in force allow it (TANG := 0 with the drive)
    control::ZERO();
}

// Unlike ZREF, this leaves USE and INTENSITY alone until the outcome is known, so an abort during
// a reflection leaves its entry as it was.
void REFINE(int icalc, int& ierr) {
    core::ReflectionList& list = core::REFLECTION_LIST;
    for (std::size_t i = 0; i < static_cast<std::size_t>(list.NREF); ++i) {
        if (list.USE[i] == 0) continue;
        const int number = static_cast<int>(i) + 1;
        Setting tang;
        ierr = base_angles(i, icalc, tang);
        if (ierr != core::LIMITS_ALLOWED) {
            WRITE_OUT(" Reflection No." + I(number, 3) + " not Accessible.");
            mark_not_centred(i);
            continue;
        }
        core::TARGET_BLOCK.TANG = tang;
        control::DRIVEP();
        if (aborted()) return;
        control::WAIT();
        if (aborted()) return;
        // Centring on both sides also yields the 2theta zero, which is taken off the measured
        // angle below.
        const CenterResult c = CENTER(CENTRE_BOTH_SIDES);
        if (aborted()) return;
        if (c.ifnd != 0) {
            WRITE_OUT(" Reflection No." + I(number, 3) +
                      (c.ifnd == CENTRE_BEYOND_LIMITS
                           ? " not Accessible: its scans pass the limits."
                           : " Not Found or too Weak."));
            mark_not_centred(i);
            continue;
        }
        float rate = 0.0F, tused = 0.0F;
        control::XCOUNT(5.0F, rate, tused);
        if (aborted()) return;
        Setting a;
        control::RDALLMTR(a);
        if (aborted()) return;
        control::OFBEAM();
        if (aborted()) return;
        // The list gets 2theta free of the zero: a reading of 20.10 with a zero of 0.05 is stored
        // as 20.05. The other three angles are stored as read.
        a(1) -= c.zero;
        WRITE_OUT(" Reflection No." + I(number, 3) + " at:" + fields(a.e, 8, 2));
        WRITE_OUT(std::string(13, ' ') + " Tthzero:" + F(c.zero, 8, 2) +
                  "   Rate:" + I(truncated(rate), 7) + "   Eta:" + F(c.eta, 5, 2));
        list.ANG[i] = a;
        list.INTENSITY[i] = truncated(rate);
        list.USE[i] = 1;
        list.REF[i] = core::KIND_CNTR;
        core::save_matfile();
    }
}

void RUN_ZREF() {
    RecentringDialogue& d = recentring_dialogues.zref;
    core::CommandState& cs = core::COMMAND_STATE;
    // Without its own pending code the call is a fresh command and starts from the first question;
    // with it, the input line is an answer.
    if (cs.INPUT_STATE != core::PENDING_ZREF) {
        d.stage = 0;
        if (core::REFLECTION_LIST.NREF == 0) {
            WRITE_OUT(" Reflection List Empty, ZREF Aborted.");
            return;
        }
        cs.INPUT_STATE = core::PENDING_ZREF;
        // Equivalent settings need chi on both sides of zero, hence the question. Limits of -90
        // and 90 differ by 0 and pass; -90 and 100 differ by 10, above the 0.1 allowed, and ask.
        // Its answer arrives as stage 1, which then shows the listings skipped here.
        if (core::DEVICE_BLOCK.CHILIM == 1 &&
            std::fabs(std::fabs(core::LOLIM(3)) - core::HILIM(3)) > 0.1F) {
            ask(d, 1, "WARNING: CHI LIMITS ASYMMETRIC - CONTINUE <y/n>?");
            return;
        }
        core::PRINT_MATFILE();
        core::DISPLAY_CENTER_PARMS();
        check_slits();
        if (aborted()) {
            end(d);
            close_after_abort();
            return;
        }
        ask(d, 2, "Continue with these parameters <Y/N>?");
        return;
    }
    char c = ' ';
    if (!answer(c)) return;
    switch (d.stage) {
        case 1:
            // An empty line counts as no and ends the command.
            if (!yes(c)) return end(d);
            core::PRINT_MATFILE();
            core::DISPLAY_CENTER_PARMS();
            if (core::CONFIG_WORDS.NSLIT == 1) {
                core::WRITE_OUT_CR(1);
                static_cast<void>(control::RDMTR(5));
                if (!aborted()) static_cast<void>(control::RDMTR(6));
                if (aborted()) {
                    end(d);
                    close_after_abort();
                    return;
                }
                WRITE_OUT(SLITS_NOT_SET);
                core::WRITE_OUT_CR(1);
            }
            return ask(d, 2, "Continue with these parameters <Y/N>?");
        case 2:
            return parameters_confirmed(d, c);
        case 3:
            return continue_confirmed(d, c);
        case 4:
            // Anything but A, an empty line included, selects calculated positions, the <C> of the
            // prompt. The choice is kept in the dialogue because one more question comes before
            // the run.
            d.icalc = c == 'A' || c == 'a' ? 0 : 1;
            return ask(d, 5, " Do you want centering to continue after failures (Y,N)<N>:");
        default: {
            const int icont = yes(c) ? 1 : 0;
            // The dialogue is over before the long run starts, so the next ZREF begins afresh; end
            // leaves icalc untouched for the call below.
            end(d);
            int ierr = 0;
            ZREF(icont, d.icalc, ierr);
            close_after_abort();
        }
    }
}

// Works like RUN_ZREF, but has no questions about chi limits or failures. It opens at stage 2
// because the shared handlers move on to stages 3 and 4, so these numbers must mean the same in
// both dialogues.
void RUN_REFINE() {
    RecentringDialogue& d = recentring_dialogues.ref;
    core::CommandState& cs = core::COMMAND_STATE;
    if (cs.INPUT_STATE != core::PENDING_REF) {
        d.stage = 0;
        if (core::REFLECTION_LIST.NREF == 0) {
            WRITE_OUT(" Reflection List Empty, REFINE Aborted.");
            return;
        }
        core::PRINT_MATFILE();
        core::DISPLAY_CENTER_PARMS();
        ask(d, 2, "Continue with these parameters <Y/N>?");
        return;
    }
    char c = ' ';
    if (!answer(c)) return;
    switch (d.stage) {
        case 2:
            return parameters_confirmed(d, c);
        case 3:
            return continue_confirmed(d, c);
        default: {
            // This is the last question here, so the choice goes straight to REFINE and need not
            // be kept.
            const int icalc = c == 'A' || c == 'a' ? 0 : 1;
            end(d);
            int ierr = 0;
            REFINE(icalc, ierr);
            close_after_abort();
        }
    }
}

}  // namespace measure
