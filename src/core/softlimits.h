// The test of a setting against the software limits, the chi-circle clearance and the sample
// device, and the folding of an unrestricted chi or phi by whole turns into its limits.
#pragma once

#include "core/vectors.h"

namespace core {

// Limit-check results of SOFTLIMITS.
inline constexpr int LIMITS_ALLOWED = 0;
inline constexpr int LIMITS_REFUSED = 1;  // outside a software limit or the chi-circle clearance
inline constexpr int LIMITS_DEVICE = 2;   // reachable, but a beam leaves the device's opening

// Tests the setting (2theta, omega, chi, phi) against the limits of MOTOR_PARAMS and the device
// of DEVICE_BLOCK. Chi and phi outside a restricted range are folded by multiples of 360 degrees
// in the caller's array when that brings them inside. A setting with a value that is not a
// finite number is refused.
[[nodiscard]] int SOFTLIMITS(Setting& a);

// Folds angle m (3 chi or 4 phi) of the setting by whole turns into LOLIM(m)..HILIM(m).
// 0: folded (or already inside); 1: impossible, the angle unchanged.
[[nodiscard]] int PUT_INTO_RANGE(Setting& a, int m);

}  // namespace core
