// Motor parameters: 1 2theta, 2 omega (theta axis), 3 chi, 4 phi, 5 and 6 the slit motors.
#pragma once

#include <array>

namespace core {

struct MotorParams {
    std::array<float, 6> SPD{};                  // motor steps per degree (per unit for slits)
    std::array<std::array<float, 4>, 6> MPAR{};  // fast speed, fast ramp, slow speed, slow ramp
    std::array<float, 6> LOLIM{};                // lower software limit in force, degrees
    std::array<float, 6> HILIM{};                // upper software limit in force, degrees
    float CLEAR = 0.0F;                          // chi-circle clearance angle, degrees
    std::array<float, 6> LOLIM0{};               // lower limit as configured
    std::array<float, 6> HILIM0{};               // upper limit as configured
};

inline MotorParams MOTOR_PARAMS{};

// Restores the start-up state (tests start each case from it).
inline void reset_motor_params() {
    MOTOR_PARAMS = {};
}

// 1-based access as the formulas write them.
inline float& LOLIM(int m) {
    return MOTOR_PARAMS.LOLIM[m - 1];
}
inline float& HILIM(int m) {
    return MOTOR_PARAMS.HILIM[m - 1];
}

}  // namespace core
