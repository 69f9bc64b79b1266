#include "crystal/symgen.h"

#include <string_view>

#include "runtime/fixed_text.h"

namespace crystal {

namespace {

enum class CrystalSystem { triclinic, monoclinic, orthorhombic, tetragonal, hexagonal, cubic };

// The symbol as read: lattice letter and up to three fields of up to four characters.
struct Symbol {
    std::array<runtime::FixedText<4>, 3> field{};
    int fields = -1;     // -1 until the lattice letter has been seen, then the fields started
    int noncentric = 1;  // 0 once the symbol shows a centre of symmetry
    char lattice = ' ';  // P, A, B, C, F, I or R
    CrystalSystem system = CrystalSystem::triclinic;

    // Character j of field i, a blank past its end.
    char at(int i, int j) const { return field[i - 1](j); }
    bool begins(int i, char c) const { return at(i, 1) == c; }
    bool begins(int i, std::string_view s) const { return field[i - 1].view().starts_with(s); }
    bool contains(int i, char c) const {
        return field[i - 1].view().find(c) != std::string_view::npos;
    }
    // Digit j of field i as a number, 0 for anything else.
    int digit(int i, int j) const {
        const char c = at(i, j);
        return c >= '0' && c <= '9' ? c - '0' : 0;
    }
};

}  // namespace

// Axes 1, 2, 3 are a, b, c, taken cyclically.
static int next(int i) {
    return i % 3 + 1;
}
static int prev(int i) {
    return (i + 1) % 3 + 1;
}

static SymOp rotation(const std::array<int, 9>& rows) {
    SymOp op;
    op.rot = rows;
    return op;
}

// Diagonal operators: the 2-fold along an axis and the mirror perpendicular to it.
static SymOp two_fold(int axis) {
    SymOp op;
    for (int i = 1; i <= 3; ++i) op.r(i, i) = i == axis ? 1 : -1;
    return op;
}

static SymOp mirror(int axis) {
    SymOp op;
    for (int i = 1; i <= 3; ++i) op.r(i, i) = i == axis ? -1 : 1;
    return op;
}

// p after q: x -> p(q(x)).
static SymOp after(const SymOp& p, const SymOp& q) {
    SymOp pq;
    for (int i = 1; i <= 3; ++i) {
        float t = p.t(i);
        for (int k = 1; k <= 3; ++k) {
            for (int j = 1; j <= 3; ++j) pq.r(i, j) += p.r(i, k) * q.r(k, j);
            t += static_cast<float>(p.r(i, k)) * q.t(k);
        }
        pq.t(i) = t;
    }
    return pq;
}

// The glide of a plane letter in field i: a, b, c along their axes, n along the two axes in
// the plane.
static void add_glide(char c, int i, SymOp& op) {
    if (c == 'a') op.t(1) = 0.5f;
    if (c == 'b') op.t(2) = 0.5f;
    if (c == 'c') op.t(3) = 0.5f;
    if (c == 'n') {
        op.t(next(i)) = 0.5f;
        op.t(prev(i)) = 0.5f;
    }
}

// Splits the symbol into the lattice letter and its blank-separated fields. A blank symbol, an
// unknown lattice letter, a letter without fields, more than three fields or a field of more
// than four characters cannot be read.
[[nodiscard]] static int split_symbol(std::string_view symbol, Symbol& s) {
    bool in_field = false;
    std::size_t length = 0;
    for (const char c : symbol.substr(0, 20)) {
        if (c == ' ') {
            in_field = false;
            continue;
        }
        if (s.fields < 0) {
            const char letter = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            if (std::string_view("PABCFIR").find(letter) == std::string_view::npos) return 1;
            s.lattice = letter;
            s.fields = 0;
            continue;
        }
        if (!in_field) {
            if (++s.fields > 3) return 1;
            in_field = true;
            length = 0;
        }
        if (++length > 4) return 1;
        s.field[s.fields - 1](length) = c;
        if (c == '/') s.noncentric = 0;
    }
    return s.fields < 1 ? 1 : 0;
}

// A field is an axis (1, -1, 2, 21, 3, 31, 32, -3, 4, 41 to 43, -4, 6, 61 to 65, -6), a plane
// (m, a, b, c, n, d), or a 2-, 4- or 6-fold axis with its plane after "/".
static bool well_formed(std::string_view f) {
    constexpr std::string_view planes = "mabcnd";
    if (f.size() == 1 && planes.find(f[0]) != std::string_view::npos) return true;
    const bool bar = f[0] == '-';
    std::size_t pos = bar ? 1 : 0;
    if (pos == f.size()) return false;
    const char order = f[pos++];
    if (std::string_view(bar ? "1346" : "12346").find(order) == std::string_view::npos) {
        return false;
    }
    if (!bar && pos < f.size() && f[pos] >= '1' && f[pos] < order) ++pos;  // screw component
    if (pos == f.size()) return true;
    const bool plane_follows =
        pos + 2 == f.size() && f[pos] == '/' && planes.find(f[pos + 1]) != std::string_view::npos;
    return plane_follows && !bar && (order == '2' || order == '4' || order == '6');
}

// The crystal system; a short monoclinic symbol (P 21/c) is completed to its b-unique full
// form (P 1 21/c 1).
static CrystalSystem crystal_system(Symbol& s) {
    for (int j = 1; j <= 4; ++j) {
        if (s.at(2, j) == '3') return CrystalSystem::cubic;
    }
    for (int j = 1; j <= 4; ++j) {
        const char c = s.at(1, j);
        if (c == '3' || c == '6') return CrystalSystem::hexagonal;
        if (c == '4') return CrystalSystem::tetragonal;
    }
    if (s.fields < 2) {
        if (s.begins(1, '1') || s.begins(1, '-')) return CrystalSystem::triclinic;
        s.field[1] = s.field[0];
        s.field[0] = "1";
        s.field[2] = "1";
        return CrystalSystem::monoclinic;
    }
    if (s.begins(1, '1') || s.begins(2, '1')) return CrystalSystem::monoclinic;
    return CrystalSystem::orthorhombic;
}

// Lattice letters the operators are built for: R only with a threefold axis, P or I with a
// fourfold one, P, F or I in a cubic symbol, P or R in a trigonal or hexagonal one.
static bool lattice_fits(const Symbol& s) {
    std::string_view letters = "PABCFI";
    if (s.system == CrystalSystem::tetragonal) letters = "PI";
    if (s.system == CrystalSystem::cubic) letters = "PFI";
    if (s.system == CrystalSystem::hexagonal) {
        letters = s.begins(1, '3') || s.begins(1, "-3") ? "PR" : "P";
    }
    return letters.find(s.lattice) != std::string_view::npos;
}

// Every field well formed; "-1" stands alone.
static bool fields_well_formed(const Symbol& s) {
    for (int i = 1; i <= s.fields; ++i) {
        if (!well_formed(s.field[i - 1].trimmed())) return false;
        if (s.fields > 1 && s.begins(i, "-1")) return false;
    }
    return true;
}

// Whether the fields describe one group without ambiguity: a lattice letter that fits, three
// fields for a full monoclinic or an orthorhombic symbol, one unique axis in a monoclinic one,
// and one or three twofold axes in a polar or chiral orthorhombic one.
static bool readable(const Symbol& s) {
    if (!lattice_fits(s)) return false;
    const bool full_form = s.system == CrystalSystem::monoclinic && s.fields > 1;
    if ((full_form || s.system == CrystalSystem::orthorhombic) && s.fields != 3) return false;
    if (s.system == CrystalSystem::monoclinic) {
        return !(s.begins(1, '1') && s.begins(2, '1') && s.begins(3, '1'));
    }
    if (s.system != CrystalSystem::orthorhombic || s.noncentric == 0) return true;
    const int twofolds =
        (s.begins(1, '2') ? 1 : 0) + (s.begins(2, '2') ? 1 : 0) + (s.begins(3, '2') ? 1 : 0);
    return twofolds != 2;
}

static int triclinic(Symbol& s) {
    if (s.begins(1, '-')) s.noncentric = 0;
    return 1;
}

// The unique axis is the last field not beginning with "1".
static int monoclinic(const Symbol& s) {
    int unique = 1;
    for (int i = 1; i <= 3; ++i) {
        if (!s.begins(i, '1')) unique = i;
    }
    SymOp& op = SYMGEN_OPS(2);
    op = s.begins(unique, '2') ? two_fold(unique) : mirror(unique);
    for (int i = 1; i <= 3; ++i) {
        if (s.begins(i, "21")) op.t(i) = 0.5f;
    }
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 4; ++j) add_glide(s.at(i, j), i, op);
    }
    return 2;
}

// Screw and glide components of field i on operator i + 1 (the one belonging to axis i).
static void orthorhombic_field(const Symbol& s, int i, bool& d_glide) {
    const int k = next(i);
    const int l = next(k);
    SymOp& op = SYMGEN_OPS(i + 1);
    if (s.begins(i, "21")) {
        op.t(i) = 0.5f;
        if (s.begins(k, 'm') && s.begins(l, 'n')) {
            op.t(k) = 0.5f;
        } else if (s.begins(l, 'm') && s.begins(k, 'n')) {
            op.t(l) = 0.5f;
        } else if (s.begins(k, 'n') || s.begins(l, 'n')) {
            SYMGEN_OPS(k + 1).t(k) = 0.5f;
            SYMGEN_OPS(l + 1).t(l) = 0.5f;
        }
    }
    for (int j = 1; j <= 4; ++j) {
        const char c = s.at(i, j);
        if (c != 'd') {
            add_glide(c, i, op);
            continue;
        }
        d_glide = true;
        if (s.noncentric == 1) {
            op.tr = {0.25f, 0.25f, 0.25f};
        } else {
            op.t(k) = 0.25f;
            op.t(l) = 0.25f;
        }
    }
}

// Class mm2: the glide components summed over the three operators must come out whole.
static void polar_orthorhombic(const Symbol& s) {
    int polar = 1;
    for (int i = 1; i <= 3; ++i) {
        if (s.begins(i, '2')) polar = i;
    }
    const bool mirror_then_n = (s.begins(3, 'm') && s.begins(1, 'n')) ||
                               (s.begins(1, 'm') && s.begins(2, 'n')) ||
                               (s.begins(2, 'm') && s.begins(3, 'n'));
    for (int i = 1; i <= 3; ++i) {
        const float sum = SYMGEN_OPS(2).t(i) + SYMGEN_OPS(3).t(i) + SYMGEN_OPS(4).t(i);
        if (sum == 0.0f || sum == 1.0f) continue;
        if (mirror_then_n) {
            SYMGEN_OPS(prev(i) + 1).t(i) = 0.5f;
            continue;
        }
        for (int j = 1; j <= 3; ++j) {
            if (j != polar) SYMGEN_OPS(j + 1).t(i) = 0.5f;
        }
    }
}

// Class 222: place the three axes from the sum of their screw components.
static void chiral_orthorhombic() {
    const float screws = SYMGEN_OPS(2).t(1) + SYMGEN_OPS(3).t(2) + SYMGEN_OPS(4).t(3);
    if (screws == 0.0f) return;
    for (int i = 1; i <= 3; ++i) {
        const int k = next(i);
        const int p = prev(i);
        const float own = SYMGEN_OPS(i + 1).t(i);
        if (screws <= 0.5f && own != 0.0f) SYMGEN_OPS(p + 1).t(i) = 0.5f;
        if (screws > 0.5f && screws <= 1.0f && own == 0.0f) {
            SYMGEN_OPS(k + 1).t(p) = 0.5f;
            SYMGEN_OPS(p + 1).t(k) = 0.5f;
        }
        if (screws > 1.0f) SYMGEN_OPS(i + 1).t(k) = 0.5f;
    }
}

// The origin shift that puts the centre of symmetry of an A, B, C or I group with mirrors at
// the origin: t := t + (E - rotation) shift for the four operators.
static void shift_centred_origin(const Symbol& s) {
    int mirrors = 0;
    for (int i = 1; i <= 3; ++i) {
        if (s.contains(i, 'm')) ++mirrors;
    }
    std::array<float, 3> shift = {0.25f, 0.25f, 0.25f};
    if (s.lattice == 'I') {
        if (mirrors != 2) return;
    } else {
        const int i = s.lattice == 'A' ? 1 : s.lattice == 'B' ? 2 : 3;
        if (mirrors < 1 || mirrors > 2 || s.contains(i, 'm')) return;
        shift[i - 1] = 0.0f;
    }
    for (int n = 1; n <= 4; ++n) {
        SymOp& op = SYMGEN_OPS(n);
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) {
                op.t(i) += static_cast<float>((i == j ? 1 : 0) - op.r(i, j)) * shift[j - 1];
            }
        }
    }
}

// Class mmm: each twofold takes the glides of the two planes containing its axis.
static void centric_orthorhombic(const Symbol& s) {
    for (int i = 1; i <= 3; ++i) {
        float& t = SYMGEN_OPS(i + 1).t(i);
        t = SYMGEN_OPS(next(i) + 1).t(i) + SYMGEN_OPS(prev(i) + 1).t(i);
        if (t == 1.0f) t = 0.0f;
    }
    if (std::string_view("ABCI").find(s.lattice) != std::string_view::npos) {
        shift_centred_origin(s);
    }
}

// Operator i + 1 belongs to axis i: a twofold along it or a mirror perpendicular to it.
static int orthorhombic(Symbol& s) {
    const bool any_twofold = s.begins(1, '2') || s.begins(2, '2') || s.begins(3, '2');
    if (!any_twofold) s.noncentric = 0;
    for (int i = 1; i <= 3; ++i) {
        SYMGEN_OPS(i + 1) = !any_twofold || s.begins(i, '2') ? two_fold(i) : mirror(i);
    }
    bool d_glide = false;
    for (int i = 1; i <= 3; ++i) orthorhombic_field(s, i, d_glide);
    if (d_glide) return 4;
    if (s.noncentric == 0) {
        centric_orthorhombic(s);
    } else if (s.begins(1, '2') && s.begins(2, '2') && s.begins(3, '2')) {
        chiral_orthorhombic();
    } else {
        polar_orthorhombic(s);
    }
    return 4;
}

// Translation of the fourfold (-y, x, z) from its screw and the glides of the symbol.
static void fourfold_translation(const Symbol& s, SymOp& four) {
    const int screw = s.digit(1, 2);
    const bool i_screw = s.lattice == 'I' && s.at(1, 2) == '1';
    if (screw >= 1 && screw <= 3) four.t(3) = 0.25f * static_cast<float>(screw);
    if (s.at(1, 3) == 'n' || (s.fields == 3 && s.at(1, 4) == 'n')) four.t(1) = 0.5f;
    if ((s.fields == 1 && s.at(1, 4) == 'n') || (i_screw && s.noncentric == 1)) {
        four.t(2) = 0.5f;
    }
    if (i_screw && s.noncentric == 0) {
        four.t(1) = s.fields == 1 ? 0.75f : 0.25f;
        four.t(2) = s.fields == 1 ? 0.25f : 0.75f;
    } else if (s.at(2, 2) == '1' || (s.begins(3, 'm') && s.at(1, 4) != 'n' && s.begins(2, 'n'))) {
        four.t(1) = 0.5f;
        four.t(2) = 0.5f;
    }
}

// The second generator of a tetragonal symbol with two or three fields.
static SymOp tetragonal_generator(const Symbol& s) {
    const bool twofold_2 = s.begins(2, '2');
    const bool twofold_3 = s.begins(3, '2');
    SymOp g;
    if (s.noncentric == 0) {
        g = rotation({-1, 0, 0, 0, 1, 0, 0, 0, 1});
        if (s.begins(2, 'c') || s.begins(2, 'n')) g.t(3) = 0.5f;
        if (s.begins(2, 'b') || s.begins(2, 'n')) g.t(1) = g.t(2) = 0.5f;
        if (s.at(1, 3) == 'n' || s.at(1, 4) == 'n') g.t(1) += 0.5f;
    } else if (twofold_2 && twofold_3) {
        g = rotation({0, 1, 0, 1, 0, 0, 0, 0, -1});
        const int screw = s.digit(1, 2);
        if (s.lattice != 'I' && s.at(2, 2) == ' ' && screw >= 1 && screw <= 3) {
            g.t(3) = 0.25f * static_cast<float>(4 - screw);
        }
    } else if (twofold_2) {
        g = rotation({1, 0, 0, 0, -1, 0, 0, 0, -1});
        if (s.begins(3, 'c')) g.t(3) = 0.5f;
        if (s.begins(3, 'd')) {
            g.t(3) = 0.25f;
            g.t(2) = 0.5f;
        }
        if (s.at(2, 2) == '1') g.t(1) = g.t(2) = 0.5f;
    } else {
        g = twofold_3 ? rotation({-1, 0, 0, 0, 1, 0, 0, 0, 1})
                      : rotation({1, 0, 0, 0, -1, 0, 0, 0, 1});
        if (s.begins(2, 'c') || s.begins(2, 'n')) g.t(3) = 0.5f;
        if (s.begins(2, 'n') || s.begins(2, 'b')) g.t(1) = g.t(2) = 0.5f;
    }
    return g;
}

static int tetragonal(const Symbol& s) {
    SymOp& four = SYMGEN_OPS(2);
    if (s.begins(1, '-')) {
        four = rotation({0, 1, 0, -1, 0, 0, 0, 0, -1});
    } else {
        four = rotation({0, -1, 0, 1, 0, 0, 0, 0, 1});
        fourfold_translation(s, four);
    }
    SYMGEN_OPS(3) = after(four, four);
    if (s.lattice == 'I' && s.noncentric == 1 && s.at(1, 2) == '1') SYMGEN_OPS(3).t(3) = 0.5f;
    SYMGEN_OPS(4) = after(four, SYMGEN_OPS(3));
    if (s.fields == 1) return 4;
    const SymOp g = tetragonal_generator(s);
    for (int n = 1; n <= 4; ++n) SYMGEN_OPS(n + 4) = after(g, SYMGEN_OPS(n));
    return s.fields == 3 ? 8 : 4;
}

// Operators 2 to 6 of a sixfold axis (x-y, x, z) with its screw.
static void sixfold(const Symbol& s) {
    SymOp& six = SYMGEN_OPS(2);
    six = rotation({1, -1, 0, 1, 0, 0, 0, 0, 1});
    const int screw = s.digit(1, 2);
    if (screw >= 1 && screw <= 5) six.t(3) = static_cast<float>(screw) / 6.0f;
    for (int n = 2; n <= 5; ++n) {
        SymOp& op = SYMGEN_OPS(n + 1);
        op = after(six, SYMGEN_OPS(n));
        for (float& t : op.tr) {
            if (t > 1.0f) t -= 1.0f;
        }
    }
}

// Operators 2 and 3 of a threefold axis with its screw; a sixfold rotoinversion adds the three
// reflected in the plane z = 0.
static int threefold(const Symbol& s) {
    SymOp& three = SYMGEN_OPS(2);
    three = rotation({0, -1, 0, 1, -1, 0, 0, 0, 1});
    if (s.at(1, 2) == '1') three.t(3) = 1.0f / 3.0f;
    if (s.at(1, 2) == '2') three.t(3) = 2.0f / 3.0f;
    SymOp& op3 = SYMGEN_OPS(3);
    op3 = rotation({-1, 1, 0, -1, 0, 0, 0, 0, 1});
    op3.t(3) = 2.0f * three.t(3);
    if (op3.t(3) >= 1.0f) op3.t(3) -= 1.0f;
    if (s.at(1, 2) != '6') return 3;
    for (int n = 1; n <= 3; ++n) {
        SymOp& op = SYMGEN_OPS(n + 3);
        op = SYMGEN_OPS(n);
        op.r(3, 3) = -1;
        op.tr = {};
        if (s.begins(2, 'c') || s.begins(3, 'c')) op.t(3) = 0.5f;
    }
    return 6;
}

// The second generator of a trigonal or hexagonal symbol with two or three fields.
static SymOp hexagonal_generator(const Symbol& s) {
    const float screw = SYMGEN_OPS(2).t(3);
    SymOp g;
    if (s.begins(2, '1') && s.begins(3, '2')) {
        g = rotation({0, -1, 0, -1, 0, 0, 0, 0, -1});
        g.t(3) = 2.0f * screw;
        if (g.t(3) > 1.0f) g.t(3) -= 1.0f;
    } else if (s.begins(2, '1')) {
        g = rotation({0, 1, 0, 1, 0, 0, 0, 0, 1});
        if (s.begins(3, 'c')) g.t(3) = 0.5f;
    } else if (s.begins(2, '2')) {
        g = rotation({0, 1, 0, 1, 0, 0, 0, 0, -1});
        const bool trigonal_screw = s.begins(1, '3') && (s.at(1, 2) == '1' || s.at(1, 2) == '2');
        g.t(3) = trigonal_screw ? 0.0f : 2.0f * screw;
    } else {
        g = rotation({0, -1, 0, -1, 0, 0, 0, 0, 1});
        if (s.begins(2, 'c')) g.t(3) = 0.5f;
    }
    return g;
}

static int hexagonal(Symbol& s) {
    if (s.at(1, 1) == '-' && s.at(1, 2) == '3') s.noncentric = 0;
    int count = 6;
    if (s.begins(1, '6')) {
        sixfold(s);
    } else {
        count = threefold(s);
    }
    if (s.fields == 1) return count;
    const SymOp g = hexagonal_generator(s);
    for (int n = 1; n <= count; ++n) SYMGEN_OPS(n + count) = after(g, SYMGEN_OPS(n));
    return 2 * count;
}

// The cubic twofolds along a, b, c with their screw or glide translations.
static void cubic_twofolds(const Symbol& s) {
    for (int i = 1; i <= 3; ++i) {
        SymOp& op = SYMGEN_OPS(i + 1);
        op = two_fold(i);
        const float glide = s.begins(1, 'n') ? 0.5f : s.begins(1, 'd') ? 0.25f : 0.0f;
        op.t(next(i)) = glide;
        op.t(prev(i)) = glide;
    }
    const char c2 = s.at(1, 2);
    const bool screws = c2 == '1' || c2 == '3' || s.begins(1, 'a') || s.begins(3, 'd');
    if (s.lattice == 'F' || !screws) return;
    for (int i = 1; i <= 3; ++i) {
        SYMGEN_OPS(i + 1).t(i) = 0.5f;
        SYMGEN_OPS(i + 1).t(next(i)) = 0.5f;
    }
}

// The diagonal generator of a cubic symbol with three fields.
static SymOp cubic_generator(const Symbol& s) {
    SymOp g = rotation({0, 1, 0, 1, 0, 0, 0, 0, s.begins(3, '2') ? -1 : 1});
    const char c2 = s.at(1, 2);
    if (s.begins(3, 'c')) g.t(3) = 0.5f;
    for (float& t : g.tr) {
        if (s.begins(3, 'n') || c2 == '2') t = 0.5f;
        if (c2 == '3' || c2 == '1') t = 0.25f;
        if (s.begins(3, 'd')) t = 0.75f;
    }
    if (s.lattice == 'P' && c2 == '1') g.t(1) = 0.75f;
    if ((s.lattice == 'I' && c2 == '1') || (s.lattice == 'P' && c2 == '3')) {
        g.t(2) = 0.75f;
        g.t(3) = 0.75f;
    }
    return g;
}

static int cubic(Symbol& s) {
    if (!s.begins(1, '-') && !s.begins(1, '2') && !s.begins(1, '4')) s.noncentric = 0;
    cubic_twofolds(s);
    const SymOp yzx = rotation({0, 1, 0, 0, 0, 1, 1, 0, 0});
    const SymOp zxy = rotation({0, 0, 1, 1, 0, 0, 0, 1, 0});
    for (int n = 1; n <= 4; ++n) {
        SYMGEN_OPS(n + 4) = after(yzx, SYMGEN_OPS(n));
        SYMGEN_OPS(n + 8) = after(zxy, SYMGEN_OPS(n));
    }
    if (s.fields < 3) return 12;
    const SymOp g = cubic_generator(s);
    for (int n = 1; n <= 12; ++n) SYMGEN_OPS(n + 12) = after(g, SYMGEN_OPS(n));
    return 24;
}

static int build_operators(Symbol& s) {
    switch (s.system) {
        case CrystalSystem::triclinic:
            return triclinic(s);
        case CrystalSystem::monoclinic:
            return monoclinic(s);
        case CrystalSystem::orthorhombic:
            return orthorhombic(s);
        case CrystalSystem::tetragonal:
            return tetragonal(s);
        case CrystalSystem::hexagonal:
            return hexagonal(s);
        case CrystalSystem::cubic:
            return cubic(s);
    }
    return 1;
}

// Translations into 0 <= t < 1.
static void reduce_translations(int count) {
    for (int n = 1; n <= count; ++n) {
        for (float& t : SYMGEN_OPS(n).tr) {
            while (t >= 1.0f) t -= 1.0f;
            while (t < 0.0f) t += 1.0f;
        }
    }
}

int SYMGEN(std::string_view symbol, int& count, int& centric) {
    SYMGEN_OPS = {};
    for (int i = 1; i <= 3; ++i) SYMGEN_OPS(1).r(i, i) = 1;
    Symbol s;
    if (split_symbol(symbol, s) != 0) return 1;
    if (!fields_well_formed(s)) return 1;
    s.system = crystal_system(s);
    if (!readable(s)) return 1;
    const int n = build_operators(s);
    reduce_translations(n);
    count = n;
    centric = s.noncentric == 0 ? 1 : 0;
    return 0;
}

}  // namespace crystal
