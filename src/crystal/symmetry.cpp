#include "crystal/symmetry.h"

#include <cmath>
#include <string>

#include "core/output.h"
#include "crystal/space_group.h"
#include "crystal/symgen.h"

namespace crystal {

static void lower_case_symbol(runtime::FixedText<20>& spg) {
    for (std::size_t col = 1; col <= spg.size(); ++col) {
        char& c = spg(col);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

// The centring vectors of the lattice letter: A, B, C, I, F, and R obverse on hexagonal axes.
static void set_centring(char lattice) {
    SpaceGroup& sg = SPACE_GROUP;
    sg.CT = {};
    sg.NCENT = 0;
    const auto add = [&sg](float x, float y, float z) { sg.CT[sg.NCENT++] = {x, y, z}; };
    if (lattice == 'A' || lattice == 'F') add(0.0f, 0.5f, 0.5f);
    if (lattice == 'B' || lattice == 'F') add(0.5f, 0.0f, 0.5f);
    if (lattice == 'C' || lattice == 'F') add(0.5f, 0.5f, 0.0f);
    if (lattice == 'I') add(0.5f, 0.5f, 0.5f);
    if (lattice == 'R') {
        add(2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
        add(1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f);
    }
}

// Operators 1 to count of SYMGEN_OPS into the record; the unused places are cleared so that a
// symbol gives the same record whatever was processed before it.
static void store_operators(int count, int centric) {
    SpaceGroup& sg = SPACE_GROUP;
    sg.R = {};
    sg.T = {};
    for (int n = 1; n <= count; ++n) {
        const SymOp& op = SYMGEN_OPS(n);
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) sg.R[n - 1][i - 1][j - 1] = static_cast<float>(op.r(i, j));
            sg.T[n - 1][i - 1] = op.t(i);
        }
    }
    sg.NOPS = count;
    sg.ICENTRIC = centric;
}

int SYMMETRY() {
    SpaceGroup& sg = SPACE_GROUP;
    lower_case_symbol(sg.SPG);
    if (sg.SPG.is_blank()) sg.SPG = "p 1";
    const char first = sg.SPG.view()[sg.SPG.view().find_first_not_of(' ')];
    const char lattice =
        first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    int count = 0;
    int centric = 0;
    if (SYMGEN(sg.SPG.view(), count, centric) != 0) return 1;
    set_centring(lattice);
    store_operators(count, centric);
    return 0;
}

// The operators of P-1 (the symbol is always read), and its symbol.
static void use_p_minus_1() {
    SPACE_GROUP.SPG = "P-1";
    static_cast<void>(SYMMETRY());
}

void build_space_group() {
    SPACE_GROUP.UNREADABLE = "";  // the operator's symbol replaces any stored one
    if (SYMMETRY() == 0) return;
    core::WRITE_OUT("Error in Space Group Processing: set P-1");
    use_p_minus_1();
}

void build_stored_space_group() {
    SpaceGroup& sg = SPACE_GROUP;
    const runtime::FixedText<20> stored = sg.SPG;
    if (SYMMETRY() == 0) {
        sg.UNREADABLE = "";
        return;
    }
    if (sg.UNREADABLE.view() != stored.view()) {
        core::WRITE_OUT("Error in Space Group Processing: " + std::string(stored.trimmed()) +
                        " kept, P-1 used");
    }
    use_p_minus_1();
    sg.SPG = stored;
    sg.UNREADABLE = stored;
}

int LATABS(const Hkl& h) {
    const SpaceGroup& sg = SPACE_GROUP;
    for (int m = 0; m < sg.NCENT; ++m) {
        const auto& t = sg.CT[m];
        const float s = h(1) * t[0] + h(2) * t[1] + h(3) * t[2];
        const float r = std::fmod(std::fabs(s) + 0.01f, 1.0f);
        if (std::fabs(r) > 0.1f) return 0;
    }
    return 1;
}

// Whether the phase shift h.(t + c) is a whole number of cycles.
static bool whole_cycles(const Hkl& h, const std::array<float, 3>& t,
                         const std::array<float, 3>& c) {
    const double s = std::fabs(static_cast<double>(h(1)) * (t[0] + c[0]) +
                               static_cast<double>(h(2)) * (t[1] + c[1]) +
                               static_cast<double>(h(3)) * (t[2] + c[2]));
    // The nearest whole number of a positive s, by truncation.
    const double off = s - static_cast<double>(static_cast<long long>(s + 0.5));
    return std::fabs(off) < 0.01;
}

// Whether the operator with translation t, combined with each centring vector, keeps the
// phase of h whole.
static bool phase_kept(const Hkl& h, const std::array<float, 3>& t) {
    const SpaceGroup& sg = SPACE_GROUP;
    if (!whole_cycles(h, t, {})) return false;
    for (int m = 0; m < sg.NCENT; ++m) {
        if (!whole_cycles(h, t, sg.CT[m])) return false;
    }
    return true;
}

int ISPABS(const Hkl& h) {
    const SpaceGroup& sg = SPACE_GROUP;
    const bool centric = sg.ICENTRIC == 1;
    for (int n = 0; n < sg.NOPS; ++n) {
        const auto& r = sg.R[n];
        // The transposed rotation acts on the indices: h' = R^T h. Most operators move h at
        // its first index already.
        const float h1 = r[0][0] * h(1) + r[1][0] * h(2) + r[2][0] * h(3);
        if (h1 != h(1) && !(centric && h1 == -h(1))) continue;
        const float h2 = r[0][1] * h(1) + r[1][1] * h(2) + r[2][1] * h(3);
        const float h3 = r[0][2] * h(1) + r[1][2] * h(2) + r[2][2] * h(3);
        const bool fixed = h1 == h(1) && h2 == h(2) && h3 == h(3);
        const bool reversed = centric && h1 == -h(1) && h2 == -h(2) && h3 == -h(3);
        if ((fixed || reversed) && !phase_kept(h, sg.T[n])) return 0;
    }
    return 1;
}

}  // namespace crystal
