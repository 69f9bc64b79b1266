// Instrument constants from the configuration file that belong to no other record.
#pragma once

#include <array>

#include "runtime/fixed_text.h"

namespace core {

// Rotation senses (+1 or -1) of 2theta, omega, chi and phi.
inline std::array<float, 4> SENSE{};

// Goniometer constants used by the zero-offset calculation.
inline std::array<float, 2> GONCON{};

struct Instrument {
    runtime::FixedText<60> DIFNAM{};  // diffractometer name
    std::array<float, 2> MONOC{};     // monochromator record; only the first value is used
    int MONOC_INT = 0;                // the record's integer, read and not used
};

inline Instrument INSTRUMENT{};

// Restores the start-up state (tests start each case from it).
inline void reset_instrument() {
    SENSE = {};
    GONCON = {};
    INSTRUMENT = {};
}

// 1-based access to the senses as the formulas write them: sense(1) is 2theta.
inline float& sense(int circle) {
    return SENSE[circle - 1];
}

}  // namespace core
