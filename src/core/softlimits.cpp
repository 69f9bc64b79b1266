#include "core/softlimits.h"

#include <algorithm>
#include <cmath>

#include "core/config_words.h"
#include "core/device_block.h"
#include "core/instrument.h"
#include "core/motor_params.h"

namespace core {

// Degrees per radian of the limit test.
static constexpr float RAD = 57.29578F;

static bool finite_setting(const Setting& a) {
    for (float x : a.e) {
        if (!std::isfinite(x)) return false;
    }
    return true;
}

// 2theta, motor 2 (omega plus its share of 2theta against the limits of motor 2) and the clearance
// of the chi circle from the incident and diffracted beams.
static bool inside_circle_limits(const Setting& a) {
    if (a(1) > HILIM(1) || a(1) < LOLIM(1)) return false;
    const float motor2 = theta_axis_share(a(1)) + a(2);
    if (motor2 > HILIM(2) || motor2 < LOLIM(2)) return false;
    const float s = a(1) < 0.0F ? -1.0F : 1.0F;
    const float clearance = 90.0F - std::fabs(a(1)) / 2.0F + s * a(2);
    const float clear = MOTOR_PARAMS.CLEAR;
    return !(clearance < clear || clearance > 180.0F - clear);
}

// A restricted chi (m = 3) or phi (m = 4) outside its limits is folded by whole turns.
static bool restricted_angle_fits(Setting& a, int m, int restricted) {
    if (restricted == 0 || (a(m) >= LOLIM(m) && a(m) <= HILIM(m))) return true;
    return PUT_INTO_RANGE(a, m) == 0;
}

// Fixed-phi geometry: both beams must stay within PSIMAX of the cell axis along the second
// phi-frame axis.
static bool beams_inside_cone(const Setting& a) {
    const float s2 = sense(2), s3 = sense(3), s4 = sense(4);
    const float u = (a(1) / 2.0F + s2 * a(2)) / RAD;
    const float v = (s2 * a(2) - a(1) / 2.0F) / RAD;
    const float c = s3 * a(3) / RAD;
    const float p = s4 * a(4) / RAD;
    const float e1 = std::cos(p) * std::cos(u) - std::cos(c) * std::sin(u) * std::sin(p);
    const float e2 = std::cos(p) * std::cos(v) - std::cos(c) * std::sin(v) * std::sin(p);
    return !(std::min(std::fabs(e1), std::fabs(e2)) < std::cos(DEVICE_BLOCK.PSIMAX / RAD));
}

// Device 6: the incident beam (angle h + omega) and the diffracted beam (h - omega) in the
// phi-axis frame, without senses, tested against the openings towards the cell z axis and in
// the gasket plane.
static bool beams_inside_gasket(const Setting& a) {
    const DeviceBlock& dev = DEVICE_BLOCK;
    const float h = a(1) / 2.0F;
    const float in = (h + a(2)) / RAD;
    const float out = (h - a(2)) / RAD;
    const float sc = std::sin(a(3) / RAD);
    const float zl = std::fabs(std::cos(dev.ZAXLIM / RAD));
    if (std::fabs(std::sin(in) * sc) > zl || std::fabs(std::sin(out) * sc) > zl) return false;
    const float q = std::sin(a(4) / RAD) * std::cos(a(3) / RAD);
    const float r = std::cos(a(4) / RAD);
    const float xl = std::fabs(std::cos(dev.XAXLIM / RAD));
    // Each beam with its own cosine: the diffracted beam's is cos(h - omega).
    return !(std::fabs(std::sin(in) * q - std::cos(in) * r) > xl ||
             std::fabs(std::sin(out) * q + std::cos(out) * r) > xl);
}

int SOFTLIMITS(Setting& a) {
    if (!finite_setting(a) || !inside_circle_limits(a)) return LIMITS_REFUSED;
    const DeviceBlock& dev = DEVICE_BLOCK;
    if (!restricted_angle_fits(a, 3, dev.CHILIM)) return LIMITS_REFUSED;
    if (!restricted_angle_fits(a, 4, dev.PHILIM)) return LIMITS_REFUSED;
    int result = LIMITS_ALLOWED;
    if (dev.GEOMODE != 0 && !beams_inside_cone(a)) result = LIMITS_DEVICE;
    if (dev.DEVICE == 6 && !beams_inside_gasket(a)) result = LIMITS_DEVICE;
    return result;
}

// v modulo one turn, in [0, 360].
static double turn_remainder(double v) {
    const double r = std::fmod(v, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

int PUT_INTO_RANGE(Setting& a, int m) {
    if (m != 3 && m != 4) return 1;
    const double x = a(m);
    const double lo = LOLIM(m);
    const double hi = HILIM(m);
    if (!std::isfinite(x)) return 1;
    // Whole turns taken at once, the same as adding (or subtracting) 360 once and then again
    // while below the lower (above the upper) limit, without a loop that a huge value could keep
    // going. The remainder of a whole turn is exact (fmod), so even a huge value lands on the
    // one place it folds to, never outside the limits.
    const double r = std::fmod(x, 360.0);
    double folded = x;
    if (x <= lo) {
        folded = x == lo ? lo + 360.0 : lo + turn_remainder(r - lo);
        if (!(folded < hi)) return 1;
    } else if (x >= hi) {
        folded = x == hi ? hi - 360.0 : hi - turn_remainder(hi - r);
        if (!(folded > lo)) return 1;
    }
    a(m) = static_cast<float>(folded);
    return 0;
}

}  // namespace core
