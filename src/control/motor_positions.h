// The last known position of each motor.
#pragma once

#include <array>

namespace control {

struct MotorPositions {
    std::array<int, 6> VALID{};        // 1 after the position query decoded motor m
    std::array<float, 6> MOTOR_POS{};  // program coordinates (controller value less offset)
};

inline MotorPositions MOTOR_POSITIONS{};

// Restores the start-up state (tests start each case from it).
inline void reset_motor_positions() {
    MOTOR_POSITIONS = {};
}

}  // namespace control
