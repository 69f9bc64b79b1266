// The reflection list: up to 60 reflections with their indices and setting angles.
#pragma once

#include <array>

#include "core/vectors.h"

namespace core {

inline constexpr int MAX_REFLECTIONS = 60;

// How a list entry was obtained.
enum ReflectionKind : int {
    KIND_TYPED = 0,  // typed in, or a failed re-centring by REF
    KIND_CENT = 1,   // centred by CENT (one side of 2theta)
    KIND_CNTR = 2,   // centred by CNTR, or re-centred by REF
    KIND_EIGHT = 8,  // measured in all eight settings by ZREF
};

struct ReflectionList {
    int NREF = 0;                                  // entries in use, 0 to 60
    std::array<Hkl, MAX_REFLECTIONS> HKL{};        // indices of each entry
    std::array<Setting, MAX_REFLECTIONS> ANG{};    // setting angles, degrees
    std::array<int, MAX_REFLECTIONS> REF{};        // ReflectionKind
    std::array<int, MAX_REFLECTIONS> USE{};        // 1 used, 0 omitted
    std::array<int, MAX_REFLECTIONS> INTENSITY{};  // peak count rate, cut to integer
};

inline ReflectionList REFLECTION_LIST{};

// Restores the start-up state (tests start each case from it).
inline void reset_reflection_list() {
    REFLECTION_LIST = {};
}

}  // namespace core
