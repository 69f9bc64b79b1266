#include "control/motor_table.h"

#include <cmath>

#include "control/motor_params.h"
#include "shell/device_block.h"

namespace control {

// Replaces a limit given as (almost) zero by its default.
static void default_if_zero(float& limit, float fallback) {
    if (std::fabs(limit) < 1.0F) limit = fallback;
}

// A circle whose two limits are both (almost) zero turns freely.
static int restricted(int m) {
    return std::fabs(LOLIM(m)) > 0.01F || std::fabs(HILIM(m)) > 0.01F ? 1 : 0;
}

void CHECK_MOTOR(int m, const std::array<float, 10>& par) {
    MotorParams& p = MOTOR_PARAMS;
    p.SPD[m - 1] = par[0];
    for (int k = 0; k < 4; ++k) p.MPAR[m - 1][k] = par[1 + k];
    LOLIM(m) = par[5];
    HILIM(m) = par[6];
    if (m == 1) {
        default_if_zero(HILIM(1), 90.0F);
        default_if_zero(LOLIM(1), -50.0F);
    } else if (m == 2) {
        p.CLEAR = par[7];
        default_if_zero(HILIM(2), 90.0F);
        default_if_zero(LOLIM(2), -90.0F);
        default_if_zero(p.CLEAR, 40.0F);
    } else if (m == 3) {
        shell::DEVICE_BLOCK.CHILIM = shell::DEVICE_BLOCK.CHILIM0 = restricted(3);
    } else if (m == 4) {
        shell::DEVICE_BLOCK.PHILIM = shell::DEVICE_BLOCK.PHILIM0 = restricted(4);
    }
    p.LOLIM0[m - 1] = LOLIM(m);
    p.HILIM0[m - 1] = HILIM(m);
}

}  // namespace control
