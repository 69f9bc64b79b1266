/*
 * Unpacks one motor's configuration record into the shared tables that the drive and limit code
 * reads, settling defaults and restriction flags on the way.
 */
#include "control/motor_table.h"

#include <cmath>

#include "core/device_block.h"
#include "core/motor_params.h"

namespace control {

// Replaces a limit given as (almost) zero by its default.
static void default_if_zero(float& limit, float fallback) {
    // Any value strictly inside -1 to 1 counts as unset: 0.5 is replaced, 1.0 stays.
    if (std::fabs(limit) < 1.0F) limit = fallback;
}

// A circle whose two limits are both (almost) zero turns freely.
static int restricted(int m) {
    return std::fabs(core::LOLIM(m)) > 0.01F || std::fabs(core::HILIM(m)) > 0.01F ? 1 : 0;
}

void CHECK_MOTOR(int m, const std::array<float, 10>& par) {
    core::MotorParams& p = core::MOTOR_PARAMS;
    p.SPD[m - 1] = par[0];
    // LOAD_DRIVE takes the first pair as speed and ramp from 5 degrees up, the second below that.
    for (int k = 0; k < 4; ++k) p.MPAR[m - 1][k] = par[1 + k];
    core::LOLIM(m) = par[5];
    core::HILIM(m) = par[6];
    if (m == 1) {
        default_if_zero(core::HILIM(1), 90.0F);
        default_if_zero(core::LOLIM(1), -50.0F);
    } else if (m == 2) {
        p.CLEAR = par[7];
        default_if_zero(core::HILIM(2), 90.0F);
        default_if_zero(core::LOLIM(2), -90.0F);
        default_if_zero(p.CLEAR, 40.0F);
    } else if (m == 3) {
        // With 1 here WRAP leaves the circle's angle alone.
        core::DEVICE_BLOCK.CHILIM = core::DEVICE_BLOCK.CHILIM0 = restricted(3);
    } else if (m == 4) {
        core::DEVICE_BLOCK.PHILIM = core::DEVICE_BLOCK.PHILIM0 = restricted(4);
    }
    // Copied last, so a zero lower limit of motor 1 is kept as -50 here too.
    p.LOLIM0[m - 1] = core::LOLIM(m);
    p.HILIM0[m - 1] = core::HILIM(m);
}

}  // namespace control
