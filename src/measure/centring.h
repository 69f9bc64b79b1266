// Centring of one reflection on the instrument: nine-point searches on omega, 2theta and chi, a
// final chi scan fitted by a Gaussian and a final omega scan fitted by a pseudo-Voigt profile (or
// a parabola), at one or both signs of 2theta; and the commands CNTR and CENT.
#pragma once

#include "core/vectors.h"

namespace measure {

// Omega of the last successful profile fit of a final omega scan (not saved).
inline float LASTOM = 0.0F;

// Restores the start-up state (tests start each case from it).
inline void reset_lastom() {
    LASTOM = 0.0F;
}

// Modes of CENTER and CNTR.
inline constexpr int CENTRE_BOTH_SIDES = 0;  // CNTR: centred at +2theta and -2theta
inline constexpr int CENTRE_THIS_SIDE = 1;   // CENT: the present side only

// The failure flag of the centring routines: 0 centred, else why not.
inline constexpr int CENTRE_FAILED = 1;         // no peak found (or too weak, or no fit)
inline constexpr int CENTRE_BEYOND_LIMITS = 2;  // a drive or scan was refused by the limits

// The line of a centring refused close to the direct beam.
inline constexpr const char* CENTRING_DIRECT_BEAM = " CENTERING PROHIBITED CLOSE TO DIRECT BEAM";

// The commands CNTR (mode 0) and CENT (mode 1), and the answer to their question (pending code
// 5, called with mode 0: the command that asked is remembered).
void CNTR(int mode);

// Centres the reflection near the present setting. ifnd 0 centred (circles at the centred
// setting, shutter open), CENTRE_FAILED or CENTRE_BEYOND_LIMITS; fwhm of the final omega profile (0
// with the parabola); zero the 2theta zero offset (both sides only; untouched otherwise); eta and
// chi2 of the last profile fit made.
void CENTER(int& ifnd, int mode, float& fwhm, float& zero, float& eta, float& chi2);

// The short re-centring at the present setting: omega search, final chi scan, final omega scan.
// ifnd 0 re-centred, else as CENTER's.
void MINICENTER(int& ifnd, float& fwhm, float& eta, float& chi2);

// Nine-point search on the motor of scan type itype with the step given (degrees) and time
// seconds per point. cmax and cmin: largest and smallest rate of the last scan (cmax 0 when no
// peak was found); ifnd CENTRE_BEYOND_LIMITS when a drive or scan was refused, else 0.
void MTSTEP(int itype, float step, float& cmax, float& cmin, float time, int& ifnd);

// Final chi scan of NCHI points fitted by a Gaussian: its centre in chipos; ifnd the fit's flag.
void CHISTEP(int& ifnd, float& chipos, float time);

// Final omega scan of n points fitted by the profile: its centre in ompos, with fwhm, eta and
// chi2; time lowered to MAXTIME in place; step replaced by the step scanned. ifnd set on
// failure, else untouched.
void OMSTEP(int& ifnd, float& ompos, float& time, float& fwhm, float& step, int n, float& eta,
            float& chi2);

// Ends a command on ABORT: the shutter is closed without verification, so it is never left open.
void close_after_abort();

// What CNTR and CENT keep between lines: the reflection centred, offered for the list by their
// question, and the eta shown after a centring by the parabola.
struct CentringDialogue {
    core::Setting ang{};           // centred angles, 2theta corrected by the zero
    core::Hkl h{};                 // indices from them
    float rate = 0.0F;             // counts per second at the centre
    int mode = CENTRE_BOTH_SIDES;  // the command that asked
    float held_eta = 0.0F;         // eta of the last profile fit
};

inline CentringDialogue centring_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_centring_dialogue() {
    centring_dialogue = {};
}

}  // namespace measure
