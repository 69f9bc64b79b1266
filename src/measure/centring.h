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

// What CENTER and MINICENTER found.
struct CenterResult {
    int ifnd = 0;         // 0 centred, CENTRE_FAILED or CENTRE_BEYOND_LIMITS
    float fwhm = 0.0F;    // final omega profile at the present side, degrees (0: parabola)
    float zero = 0.0F;    // 2theta zero offset, degrees (both sides only; 0 at one side)
    bool fitted = false;  // a profile was fitted: eta and chi2 are the last fit's (else 0)
    float eta = 0.0F;     // pseudo-Voigt mixing of that fit
    float chi2 = 0.0F;    // its reduced chi-squared
};

// Centres the reflection near the present setting, at both sides of 2theta or this one (mode).
// Centred: the circles at the centred setting, the shutter open. The eta and chi2 of a fit made
// stand in the result whether or not the centring then succeeded, or stopped on ABORT.
[[nodiscard]] CenterResult CENTER(int mode);

// The short re-centring at the present setting: omega search, final chi scan, final omega scan.
// ifnd 0 re-centred, else as CENTER's; zero stays 0.
[[nodiscard]] CenterResult MINICENTER();

// What a nine-point search found: the largest and smallest rate of its last scan.
struct SearchResult {
    int ifnd = 0;       // CENTRE_BEYOND_LIMITS when a drive or scan was refused, else 0
    float cmax = 0.0F;  // counts per second; 0 when no peak was found
    float cmin = 0.0F;  // counts per second
};

// Nine-point search on the motor of scan type itype with the step given (degrees) and time
// seconds per point; a peak found leaves the circle at its parabola's vertex.
[[nodiscard]] SearchResult MTSTEP(int itype, float step, float time);

// The final chi scan's fitted centre.
struct ChiScanResult {
    int ifnd = 0;         // the fit's flag, or CENTRE_FAILED or CENTRE_BEYOND_LIMITS
    float chipos = 0.0F;  // fitted centre, degrees (when ifnd is 0)
};

// Final chi scan of NCHI points, time seconds per point, fitted by a Gaussian.
[[nodiscard]] ChiScanResult CHISTEP(float time);

// The final omega scan's fitted profile (the values when ifnd is 0).
struct OmegaScanResult {
    int ifnd = 0;        // CENTRE_FAILED or CENTRE_BEYOND_LIMITS on failure
    float ompos = 0.0F;  // fitted centre, degrees
    float fwhm = 0.0F;   // degrees
    float eta = 0.0F;    // pseudo-Voigt mixing
    float chi2 = 0.0F;   // reduced chi-squared
};

// Final omega scan of n points fitted by the profile: time seconds per point, lowered to MAXTIME;
// step in degrees, raised to one motor step and rounded to whole ones. The fitted centre also
// goes to LASTOM.
[[nodiscard]] OmegaScanResult OMSTEP(float time, float step, int n);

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
