/*
 * Turns the shared centring, wavelength, device and motor-limit records into fixed-layout text.
 * The lines go through WRITE_OUT, so a report lands in the user log as well as on the console. The
 * routines only read the records. The centring report ends by calling DISPLAY_WAVE and the device
 * report calls DISPLAY_LIMITS, so a change to either of those shows in both places.
 */
#include "core/reports.h"

#include <cmath>
#include <string>

#include "core/center_parms.h"
#include "core/device_block.h"
#include "core/file_names.h"
#include "core/motor_params.h"
#include "core/output.h"
#include "core/wavel.h"
#include "runtime/format.h"

namespace core {

using runtime::F;
using runtime::I;

// Whole numbers of the centring report: the real truncated towards zero.
static long long whole(float v) {
    // A rate of 99.9 is reported as 99, not 100. The value must be finite and within the range of
    // long long for the cast to be defined.
    return static_cast<long long>(std::trunc(v));
}

// "A+B tan(th)" widths as F4.2.
static std::string width(float a, float b) {
    // Four columns with two decimals leave one digit before the point; 1.2 and 0.35 give
    // "1.20+0.35 tan(th)".
    return F(a, 4, 2) + "+" + F(b, 4, 2) + " tan(th)";
}

// The last lines of the centring report: how the final omega scan is fitted.
static void display_final_fit() {
    const CenterParms& p = CENTER_PARMS;
    // Eta is reported for the profile fit only, so the parabola case ends here.
    if (p.PARABOLA) {
        WRITE_OUT("   ****** Final omega scan will be fit by PARABOLA ");
        return;
    }
    WRITE_OUT("   Final omega scan will be fit by PROFILE");
    if (p.ETAREF == 0) {
        WRITE_OUT("   Value of eta is fixed at: " + F(p.ETA0, 4, 2));
    } else {
        WRITE_OUT("   Eta refineable, initial value: " + F(p.ETA0, 4, 2));
    }
}

void DISPLAY_CENTER_PARMS() {
    const CenterParms& p = CENTER_PARMS;
    WRITE_OUT(" Peak Centering Parameters");
    WRITE_OUT("   Minimum Count Rate: " + I(whole(p.MINRATE), 3) + " cps, Max/Min Ratio: " +
              F(p.MAXMIN, 4, 1) + ", Max Time/Step: " + I(whole(p.MAXTIME), 3) + " secs");
    WRITE_OUT("   Required counts on maximum: " + I(whole(p.REQCNT), 3) + " cps");
    WRITE_OUT("   Initial Omega Scan width = " + width(p.OMW_A, p.OMW_B));
    WRITE_OUT("   Final Chi scan:   " + I(p.NCHI, 3) +
              " steps, width parameter = " + F(p.CHIW, 5, 2));
    WRITE_OUT("   Final omega scan: " + I(p.NOM, 3) + " steps, width = " + width(p.FOM_A, p.FOM_B));
    display_final_fit();
    WRITE_OUT_CR(1);
    WRITE_OUT("   Slit settings: Motor 5 = " + F(p.SLIT5, 4, 2) + " Motor 6 = " + F(p.SLIT6, 4, 2));
    WRITE_OUT_CR(1);
    DISPLAY_WAVE();
}

void PRINT_MATFILE() {
    WRITE_OUT(" Mat File is: " + std::string(FILE_NAMES.MATNAME.trimmed()) + ".mat");
}

void DISPLAY_WAVE() {
    const Wavel& w = WAVEL;
    if (w.NWAVE == 1) {
        WRITE_OUT("  Current wavelength is " + F(w.WAVE, 8, 6));
        return;
    }
    // The two-column integer supplies the blank after "Current": 2 gives "Current 2 wavelengths
    // are:".
    WRITE_OUT("  Current" + I(w.NWAVE, 2) + " wavelengths are: " + F(w.WAVE, 8, 6) + " and " +
              F(w.LAMBDA2, 8, 6) + "   Intensity ratio = " + F(w.A2RATIO, 5, 3));
}

void DISPLAY_DEVICE() {
    const DeviceBlock& d = DEVICE_BLOCK;
    WRITE_OUT_CR(1);
    // DEVICE counts from 1, so this test also keeps the index DEVICE - 1 inside the table. The
    // mode and limit lines below follow even when the device is NONE.
    if (d.DEVICE < 1 || d.DEVICE > static_cast<int>(DEVICE_TABLE.size())) {
        WRITE_OUT("  Current Device is NONE:");
    } else {
        WRITE_OUT("Current Device is " + std::string(DEVICE_TABLE[d.DEVICE - 1].name) +
                  " with following constraints:");
    }
    if (d.GEOMODE == 1) {
        WRITE_OUT("  Fixed Phi Mode, Psi(max) =" + F(d.PSIMAX, 5, 1));
    } else {
        WRITE_OUT("  Bisecting Mode");
    }
    DISPLAY_LIMITS();
    // The number is a position in DEVICE_TABLE, so reordering that table means changing this test
    // too.
    if (d.DEVICE == 6) {
        WRITE_OUT("  Angle restriction in gasket plane is " + F(d.XAXLIM, 4, 1) + " degrees");
        WRITE_OUT("  Angle restriction towards z-axis is " + F(d.ZAXLIM, 4, 1) + " degrees");
    }
    WRITE_OUT_CR(1);
}

// Shows the software limits in force for motors 3 (chi) and 4 (phi), not the configured ones or
// the device table's defaults.
void DISPLAY_LIMITS() {
    const DeviceBlock& d = DEVICE_BLOCK;
    if (d.CHILIM == 1) {
        // A span of practically a full turn counts as non-circular: -180 to 180 gives 360, above
        // 359.9, while -100 to 100 gives 200 and prints the range.
        if (HILIM(3) - LOLIM(3) > 359.9F) {
            WRITE_OUT("  Chi Non-circular");
        } else {
            WRITE_OUT("  Chi Restricted, Range: " + F(LOLIM(3), 6, 1) + " to " + F(HILIM(3), 6, 1));
        }
    }
    if (std::fabs(LOLIM(3)) - std::fabs(HILIM(3)) > 0.1F) {
        WRITE_OUT("   Assymetric Chi Limits May Cause Problems in Zref");
    }
    if (d.PHILIM == 1) {
        if (HILIM(4) - LOLIM(4) > 359.9F) {
            WRITE_OUT("  Phi is Non-circular");
        } else {
            WRITE_OUT("  Phi Restricted, Range: " + F(LOLIM(4), 6, 1) + " to " + F(HILIM(4), 6, 1));
        }
    }
}

void DISPLAY_DEVICE_TYPES() {
    WRITE_OUT_CR(1);
    WRITE_OUT("  AVAILABLE DEVICES:");
    WRITE_OUT("  DEVICE      NO.  CHIMIN  CHIMAX  PHIMIN  PHIMAX");
    WRITE_OUT_CR(1);
    // Number 0 lies outside the table, whose rows count from 1. The ten blanks put the 0 in column
    // 16, where the rows' numbers end (2 + 10 + 4), and the 34 blanks span the gap and four limits
    // (2 + 4 x 8).
    WRITE_OUT("  AIR" + runtime::X(10) + "0" + runtime::X(34) + "   BISECTING MODE");
    for (std::size_t n = 0; n < DEVICE_TABLE.size(); ++n) {
        const DeviceType& t = DEVICE_TABLE[n];
        WRITE_OUT("  " + runtime::A(t.name, 10) + I(static_cast<long long>(n) + 1, 4) + "  " +
                  F(t.chi[0], 8, 0) + F(t.chi[1], 8, 0) + F(t.phi[0], 8, 0) + F(t.phi[1], 8, 0) +
                  (t.asks_psi ? "   FIXED PHI MODE" : "   BISECTING MODE"));
    }
    WRITE_OUT("          (Zero pairs indicate no limits)");
    WRITE_OUT_CR(1);
}

}  // namespace core
