// Peak-shape least squares of the centring: a Gaussian on a constant background for the final chi
// scan, a pseudo-Voigt profile with an optional alpha2 component for the final omega scan, and
// the parabola through a nine-point search. The fits know nothing of the instrument: they take
// positions and raw counts and give parameters, the fitted curve and a status.
#pragma once

#include <array>
#include <span>

namespace measure {

// Most points of a fitted scan (the scan layer's limit).
inline constexpr int MAXFIT = 200;

// The area-normalised profiles of full width H at half maximum, at x for the position x0, with
// their derivatives by the position (dx0) and by the width (dh). The Gaussian is 0 beyond six
// widths; the Lorentzian has no cut-off.
float GAUSS(float x, float x0, float h, float& dx0, float& dh);
float LORENTZ(float x, float x0, float h, float& dx0, float& dh);
// (1 - eta) GAUSS + eta LORENTZ, with the derivatives by x0, H and eta (the last is L - G).
float PSVOIGT(float x, float x0, float eta, float h, float& dx0, float& dh, float& deta);

// Parameters of the Gaussian fit: background, standard deviation s (degrees), scale (peak
// height times s), centre.
using GaussParams = std::array<float, 4>;

// Fits y = P1 + (P3 / P2) exp(-((x - P4) / P2)^2 / 2) to the n counts y at x by damped,
// weighted Gauss-Newton cycles (weight 1 / y). p holds the start values and gets the fitted
// ones; ycalc the model at each point. ifnd: 0 converged, 1 failed (singular, degenerate, fewer
// than five points, or no convergence in 100 cycles, the last also written to the diagnostic
// file).
void PKLSQ_ONE(std::span<const float> x, std::span<const float> y, std::span<float> ycalc, int n,
               GaussParams& p, int& ifnd);

// The file, in the working directory, that takes the scan of a Gaussian fit that did not converge.
inline constexpr const char* PKLSQ_ONE_DIAGNOSTIC = "pklsq_one.dia";

// Parameters of the profile fit: background, FWHM, alpha1 area, alpha1 position, eta, and the
// alpha2/alpha1 intensity ratio.
using ProfileParams = std::array<float, 6>;
using ProfileFlags = std::array<int, 6>;  // 1 refine the parameter, any other value hold it

// Fit status of PKLSQ.
enum PklsqStatus : int {
    PKLSQ_CONVERGED = 0,
    PKLSQ_SINGULAR = 1,        // singular or degenerate normal matrix
    PKLSQ_NO_CONVERGENCE = 2,  // 200 cycles made
    PKLSQ_TOO_FEW = 3,         // nothing to refine, or no more points than refined parameters
};

// Fits background + area (V(x; P4) + P6 V(x; P4 + D)) to the n counts y at x, V the pseudo-Voigt
// of width P2 and eta P5. wl: alpha1 and alpha2 wavelengths (one component when the second is
// below 0.1); off: degrees added to the alpha2 offset D; tt: 2theta of the scan, degrees.
// ycalc gets the model, esd the standard deviations of the refined parameters (0 for held ones),
// chi2 the reduced chi-squared; istat a PklsqStatus. A refined eta that leaves 0 to 1 is held at
// the bound it crossed and the profile fitted again from the start values; when no such refit
// converges, istat is the status of the failed refit.
void PKLSQ(std::span<const float> x, std::span<const float> y, int n,
           const std::array<float, 2>& wl, float off, float tt, ProfileParams& p,
           const ProfileFlags& iref, std::span<float> ycalc, std::array<float, 6>& esd, float& chi2,
           int& istat);

// The parabola rate = a + b x + c x^2 fitted by least squares to nine rates at x = -4 .. 4.
struct NinePointParabola {
    float b = 0.0F;  // slope at the centre point, per step
    float c = 0.0F;  // curvature, per step squared
};
NinePointParabola nine_point_parabola(std::span<const float, 9> rate);

}  // namespace measure
