// Fixed positions of the instrument and the controller zero offsets.
#pragma once

#include <array>

namespace control {

struct ProfilePositions {
    std::array<float, 4> VIEW_POS{};      // crystal-viewing setting 2theta, omega, chi, phi
    std::array<float, 6> PARK_POS{};      // park position: 4 setting angles, 2 slit settings
    std::array<float, 4> PHOTO_POS{};     // read and not used
    float PHOTO5 = 0.0F;                  // read and not used
    std::array<float, 6> MOTOR_OFFSET{};  // controller position = program position + offset
};

inline ProfilePositions PROFILE_POSITIONS{};

// Restores the start-up state (tests start each case from it).
inline void reset_profile_positions() {
    PROFILE_POSITIONS = {};
}

}  // namespace control
