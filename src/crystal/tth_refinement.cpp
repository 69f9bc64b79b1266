#include "crystal/tth_refinement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "core/command_state.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/typed_values.h"
#include "core/wavel.h"
#include "core/window.h"
#include "crystal/matrix.h"
#include "runtime/format.h"

namespace crystal {

using runtime::F;
using runtime::I;
using runtime::X;

// Radians per degree, formed in 4-byte reals from 3.1415927 as the refinement always has;
// only the calculated 1/d^2 uses the double-precision value.
static const float DTR = 3.1415927F / 180.0F;
static constexpr double QCALC_DTR = 3.141592653589793 / 180.0;

static constexpr int MAXOBS = 70;  // room of the working arrays
static constexpr int NP = 6;       // leading dimension of the normal matrices
static constexpr int MAX_PASSES = 51;
static constexpr double CONVERGED_SHIFT = 1.0E-14;

static constexpr std::string_view PROMPT = "TLSQ: Input choice>";

using Row = std::array<double, NP>;
using Square = std::array<double, NP * NP>;  // NP x NP, stored by columns

static double& at(Square& m, int i, int j) {
    return m[static_cast<std::size_t>((j - 1) * NP + (i - 1))];
}
static double at(const Square& m, int i, int j) {
    return m[static_cast<std::size_t>((j - 1) * NP + (i - 1))];
}

// The observations: used list entries in list order.
struct Observations {
    int n = 0;
    std::array<int, MAXOBS> number{};  // list number
    // Indices rounded to integers, held as reals: a listed index may be far beyond any integer.
    std::array<std::array<double, 3>, MAXOBS> h{};
    std::array<double, MAXOBS> tth{};   // observed 2theta, degrees
    std::array<double, MAXOBS> dobs{};  // observed d, Angstrom
    std::array<double, MAXOBS> q{};     // 1/d^2
};

// The state of one refinement: reciprocal cell (a*, b*, c* and the three angles) and results.
struct Refinement {
    int isys = 0;
    int npar = 0;
    Row p{};
    Square cov{};                       // inverse normal matrix of the parameters
    std::array<double, MAXOBS> dcal{};  // calculated d
    std::array<double, MAXOBS> res{};   // 1/d^2 observed less calculated
    double s2 = 0.0;                    // variance of unit weight
    std::array<double, 6> cell{};       // direct a, b, c, alpha, beta, gamma (degrees)
};

static std::size_t ix(int i) {
    return static_cast<std::size_t>(i);
}

static void skip_message(int number, std::string_view why) {
    core::WRITE_OUT(" List entry" + I(number, 3) + " " + std::string(why) + " is skipped");
}

// Used entries (USE 1) with their d; an entry at 2theta 0 (infinite d) or with indices 0 0 0
// (no lattice plane) cannot enter and is skipped with a message.
static void collect(Observations& obs) {
    const core::ReflectionList& list = core::REFLECTION_LIST;
    for (int i = 1; i <= list.NREF && obs.n < MAXOBS; ++i) {
        if (list.USE[ix(i - 1)] != 1) continue;
        const Hkl& hkl = list.HKL[ix(i - 1)];
        const std::array<double, 3> h{std::round(static_cast<double>(hkl(1))),
                                      std::round(static_cast<double>(hkl(2))),
                                      std::round(static_cast<double>(hkl(3)))};
        const double tth = list.ANG[ix(i - 1)](1);
        const double s = std::sin(tth / 2.0 * DTR);
        if (s == 0.0) {
            skip_message(i, "at 2theta 0");
            continue;
        }
        if (h[0] == 0 && h[1] == 0 && h[2] == 0) {
            skip_message(i, "with indices 0 0 0");
            continue;
        }
        const std::size_t k = ix(obs.n++);
        obs.number[k] = i;
        obs.h[k] = h;
        obs.tth[k] = tth;
        obs.dobs[k] = core::WAVEL.WAVE / (2.0 * s);
        obs.q[k] = 1.0 / (obs.dobs[k] * obs.dobs[k]);
    }
}

// Unweighted linear least squares over the first npar columns of the rows: x and the inverse
// normal matrix. Status 1 when the normal matrix cannot be inverted.
static int MAKEDP(std::span<const Row> a, std::span<const double> r, int npar, Row& x,
                  Square& ainv) {
    Square ata{};
    Row atr{};
    for (std::size_t n = 0; n < a.size(); ++n) {
        for (int i = 1; i <= npar; ++i) {
            atr[ix(i - 1)] += a[n][ix(i - 1)] * r[n];
            for (int j = 1; j <= npar; ++j) at(ata, i, j) += a[n][ix(i - 1)] * a[n][ix(j - 1)];
        }
    }
    double det = 0.0;
    if (MINV8(ata, ainv, NP, npar, det) != 0) return 1;
    for (int i = 1; i <= npar; ++i) {
        x[ix(i - 1)] = 0.0;
        for (int j = 1; j <= npar; ++j) x[ix(i - 1)] += at(ainv, i, j) * atr[ix(j - 1)];
    }
    return 0;
}

// Number of parameters each crystal system refines.
static constexpr std::array<int, 7> NPAR_OF{6, 4, 4, 3, 2, 2, 1};

// Combines the six metric columns (h^2, k^2, l^2, 2hk, 2hl, 2kl) into those the system refines.
static void XTL(int isys, Row& row) {
    switch (isys) {
        case MONOCLINIC_B:
            row[3] = row[4];
            break;
        case TETRAGONAL:
            row = {row[0] + row[1], row[2]};
            break;
        case HEXAGONAL:
            row = {row[0] + row[1] + 0.5 * row[3], row[2]};
            break;
        case CUBIC:
            row = {row[0] + row[1] + row[2]};
            break;
        default:
            break;
    }
}

// The six metric terms (a*^2, b*^2, c*^2, a*b* cos gamma*, a*c* cos beta*, b*c* cos alpha*)
// from the solved ones; the terms the system fixes are 0.
static std::array<double, 6> CLGEOM(int isys, const Row& s) {
    switch (isys) {
        case TRICLINIC:
            return {s[0], s[1], s[2], s[3], s[4], s[5]};
        case MONOCLINIC_B:
            return {s[0], s[1], s[2], 0.0, s[3], 0.0};
        case MONOCLINIC_C:
            return {s[0], s[1], s[2], s[3], 0.0, 0.0};
        case ORTHORHOMBIC:
            return {s[0], s[1], s[2], 0.0, 0.0, 0.0};
        case TETRAGONAL:
            return {s[0], s[0], s[1], 0.0, 0.0, 0.0};
        case HEXAGONAL:
            return {s[0], s[0], s[1], s[0] / 2.0, 0.0, 0.0};
        default:
            return {s[0], s[0], s[0], 0.0, 0.0, 0.0};
    }
}

static void no_valid_cell() {
    core::WRITE_OUT("  NO VALID CELL FROM THESE REFLECTIONS IN THIS CRYSTAL SYSTEM");
    core::WRITE_OUT_CR(1);
}

// Starting reciprocal cell (angles as cosines) from the linear fit of 1/d^2. Status 1 refused.
static int ESTIMATE(const Observations& obs, Refinement& ref) {
    ref.npar = NPAR_OF[ix(ref.isys)];
    std::array<Row, MAXOBS> design{};
    for (int n = 0; n < obs.n; ++n) {
        const auto [h, k, l] = obs.h[ix(n)];
        Row row{h * h, k * k, l * l, 2.0 * h * k, 2.0 * h * l, 2.0 * k * l};
        XTL(ref.isys, row);
        design[ix(n)] = row;
    }
    if (obs.n < ref.npar || (ref.isys == TRICLINIC && obs.n < 7)) {
        core::WRITE_OUT("  INSUFFICIENT REFLECTIONS SET FOR LEAST-SQUARES IN THIS CRYSTAL SYSTEM");
        core::WRITE_OUT_CR(1);
        return 1;
    }
    Row x{};
    Square ainv{};
    if (MAKEDP(std::span(design).first(ix(obs.n)), std::span(obs.q).first(ix(obs.n)), ref.npar, x,
               ainv) != 0) {
        return 1;
    }
    const std::array<double, 6> g = CLGEOM(ref.isys, x);
    if (g[0] <= 0.0 || g[1] <= 0.0 || g[2] <= 0.0) {
        no_valid_cell();
        return 1;
    }
    const double as = std::sqrt(g[0]);
    const double bs = std::sqrt(g[1]);
    const double cs = std::sqrt(g[2]);
    ref.p = {as, bs, cs, g[5] / (bs * cs), g[4] / (as * cs), g[3] / (as * bs)};
    for (int k = 3; k < 6; ++k) {
        if (std::abs(ref.p[ix(k)]) >= 1.0) {
            no_valid_cell();
            return 1;
        }
    }
    return 0;
}

// The reciprocal metric of p (angles in degrees) with the given degree factor.
static Square metric(const Row& p, double dtr) {
    Square g{};
    at(g, 1, 1) = p[0] * p[0];
    at(g, 2, 2) = p[1] * p[1];
    at(g, 3, 3) = p[2] * p[2];
    at(g, 1, 2) = at(g, 2, 1) = p[0] * p[1] * std::cos(p[5] * dtr);
    at(g, 1, 3) = at(g, 3, 1) = p[0] * p[2] * std::cos(p[4] * dtr);
    at(g, 2, 3) = at(g, 3, 2) = p[1] * p[2] * std::cos(p[3] * dtr);
    return g;
}

static Square MGSTAR(const Row& p) {
    return metric(p, DTR);
}

// Calculated d and residuals at p, and the variance of unit weight when over-determined.
static void QCALC(const Observations& obs, Refinement& ref) {
    const Square g = metric(ref.p, QCALC_DTR);
    double sum = 0.0;
    for (int n = 0; n < obs.n; ++n) {
        const auto& h = obs.h[ix(n)];
        double q = 0.0;
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) q += h[ix(i - 1)] * at(g, i, j) * h[ix(j - 1)];
        }
        ref.dcal[ix(n)] = 1.0 / std::sqrt(q);
        ref.res[ix(n)] = obs.q[ix(n)] - q;
        sum += ref.res[ix(n)] * ref.res[ix(n)];
    }
    if (obs.n > ref.npar) ref.s2 = sum / (obs.n - ref.npar);
}

// Derivatives of 1/d^2 with respect to the refined parameters (angles in radians).
static void DCALC(const Observations& obs, const Refinement& ref, std::span<Row> d) {
    const auto [as, bs, cs, al, be, ga] = ref.p;
    const double ca = std::cos(al * DTR);
    const double cb = std::cos(be * DTR);
    const double cg = std::cos(ga * DTR);
    for (int n = 0; n < obs.n; ++n) {
        const double h = obs.h[ix(n)][0];
        const double k = obs.h[ix(n)][1];
        const double l = obs.h[ix(n)][2];
        Row row{2 * h * h * as + 2 * h * k * bs * cg + 2 * h * l * cs * cb,
                2 * k * k * bs + 2 * h * k * as * cg + 2 * k * l * cs * ca,
                2 * l * l * cs + 2 * h * l * as * cb + 2 * k * l * bs * ca,
                -2 * k * l * bs * cs * std::sin(al * DTR),
                -2 * h * l * as * cs * std::sin(be * DTR),
                -2 * h * k * as * bs * std::sin(ga * DTR)};
        switch (ref.isys) {
            case MONOCLINIC_B:
                row[3] = row[4];
                break;
            case MONOCLINIC_C:
                row[3] = row[5];
                break;
            case TETRAGONAL:
            case HEXAGONAL:
                row = {row[0] + row[1], row[2]};
                break;
            case CUBIC:
                row = {row[0] + row[1] + row[2]};
                break;
            default:
                break;
        }
        d[ix(n)] = row;
    }
}

// Adds the shifts to the parameters they refine.
static void apply_shifts(Refinement& ref, const Row& s) {
    Row& p = ref.p;
    switch (ref.isys) {
        case TRICLINIC:
            for (std::size_t i = 0; i < 6; ++i) p[i] += s[i];
            break;
        case MONOCLINIC_B:
        case MONOCLINIC_C:
            for (std::size_t i = 0; i < 3; ++i) p[i] += s[i];
            p[ref.isys == MONOCLINIC_B ? 4 : 5] += s[3];
            break;
        case ORTHORHOMBIC:
            for (std::size_t i = 0; i < 3; ++i) p[i] += s[i];
            break;
        case TETRAGONAL:
        case HEXAGONAL:
            p[0] += s[0];
            p[1] += s[0];
            p[2] += s[1];
            break;
        default:
            for (std::size_t i = 0; i < 3; ++i) p[i] += s[0];
            break;
    }
}

// Gauss-Newton refinement of the reciprocal cell; at most 51 passes. Status 1 when a normal
// matrix cannot be inverted.
static int NONLIN(const Observations& obs, Refinement& ref) {
    for (std::size_t k = 3; k < 6; ++k) ref.p[k] = std::acos(ref.p[k]) / DTR;
    std::array<Row, MAXOBS> deriv{};
    for (int pass = 1; pass <= MAX_PASSES; ++pass) {
        QCALC(obs, ref);
        DCALC(obs, ref, deriv);
        Row shift{};
        Square cov{};
        if (MAKEDP(std::span(deriv).first(ix(obs.n)), std::span(ref.res).first(ix(obs.n)), ref.npar,
                   shift, cov) != 0) {
            return 1;
        }
        if (ref.isys == TRICLINIC) {
            for (std::size_t k = 3; k < 6; ++k) shift[k] /= DTR;
        } else if (ref.isys == MONOCLINIC_B || ref.isys == MONOCLINIC_C) {
            shift[3] /= DTR;
        }
        const bool converged = std::all_of(shift.begin(), shift.begin() + ref.npar,
                                           [](double s) { return std::abs(s) <= CONVERGED_SHIFT; });
        if (converged && pass > 1) break;
        ref.cov = cov;
        if (converged) break;
        apply_shifts(ref, shift);
    }
    return 0;
}

// Whether the reciprocal cell describes a lattice: positive edges and a positive volume.
static bool valid_cell(const Row& p) {
    if (!(p[0] > 0.0 && p[1] > 0.0 && p[2] > 0.0)) return false;
    const double ca = std::cos(p[3] * DTR);
    const double cb = std::cos(p[4] * DTR);
    const double cg = std::cos(p[5] * DTR);
    return 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg > 0.0;
}

static double arccos_degrees(double c) {
    return clamped_acos(c) / DTR;
}

// The table of observed and calculated values, and the direct cell. Status 1 when the
// reciprocal metric cannot be inverted into a cell.
static int CALCVAL(const Observations& obs, Refinement& ref) {
    QCALC(obs, ref);
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT("  N   TTHobs     Dobs   h  k  l    TTHcal      Dcal    delTTH      delD");
    core::WRITE_OUT_CR(1);
    const double wave = core::WAVEL.WAVE;
    for (int n = 0; n < obs.n; ++n) {
        const std::size_t k = ix(n);
        const double tthc = 2.0 * std::asin(std::min(wave / (2.0 * ref.dcal[k]), 1.0)) / DTR;
        std::string line =
            X(1) + I(obs.number[k], 2) + F(obs.tth[k], 9, 4) + F(obs.dobs[k], 9, 4) + X(1);
        for (double i : obs.h[k])
            line += I(static_cast<long long>(std::clamp(i, -1.0e9, 1.0e9)), 3);
        line += F(tthc, 10, 4) + F(ref.dcal[k], 10, 4) + F(tthc - obs.tth[k], 10, 4) +
                F(obs.dobs[k] - ref.dcal[k], 10, 4);
        core::WRITE_OUT(line);
    }
    Square gs = MGSTAR(ref.p);
    Square g{};
    double det = 0.0;
    if (MINV8(gs, g, NP, 3, det) != 0) return 1;
    if (!(at(g, 1, 1) > 0.0 && at(g, 2, 2) > 0.0 && at(g, 3, 3) > 0.0)) return 1;
    const double a = std::sqrt(at(g, 1, 1));
    const double b = std::sqrt(at(g, 2, 2));
    const double c = std::sqrt(at(g, 3, 3));
    ref.cell = {a,
                b,
                c,
                arccos_degrees(at(g, 2, 3) / (b * c)),
                arccos_degrees(at(g, 1, 3) / (a * c)),
                arccos_degrees(at(g, 1, 2) / (a * b))};
    return 0;
}

// The covariance of the refined parameters spread over (a*, b*, c*, alpha*, beta*, gamma*).
static Square RECAST(const Refinement& ref) {
    Square c{};
    const Square& v = ref.cov;
    switch (ref.isys) {
        case TRICLINIC:
            return v;
        case MONOCLINIC_B:
        case MONOCLINIC_C: {
            const int angle = ref.isys == MONOCLINIC_B ? 5 : 6;
            const std::array<int, 4> place{1, 2, 3, angle};
            for (int i = 1; i <= 4; ++i) {
                for (int j = 1; j <= 4; ++j)
                    at(c, place[ix(i - 1)], place[ix(j - 1)]) = at(v, i, j);
            }
            return c;
        }
        case ORTHORHOMBIC:
            for (int i = 1; i <= 3; ++i) {
                for (int j = 1; j <= 3; ++j) at(c, i, j) = at(v, i, j);
            }
            return c;
        case TETRAGONAL:
        case HEXAGONAL:
            for (int i = 1; i <= 2; ++i) {
                for (int j = 1; j <= 2; ++j) at(c, i, j) = at(v, 1, 1);
                at(c, i, 3) = at(c, 3, i) = at(v, 1, 2);
            }
            at(c, 3, 3) = at(v, 2, 2);
            return c;
        default:
            for (int i = 1; i <= 3; ++i) {
                for (int j = 1; j <= 3; ++j) at(c, i, j) = at(v, 1, 1);
            }
            return c;
    }
}

// Jacobian of the direct cell (a, b, c, alpha, beta, gamma) with respect to the reciprocal cell
// (a*, b*, c*, alpha*, beta*, gamma*), angles in radians.
static Square ERRPROP(const Refinement& ref) {
    const auto [a, b, c, al, be, ga] = ref.cell;
    const auto [as, bs, cs, als, bes, gas] = ref.p;
    const double ca = std::cos(al * DTR);
    const double cb = std::cos(be * DTR);
    const double cg = std::cos(ga * DTR);
    const std::array<double, 3> s{std::sin(al * DTR), std::sin(be * DTR), std::sin(ga * DTR)};
    const std::array<double, 3> ss{std::sin(als * DTR), std::sin(bes * DTR), std::sin(gas * DTR)};
    Square j{};
    at(j, 1, 1) = -a / as;
    at(j, 2, 2) = -b / bs;
    at(j, 3, 3) = -c / cs;
    // Derivatives with respect to the reciprocal cosines first.
    const std::array<std::array<double, 3>, 3> lengths{{
        {-a * b * c * bs * cs * cb * cg, -a * a * c * as * cs * cb, -a * a * b * as * bs * cg},
        {-b * b * c * bs * cs * ca, -a * b * c * as * cs * cg * ca, -b * b * a * as * bs * cg},
        {-c * c * b * bs * cs * ca, -c * c * a * as * cs * cb, -a * b * c * as * bs * ca * cb},
    }};
    const std::array<std::array<double, 3>, 3> angles{{
        {1.0, cg, cb},
        {cg, 1.0, ca},
        {cb, ca, 1.0},
    }};
    const std::array<double, 3> pair{ss[1] * ss[2], ss[0] * ss[2], ss[0] * ss[1]};
    for (int i = 1; i <= 3; ++i) {
        for (int k = 1; k <= 3; ++k) {
            at(j, i, 3 + k) = lengths[ix(i - 1)][ix(k - 1)];
            at(j, 3 + i, 3 + k) = angles[ix(i - 1)][ix(k - 1)] / s[ix(k - 1)] / pair[ix(i - 1)];
        }
    }
    for (int k = 1; k <= 3; ++k) {
        for (int i = 1; i <= 6; ++i) at(j, i, 3 + k) *= -ss[ix(k - 1)];
    }
    return j;
}

// Covariance of the direct cell, S2 J C J-transposed, and the standard deviations from it
// (angles in degrees).
static Square CELLERR(double s2, const Square& j, const Square& c, std::array<double, 6>& esd) {
    Square cellcov{};
    for (int r = 1; r <= 6; ++r) {
        for (int t = 1; t <= 6; ++t) {
            double sum = 0.0;
            for (int p = 1; p <= 6; ++p) {
                for (int q = 1; q <= 6; ++q) sum += at(j, r, p) * at(c, p, q) * at(j, t, q);
            }
            at(cellcov, r, t) = s2 * sum;
        }
    }
    for (int i = 1; i <= 6; ++i) {
        const double v = at(cellcov, i, i);
        esd[ix(i - 1)] = v > 1.0E-12 ? std::sqrt(v) : 0.0;
    }
    for (std::size_t i = 3; i < 6; ++i) esd[i] /= DTR;
    return cellcov;
}

// Standard deviation of the volume from the full covariance of the direct cell; the
// correlation of edges tied by the system (a = b, or a = b = c) is carried by that covariance.
static double VOLERR(const Square& cellcov, const std::array<double, 6>& cell, double v) {
    const auto [a, b, c, al, be, ga] = cell;
    const double ca = std::cos(al * DTR);
    const double cb = std::cos(be * DTR);
    const double cg = std::cos(ga * DTR);
    const double abc2 = a * a * b * b * c * c;
    const Row dv{v / a,
                 v / b,
                 v / c,
                 abc2 * std::sin(al * DTR) * (ca - cb * cg) / v,
                 abc2 * std::sin(be * DTR) * (cb - ca * cg) / v,
                 abc2 * std::sin(ga * DTR) * (cg - ca * cb) / v};
    double sum = 0.0;
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 6; ++j) sum += dv[ix(i - 1)] * dv[ix(j - 1)] * at(cellcov, i, j);
    }
    return std::sqrt(std::max(sum, 0.0));
}

static std::string cell_line(std::string_view head, const std::array<double, 6>& v, double vol) {
    std::string line(head);
    for (std::size_t i = 0; i < 3; ++i) line += F(v[i], 10, 5);
    for (std::size_t i = 3; i < 6; ++i) line += F(v[i], 8, 3);
    return line + F(vol, 10, 4);
}

// The volume, the standard deviations and the result lines.
static void STAT(const Observations& obs, const Refinement& ref) {
    const auto [a, b, c, al, be, ga] = ref.cell;
    const double ca = std::cos(al * DTR);
    const double cb = std::cos(be * DTR);
    const double cg = std::cos(ga * DTR);
    const double v =
        a * b * c *
        std::sqrt(std::max(0.0, 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg));
    core::WRITE_OUT_CR(2);
    core::WRITE_OUT("   Unit Cell refined to 2theta values only:");
    core::WRITE_OUT(cell_line(" Cell   ", ref.cell, v));
    if (obs.n <= ref.npar) return;
    std::array<double, 6> esd{};
    const Square cellcov = CELLERR(ref.s2, ERRPROP(ref), RECAST(ref), esd);
    core::WRITE_OUT(cell_line(" Sigmas ", esd, VOLERR(cellcov, ref.cell, v)));
}

void TTHREFINE(int isys) {
    Observations obs;
    collect(obs);
    Refinement ref;
    ref.isys = isys;
    if (ESTIMATE(obs, ref) != 0) return;
    if (NONLIN(obs, ref) != 0) {
        core::WARNING("SUBROUTINE NONLIN IN TLSQ RETURNED IERR=1");
        return;
    }
    if (!valid_cell(ref.p)) {
        no_valid_cell();
        return;
    }
    if (CALCVAL(obs, ref) != 0) {
        core::WARNING("SUBROUTINE CALCVAL IN TLSQ RETURNED IERR=1");
        return;
    }
    STAT(obs, ref);
}

void RUN_TTHREFINE() {
    core::CommandState& cs = core::COMMAND_STATE;
    if (cs.INPUT_STATE != core::PENDING_TLSQ) {
        cs.INPUT_STATE = core::PENDING_TLSQ;
        core::WRITE_OUT_CR(1);
        core::WRITE_OUT(" Unit-cell refinement to 2Theta only");
        core::WRITE_OUT(
            "Crystal Systems:  0 - Triclinic 1-Monoclinic (B-unique), 2-Monoclinic (C-unique)");
        core::WRITE_OUT("3-Orthorhombic, 4-Tetragonal, 5-Hexagonal, 6-Cubic");
        core::SET_PROMPT(PROMPT);
        return;
    }
    int isys = tlsq_dialogue.last_system;
    if (core::read_typed(cs.INPUT_LINE.view(), {isys}) > 0) {
        core::SET_PROMPT(PROMPT);
        return;
    }
    tlsq_dialogue.last_system = isys;
    if (isys >= TRICLINIC && isys <= CUBIC) {
        TTHREFINE(isys);
    } else {
        core::WRITE_OUT("INVALID INPUT");
    }
    cs.INPUT_STATE = core::PENDING_NONE;
}

}  // namespace crystal
