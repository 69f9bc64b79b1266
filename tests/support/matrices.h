// Test support: 3x3 matrices written by rows, as the cases are written on paper.
#pragma once

#include <array>

#include "core/vectors.h"

namespace testing_support {

inline core::Mat3 rows(const std::array<std::array<float, 3>, 3>& r) {
    core::Mat3 m;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) m(i, j) = r[i - 1][j - 1];
    }
    return m;
}

}  // namespace testing_support
