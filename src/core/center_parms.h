// Centring parameters (SET CENT, configuration records SCANS1/SCANS2, MAT file).
#pragma once

namespace core {

struct CenterParms {
    int ETAREF = 0;         // 0 eta fixed at ETA0, 1 eta refined
    int NCHI = 0;           // steps of the final chi scan
    int NOM = 0;            // steps of the final omega scan
    float MINRATE = 0.0F;   // minimum count rate, counts per second
    float MAXMIN = 0.0F;    // required ratio of maximum to minimum count rate of a scan
    float MAXTIME = 0.0F;   // maximum count time per step, seconds
    float SLIT5 = 0.0F;     // setting of slit motor 5 while centring
    float SLIT6 = 0.0F;     // setting of slit motor 6 while centring
    float REQCNT = 0.0F;    // required counts on the maximum
    float ETA0 = 0.0F;      // initial or fixed pseudo-Voigt mixing eta, 0..1
    float OMW_A = 0.0F;     // constant term of the initial omega scan width, degrees
    float OMW_B = 0.0F;     // tan(theta) term of the initial omega scan width
    float FOM_A = 0.0F;     // constant term of the final omega scan width
    float FOM_B = 0.0F;     // tan(theta) term of the final omega scan width
    float CHIW = 0.0F;      // width coefficient of the final chi scan
    bool PARABOLA = false;  // true: final omega scan fitted by a parabola, else by the profile
};

inline CenterParms CENTER_PARMS{};

// Restores the start-up state (tests start each case from it).
inline void reset_center_parms() {
    CENTER_PARMS = {};
}

}  // namespace core
