// The decisions of the centring that need no instrument: what a nine-point search does after
// each scan, the widths and steps of the scans from 2theta and the centring parameters, the count
// time of the later scans, and the bounds of the search's walk along the circle.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "measure/peak_fit.h"

namespace measure {

// What the nine-point search does after a scan.
enum SearchMove : int {
    SEARCH_EDGE = 0,    // the maximum lies at an edge: move the scan by (imax - 5) steps
    SEARCH_VERTEX = 1,  // a peak: drive to the parabola's vertex, xv steps from the centre
    SEARCH_WIDEN = 2,   // no peak within the scan: widen the step and scan again
};

struct SearchDecision {
    SearchMove move = SEARCH_WIDEN;
    int imax = 1;       // the first point holding the largest rate, 1 to 9
    float cmax = 0.0F;  // largest rate, counts per second
    float cmin = 0.0F;  // smallest rate
    float xv = 0.0F;    // the vertex, steps from the centre point (SEARCH_VERTEX)
    NinePointParabola fit;
};

// The decision on the nine rates of one search scan.
SearchDecision nine_point_decision(std::span<const float, 9> rate);

// The walk of a search whose maximum keeps falling at an edge is bounded: at most
// MAX_EDGE_MOVES moves and, in all, MAX_EDGE_SPANS times the width of the first scan (eight of
// its steps), so a search never follows a rising background to the end of a circle.
inline constexpr int MAX_EDGE_MOVES = 6;
inline constexpr float MAX_EDGE_SPANS = 3.0F;

struct EdgeWalk {
    int moves = 0;         // edge moves made
    float travel = 0.0F;   // their total length, degrees
    float allowed = 0.0F;  // the total length allowed, degrees

    explicit EdgeWalk(float first_step) : allowed(MAX_EDGE_SPANS * 8.0F * first_step) {}
    // Records a move of `distance` degrees; false when it would pass either bound (the move is
    // then not to be made).
    [[nodiscard]] bool take(float distance);
};

// Centring is refused closer than this to the direct beam (|2theta| in degrees): the chi widths
// divide by sin(theta).
inline constexpr float MIN_CENTRING_2THETA = 1.0F;
bool near_direct_beam(float tth);

// The slit position that stands in the chi width when no slit motors are fitted: the width is
// then the coefficient over sin(theta).
inline constexpr float SLIT_WITHOUT_MOTORS = 1.0F;

// Step of the initial omega search: its nine points span OMW_A + OMW_B tan(theta).
float initial_omega_step(float tth);
// Step of the final omega scan: FOM_A + FOM_B tan(theta) over NOM points.
float final_omega_step(float tth);
// Width of the chi scans: CHIW sqrt(slit) / sin(theta).
float chi_width(float tth, float slit);
// Step of the initial chi search: the width over 8, to the nearest 0.001 degree, at least 0.01.
float initial_chi_step(float width);
// Count time per point of a later scan: REQCNT / cmax of the scan before, at most MAXTIME, at
// least `floor` seconds.
float later_count_time(float cmax, float floor);

// A count rate or chi-squared cut to an integer, as printed and stored in the list; held within
// an integer's range (a value that is not a number gives 0).
int truncated(float v);

// A final scan and its fit, as the test of a found peak takes them.
struct FinalScanFit {
    std::span<const float> params;  // every fitted parameter, the background first
    float fwhm = 0.0F;              // full width at half maximum, degrees
    float area = 0.0F;
    float centre = 0.0F;
    std::span<const float> x;      // the positions scanned
    std::span<const float> y;      // their counts
    std::span<const float> ycalc;  // the fitted model at each position
    float peak_rate = 0.0F;        // the scan's highest rate, counts per second
    // Both half-maximum points must lie within the positions scanned, not only the centre (the
    // final omega scan, which a flank rising to its end would otherwise pass).
    bool whole_peak = false;
};

// How far the counts of a final scan show the fitted peak: the peak's height over its standard
// deviation, and the chi-squared of the fit over that of a straight line (a sloping
// background), each point weighted by 1 / (counts + 1).
struct PeakSignificance {
    float height_sigmas = 0.0F;
    float chi2_ratio = 1.0F;
};
// The height is the fitted profile's (the model above the background at its highest point),
// refitted with the profile's shape held on a free background; its variance from that fit,
// scaled by the reduced chi-squared when the counts scatter more than counting statistics say
// (so irregular counts give a wide one).
PeakSignificance peak_significance(const FinalScanFit& f);

// The thresholds of a found peak: the width at least MIN_PEAK_STEPS steps, so that the profile
// is sampled across its width (a fit over one high point is a spike, narrower than a step, not
// a peak; a sharp peak of a well-formed crystal may span little more than a step); the height at
// least MIN_HEIGHT_SIGMAS standard deviations; the fit's chi-squared at most MAX_CHI2_RATIO
// times the straight line's. (Measured: noise, ramps and spikes reach 4.1 standard deviations
// and a ratio no lower than 0.55; real peaks, down to some 50 counts at the top, 8.5 and 0.19.)
inline constexpr float MIN_PEAK_STEPS = 1.0F;
inline constexpr float MIN_HEIGHT_SIGMAS = 6.0F;
inline constexpr float MAX_CHI2_RATIO = 0.3F;

// Whether the fit of a final scan found a peak: every parameter finite, the area above 0, the
// width, height and chi-squared within the thresholds above, the centre within the positions
// scanned and, for a whole peak, both half-maximum points too (the peak is seen to rise and to
// fall), and the scan's highest rate at least MINRATE. Any other fit has failed, however well
// it converged.
bool fitted_peak_found(const FinalScanFit& f);

// The full width at half maximum of a Gaussian of standard deviation s: 2 sqrt(2 ln 2) s.
float gaussian_fwhm(float s);

// The same peak with a positive width: a fit may converge with the width and the area both
// negative, which is the same curve (the Gaussian's standard deviation and scale, the
// profile's FWHM and area).
template <std::size_t N>
std::array<float, N> with_positive_width(std::array<float, N> p) {
    if (p[1] < 0.0F) {
        p[1] = -p[1];
        p[2] = -p[2];
    }
    return p;
}

// Whether the point counts of the final scans can be scanned and fitted: the scans hold at most
// 200 points; the Gaussian needs more than its four parameters, the profile more than its five.
bool chi_points_valid(int n);
bool omega_points_valid(int n);

}  // namespace measure
