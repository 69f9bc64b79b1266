#include "measure/centring_steps.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/center_parms.h"

namespace measure {

namespace {

// theta in radians from 2theta in degrees
float theta_of(float tth) {
    return std::fabs(tth) / 114.592F;
}

}  // namespace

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
    if (!(t <= p.MAXTIME)) t = p.MAXTIME;
    if (t < floor) t = floor;
    return t;
}

int truncated(float v) {
    if (!(v < 2147483647.0F)) return v > 0.0F ? INT_MAX : 0;
    if (!(v > -2147483648.0F)) return INT_MIN;
    return static_cast<int>(v);
}

bool fitted_peak_found(std::span<const float> params, float fwhm, float area, float centre,
                       std::span<const float> x, float peak_rate) {
    for (const float v : params) {
        if (!std::isfinite(v)) return false;
    }
    if (x.size() < 2 || !(area > 0.0F)) return false;
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    const float step = (*high - *low) / static_cast<float>(x.size() - 1);
    if (!(fwhm > 0.0F && fwhm >= step)) return false;
    if (!(centre >= *low && centre <= *high)) return false;
    return peak_rate >= core::CENTER_PARMS.MINRATE;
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
