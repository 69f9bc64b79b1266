// Symmetry operators of a space group from its Hermann-Mauguin symbol.
//
// The symbol is read field by field after its lattice letter; the operators generated are those
// the absence tests need: the identity, the rotations and screw or glide components of the
// fields and, for a centrosymmetric group, a flag standing for the inversion through the origin
// (the inverted operators are not listed). Lattice centring is not part of the result.
#pragma once

#include <array>
#include <string_view>

namespace crystal {

// One operator: x'(i) = sum over j of rot(i, j) x(j) + t(i).
struct SymOp {
    std::array<int, 9> rot{};   // rotation, row i column j at (i - 1) * 3 + (j - 1)
    std::array<float, 3> tr{};  // translation, fractions of the cell edges

    constexpr int& r(int i, int j) { return rot[(i - 1) * 3 + (j - 1)]; }
    constexpr int r(int i, int j) const { return rot[(i - 1) * 3 + (j - 1)]; }
    constexpr float& t(int i) { return tr[i - 1]; }
    constexpr float t(int i) const { return tr[i - 1]; }
};

// The operators of the last symbol read; operator 1 is the identity.
struct SymgenOps {
    std::array<SymOp, 24> op{};

    constexpr SymOp& operator()(int n) { return op[n - 1]; }
    constexpr const SymOp& operator()(int n) const { return op[n - 1]; }
};

inline SymgenOps SYMGEN_OPS{};

// Restores the start-up state (tests start each case from it).
inline void reset_symgen_ops() {
    SYMGEN_OPS = {};
}

// Reads the lower-case symbol (up to 20 characters) and rebuilds SYMGEN_OPS. On success gives
// the operator count (1, 2, 3, 4, 6, 8, 12 or 24) and the centric flag (1 = the inversion is
// implied) and returns 0; returns 1 for a symbol it cannot read, leaving count and flag alone.
[[nodiscard]] int SYMGEN(std::string_view symbol, int& count, int& centric);

}  // namespace crystal
