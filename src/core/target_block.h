// The setting the next drive goes to and the indices of the current reflection.
#pragma once

#include "core/vectors.h"

namespace core {

struct TargetBlock {
    Setting TANG{};  // target 2theta, omega, chi, phi, degrees
    Hkl HKLNOW{};    // indices of the current reflection
};

inline TargetBlock TARGET_BLOCK{};

// Restores the start-up state (tests start each case from it).
inline void reset_target_block() {
    TARGET_BLOCK = {};
}

}  // namespace core
