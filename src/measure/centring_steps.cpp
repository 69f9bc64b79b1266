/*
 * Turns count rates, angles and fit results into step sizes, count times and yes-or-no decisions,
 * without driving a motor. The tuning values are read from core::CENTER_PARMS at each call, and
 * the only tally kept between calls is the one inside an EdgeWalk. A final scan is judged by
 * fitted_peak_found, which makes its cheap tests first and calls peak_significance last. Several
 * comparisons are negated on purpose, so that a NaN takes the refusing or limiting branch.
 */
#include "measure/centring_steps.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/center_parms.h"

namespace measure {

namespace {

// theta in radians from 2theta in degrees
float theta_of(float tth) {
    // 114.592 is 2 * 180 / pi, so the halving and the change to radians are one division: 60
    // degrees gives 0.5236.
    return std::fabs(tth) / 114.592F;
}

}  // namespace

// The edge test comes before the vertex test, so a maximum at point 2 asks for a move of -3 steps
// even if the parabola has a usable vertex. With nine zero rates no point beats cmax, imax stays 1
// and the result is an edge with cmax 0.
SearchDecision nine_point_decision(std::span<const float, 9> rate) {
    SearchDecision d;
    d.cmax = 0.0F;
    d.cmin = 1.0E6F;
    for (int i = 1; i <= 9; ++i) {
        const float r = rate[static_cast<std::size_t>(i - 1)];
        if (r > d.cmax) {
            d.cmax = r;
            d.imax = i;
        }
        if (r < d.cmin) d.cmin = r;
    }
    d.fit = nine_point_parabola(rate);
    if (d.imax <= 2 || d.imax >= 8) {
        d.move = SEARCH_EDGE;
        return d;
    }
    // Only a parabola that opens downward has a maximum. With b = 2 and c = -0.5 the vertex is at
    // 2 steps and is accepted; with b = 3 it is at 3, past 2.5, and the search widens.
    if (d.fit.c < 0.0F) {
        d.xv = -0.5F * d.fit.b / d.fit.c;
        if (std::fabs(d.xv) <= 2.5F) {
            d.move = SEARCH_VERTEX;
            return d;
        }
    }
    d.move = SEARCH_WIDEN;
    return d;
}

bool EdgeWalk::take(float distance) {
    // A first step of 0.1 allows 2.4 degrees: four moves of 0.5 pass and a fifth is refused. A
    // refusal leaves both tallies unchanged.
    if (moves >= MAX_EDGE_MOVES || travel + std::fabs(distance) > allowed) return false;
    ++moves;
    travel += std::fabs(distance);
    return true;
}

bool near_direct_beam(float tth) {
    return !(std::fabs(tth) >= MIN_CENTRING_2THETA);
}

float initial_omega_step(float tth) {
    const core::CenterParms& p = core::CENTER_PARMS;
    return (p.OMW_A + p.OMW_B * std::tan(theta_of(tth))) / 8.0F;
}

float final_omega_step(float tth) {
    const core::CenterParms& p = core::CENTER_PARMS;
    return (p.FOM_A + p.FOM_B * std::tan(theta_of(tth))) / static_cast<float>(p.NOM);
}

float chi_width(float tth, float slit) {
    return core::CENTER_PARMS.CHIW * std::sqrt(slit) / std::sin(std::fabs(tth) * 0.00873F);
}

float initial_chi_step(float width) {
    const float step = std::round(width / 8.0F * 1000.0F) / 1000.0F;
    // (as the final chi scan's step: a width that is no number, from a slit read below 0,
    // searches with the smallest step rather than scanning nowhere)
    return step >= 0.01F ? step : 0.01F;
}

float later_count_time(float cmax, float floor) {
    const core::CenterParms& p = core::CENTER_PARMS;
    float t = p.REQCNT / cmax;
    // A cmax of 0 makes the quotient infinite or NaN, and the negated test turns either into
    // MAXTIME. The floor is applied last, so it wins if it exceeds MAXTIME.
    if (!(t <= p.MAXTIME)) t = p.MAXTIME;
    if (t < floor) t = floor;
    return t;
}

int truncated(float v) {
    // The range is tested before the cast because converting an out-of-range float to int is
    // undefined. NaN fails this comparison and is not above 0, so it gives 0.
    if (!(v < 2147483647.0F)) return v > 0.0F ? INT_MAX : 0;
    if (!(v > -2147483648.0F)) return INT_MIN;
    return static_cast<int>(v);
}

PeakSignificance peak_significance(const FinalScanFit& f) {
    const std::size_t n = f.y.size();
    // the weight of a point: its counts + 1, so that an empty point has one
    const auto weight = [&f](std::size_t i) {
        return 1.0 / (std::max(static_cast<double>(f.y[i]), 0.0) + 1.0);
    };
    PeakSignificance s;
    // The early returns leave 0 sigmas and a ratio of 1, which fail both thresholds in
    // fitted_peak_found.
    if (n < 3 || f.ycalc.size() < n || f.params.empty()) return s;
    const double background = f.params[0];
    double top = 0.0;
    for (std::size_t i = 0; i < n; ++i) top = std::max(top, f.ycalc[i] - background);
    if (!(top > 0.0)) return s;
    // sums of the weighted least squares of y = c + h u, u the profile of height 1
    double sw = 0.0, su = 0.0, suu = 0.0, sy = 0.0, suy = 0.0;
    double fit = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = weight(i);
        const double u = (f.ycalc[i] - background) / top;
        sw += w;
        su += w * u;
        suu += w * u * u;
        sy += w * f.y[i];
        suy += w * u * f.y[i];
        const double r = f.y[i] - f.ycalc[i];
        fit += w * r * r;
    }
    // the straight line of the same weights through the counts: a sloping background
    double sx = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = weight(i);
        const double xi = f.x[i] - f.x[0];
        sx += w * xi;
        sxx += w * xi * xi;
        sxy += w * xi * f.y[i];
    }
    const double dl = sw * sxx - sx * sx;
    const double slope = dl > 0.0 ? (sw * sxy - sx * sy) / dl : 0.0;
    const double intercept = (sy - slope * sx) / sw;
    double flat = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = weight(i);
        const double r = f.y[i] - intercept - slope * (f.x[i] - f.x[0]);
        flat += w * r * r;
    }
    const double det = sw * suu - su * su;
    if (!(det > 0.0) || !(flat > 0.0)) return s;
    const double h = (sw * suy - su * sy) / det;
    const double c = (sy - h * su) / sw;
    double held = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = weight(i);
        const double r = f.y[i] - c - h * (f.ycalc[i] - background) / top;
        held += w * r * r;
    }
    // Two refitted parameters leave n - 2 degrees of freedom. A held sum of 36 over 20 points
    // gives 2, widening the deviation by sqrt(2); the lower bound of 1 stops an unusually smooth
    // scan from raising the significance.
    const double scale = std::max(held / static_cast<double>(n - 2), 1.0);
    s.height_sigmas = static_cast<float>(h / std::sqrt(scale * sw / det));
    s.chi2_ratio = static_cast<float>(fit / flat);
    return s;
}

bool fitted_peak_found(const FinalScanFit& f) {
    for (const float v : f.params) {
        if (!std::isfinite(v)) return false;
    }
    if (f.x.size() < 2 || !(f.area > 0.0F)) return false;
    const auto [low, high] = std::minmax_element(f.x.begin(), f.x.end());
    const float step = (*high - *low) / static_cast<float>(f.x.size() - 1);
    if (!(f.fwhm > 0.0F && f.fwhm >= MIN_PEAK_STEPS * step)) return false;
    // the peak seen to rise and to fall: a flank's fit puts a half-maximum point beyond the scan
    const float half = f.whole_peak ? 0.5F * f.fwhm : 0.0F;
    // For a whole peak scanned from 10 to 12, a centre of 11.8 with a width of 0.6 fails, since
    // its upper half-maximum point is at 12.1.
    if (!(f.centre - half >= *low && f.centre + half <= *high)) return false;
    if (!(f.peak_rate >= core::CENTER_PARMS.MINRATE)) return false;
    const PeakSignificance s = peak_significance(f);
    return s.height_sigmas >= MIN_HEIGHT_SIGMAS && s.chi2_ratio <= MAX_CHI2_RATIO;
}

float gaussian_fwhm(float s) {
    return 2.3548201F * s;
}

bool chi_points_valid(int n) {
    return n > 4 && n <= MAXFIT;
}

bool omega_points_valid(int n) {
    return n > 5 && n <= MAXFIT;
}

}  // namespace measure
