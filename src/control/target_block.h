// The setting the next drive goes to and the indices of the current reflection.
#pragma once

#include "crystal/vectors.h"

namespace control {

struct TargetBlock {
    crystal::Setting TANG{};  // target 2theta, omega, chi, phi, degrees
    crystal::Hkl HKLNOW{};    // indices of the current reflection
};

inline TargetBlock TARGET_BLOCK{};

}  // namespace control
