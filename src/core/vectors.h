// Small value types of the four-circle geometry: 3-vectors, 3x3 matrices stored by columns,
// Miller indices and circle settings. Reals are 4-byte floats as in every stored record.
#pragma once

#include <array>

namespace core {

// A 3-vector with 1-based access, as the formulas are written: v(1), v(2), v(3).
template <class Tag>
struct Triple {
    std::array<float, 3> e{};

    constexpr float& operator()(int i) { return e[i - 1]; }
    constexpr float operator()(int i) const { return e[i - 1]; }
    friend constexpr bool operator==(const Triple&, const Triple&) = default;
};

struct VectorTag;
struct IndexTag;
// Scattering vector or any Cartesian vector (phi-axis frame, reciprocal Angstrom, no 2 pi).
using Vec3 = Triple<VectorTag>;
// Miller indices h, k, l (reals: indices computed from angles need not be integral).
using Hkl = Triple<IndexTag>;

// 3x3 matrix stored by columns: element (i, j) is row i, column j, storage (1,1), (2,1), ...
struct Mat3 {
    std::array<float, 9> e{};

    constexpr float& operator()(int i, int j) { return e[(j - 1) * 3 + (i - 1)]; }
    constexpr float operator()(int i, int j) const { return e[(j - 1) * 3 + (i - 1)]; }
    friend constexpr bool operator==(const Mat3&, const Mat3&) = default;
};

// Setting angles in degrees, always 2theta, omega, chi, phi; omega is measured from the
// bisecting position.
struct Setting {
    std::array<float, 4> e{};

    constexpr float& operator()(int i) { return e[i - 1]; }
    constexpr float operator()(int i) const { return e[i - 1]; }
    friend constexpr bool operator==(const Setting&, const Setting&) = default;
};

}  // namespace core
