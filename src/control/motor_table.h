// Storing the motor records of the instrument configuration.
#pragma once

#include <array>

namespace control {

// Stores the ten values of configuration record MOTORm (file order) in MOTOR_PARAMS, with the
// default limits of 2theta and the theta axis, and derives whether chi and phi are restricted.
void CHECK_MOTOR(int m, const std::array<float, 10>& par);

}  // namespace control
