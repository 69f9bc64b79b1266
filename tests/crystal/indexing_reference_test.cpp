// INDC's search on every core gives the answer of the plain search over pairs: a reference
// written here as the search reads, slow and direct (every pair i1 < i2 in list order, every
// fitting index triple of each in descending order, a trial matrix for every index pair whose
// angle fits, the first trial with the greatest count kept), on generated crystals from
// triclinic to cubic with none or one spoiled reflection. The same search forced onto one
// thread gives the same console output. Each case runs in a child process with its own
// time-out.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/command_state.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/indexing.h"
#include "crystal/matrix.h"
#include "indc_lists.h"
#include "support/case_names.h"
#include "support/child_process.h"
#include "support/shell_fixture.h"

namespace {

using core::Hkl;
using core::Mat3;
using core::Vec3;
using testing_support::LastEntry;

// The rounded factor the search itself converts with, in place of 180/pi = 57.29578, so that
// angles near a tolerance fall on the same side here as there.
constexpr float DEG = 57.295F;

// The best trial so far. i1 and i2 count from 0 among the selected reflections, not among all list
// entries. A count of 0 means that no trial matched anything, and the test then skips the
// comparison of ub.
struct Answer {
    int count = 0;
    int i1 = 0;
    int i2 = 0;
    Hkl h1{};
    Hkl h2{};
    Mat3 ub{};
};

Vec3 times(const Mat3& m, const Vec3& v) {
    Vec3 w;
    for (int i = 1; i <= 3; ++i) w(i) = m(i, 1) * v(1) + m(i, 2) * v(2) + m(i, 3) * v(3);
    return w;
}

Vec3 as_vec(const Hkl& h) {
    return Vec3{{h(1), h(2), h(3)}};
}

// The product x G y. With G* and x = y it is 1/d squared: (1 0 0) of the cubic 11.3 cell gives
// 1/127.69 = 0.00783. With two different triples it is the dot product of their reciprocal
// vectors.
float metric(const Hkl& x, const Mat3& g, const Hkl& y) {
    return crystal::dot(as_vec(x), times(g, as_vec(y)));
}

// Columns: the bisector, the normal's cross the bisector, the normal.
Mat3 triad(const Vec3& w1, const Vec3& w2) {
    // Copies, because UNITL scales its argument in place. Built on the bisector, the triad shares
    // a misfit between the observed and calculated angle equally: if they differ by 1 degree, each
    // of the two directions ends up half a degree off.
    Vec3 a = w1, b = w2;
    crystal::UNITL(a);
    crystal::UNITL(b);
    Vec3 e1;
    for (int i = 1; i <= 3; ++i) e1(i) = a(i) + b(i);
    crystal::UNITL(e1);
    Vec3 e3 = crystal::vector_product(w1, w2);
    crystal::UNITL(e3);
    // e3 and e1 are perpendicular unit vectors, so e2 needs no scaling of its own, and the three
    // columns form a right-handed orthonormal set.
    const Vec3 e2 = crystal::vector_product(e3, e1);
    Mat3 t;
    for (int i = 1; i <= 3; ++i) {
        t(i, 1) = e1(i);
        t(i, 2) = e2(i);
        t(i, 3) = e3(i);
    }
    return t;
}

// Elements 2, 3 and 4 of a setting are omega, chi and phi. At omega 0 this reduces to (cos chi cos
// phi, cos chi sin phi, sin chi), which undoes the two atan2 calls of install_indc_list. The
// result has unit length at any angles.
Vec3 direction(const core::Setting& a) {
    const float o = a(2) / DEG, c = a(3) / DEG, p = a(4) / DEG;
    return Vec3{{std::cos(o) * std::cos(c) * std::cos(p) - std::sin(o) * std::sin(p),
                 std::cos(o) * std::cos(c) * std::sin(p) + std::sin(o) * std::cos(p),
                 std::cos(o) * std::sin(c)}};
}

// G* of the cell: the inverse of the direct metric.
Mat3 reciprocal_metric() {
    // Reads the CELL that crystal_of has stored, in the order a, b, c, alpha, beta, gamma; hence
    // gamma, cell[5], belongs to the a-b term and alpha, cell[3], to the b-c term.
    const std::array<float, 7>& cell = crystal::CRYSTAL_BLOCK.CELL;
    Mat3 g;
    g(1, 1) = cell[0] * cell[0];
    g(2, 2) = cell[1] * cell[1];
    g(3, 3) = cell[2] * cell[2];
    g(1, 2) = g(2, 1) = cell[0] * cell[1] * std::cos(cell[5] / DEG);
    g(1, 3) = g(3, 1) = cell[0] * cell[2] * std::cos(cell[4] / DEG);
    g(2, 3) = g(3, 2) = cell[1] * cell[2] * std::cos(cell[3] / DEG);
    Mat3 gstar;
    float det = 0.0F;
    static_cast<void>(crystal::MINV(g, gstar, det));
    return gstar;
}

// The plain search, from the list, the cell's G* and B, the wavelength and the tolerances.
Answer reference_search(const Mat3& gstar, const Mat3& bmat, float tol2, float tola) {
    const core::ReflectionList& list = core::REFLECTION_LIST;
    const float wave = core::WAVEL.WAVE;
    std::vector<core::Setting> ang;
    // Entries with USE 0 are dropped here, so ang, u and unit share one compact numbering from 0
    // to nsel - 1.
    for (int i = 0; i < list.NREF; ++i) {
        if (list.USE[static_cast<std::size_t>(i)] != 0)
            ang.push_back(list.ANG[static_cast<std::size_t>(i)]);
    }
    const int nsel = static_cast<int>(ang.size());
    std::vector<Vec3> u, unit;
    for (const auto& a : ang) {
        u.push_back(direction(a));
        unit.push_back(u.back());
        crystal::UNITL(unit.back());
    }
    // Takes q = 1/d squared to 2theta; q = 0.03133, the (2 0 0) of the cubic 11.3 cell, gives s =
    // 0.0629 and 7.21 degrees. A q rounded below 0 counts as 0. The negated comparison refuses NaN
    // as well as a sine above 1, and tth is then left unset.
    auto two_theta = [wave](float q, float& tth) {
        const float s = std::sqrt(std::max(q, 0.0F)) * wave / 2.0F;
        if (!(s <= 1.0F)) return false;
        tth = 2.0F * std::asin(s) * DEG;
        return true;
    };
    // Scores a trial matrix: each observed direction is taken back to indices, rounded to the
    // nearest integers, and counted if these reproduce both its 2theta and its direction.
    auto count_of = [&](const Mat3& ub) {
        Mat3 inv;
        float det = 0.0F;
        static_cast<void>(crystal::MINV(ub, inv, det));
        int count = 0;
        for (int n = 0; n < nsel; ++n) {
            const float s = std::sin(ang[n](1) * 0.5F / DEG);
            // At 2theta 0 the spacing d would be a division by zero.
            if (s == 0.0F) continue;
            const float d = wave / (2.0F * s);
            const Vec3 x = times(inv, u[n]);
            Hkl h;
            for (int i = 1; i <= 3; ++i) h(i) = std::round(x(i) / d);
            // 0 0 0 has no direction: v would have zero length and the cosine below would be 0/0.
            if (h(1) == 0.0F && h(2) == 0.0F && h(3) == 0.0F) continue;
            float tth = 0.0F;
            if (!two_theta(metric(h, gstar, h), tth)) continue;
            // A fixed window of 1 degree that does not follow tol2, which only selects the
            // candidate indices.
            if (std::abs(tth - ang[n](1)) > 1.0F) continue;
            const Vec3 v = times(ub, as_vec(h));
            const float c = crystal::dot(u[n], v) /
                            (std::sqrt(crystal::dot(u[n], u[n])) * std::sqrt(crystal::dot(v, v)));
            if (crystal::clamped_acos(c) * DEG <= tola) ++count;
        }
        return count;
    };
    Answer best;
    for (int i1 = 0; i1 + 1 < nsel; ++i1) {
        for (int i2 = i1 + 1; i2 < nsel; ++i2) {
            const float phi_obs = crystal::clamped_acos(crystal::dot(unit[i1], unit[i2])) * DEG;
            // Directions close together fix their common normal poorly, and the triad rests on
            // that normal.
            if (phi_obs <= 20.0F) continue;
            const float m = std::max(std::abs(ang[i1](1)), std::abs(ang[i2](1)));
            std::array<int, 3> lim{};
            for (int k = 1; k <= 3; ++k) {
                // theta is opened by 1 degree, and the 1 added before truncation rounds the limit
                // up. For the cubic 11.3 cell at 2theta 45 the quotient is 12.68, so the limit is
                // 13. Both reflections of the pair share limits taken from the larger 2theta.
                lim[k - 1] = static_cast<int>(2.0F * std::sin((m / 2.0F + 1.0F) / DEG) /
                                                  (wave * std::sqrt(gstar(k, k))) +
                                              1.0F);
            }
            // The descending order of h, k and l matters beyond speed: among trials with equal
            // counts the first one wins, so another order could return a different, equivalent
            // matrix.
            auto fits = [&](float listed) {
                std::vector<Hkl> out;
                for (int h = lim[0]; h >= -lim[0]; --h)
                    for (int k = lim[1]; k >= -lim[1]; --k)
                        for (int l = lim[2]; l >= -lim[2]; --l) {
                            Hkl t{{static_cast<float>(h), static_cast<float>(k),
                                   static_cast<float>(l)}};
                            float tth = 0.0F;
                            const float q = metric(t, gstar, t);
                            if (q <= 0.0F || !two_theta(q, tth)) continue;
                            if (std::abs(std::abs(listed) - tth) < tol2) out.push_back(t);
                        }
                return out;
            };
            const Mat3 tphi = triad(unit[i1], unit[i2]);
            // Independent of h1, so listed once for the pair and reused for every first index.
            const std::vector<Hkl> second = fits(ang[i2](1));
            for (const Hkl& h1 : fits(ang[i1](1))) {
                for (const Hkl& h2 : second) {
                    const float q1 = metric(h1, gstar, h1), q2 = metric(h2, gstar, h2);
                    const float c = metric(h1, gstar, h2) / std::sqrt(q1 * q2);
                    // A cosine that rounding carries past 1 or -1 drops the index pair; it is not
                    // clamped as the observed angle is.
                    if (c < -1.0F || c > 1.0F) continue;
                    if (!(std::abs(std::acos(c) * DEG - phi_obs) < tola)) continue;
                    const Vec3 hc1 = times(bmat, as_vec(h1)), hc2 = times(bmat, as_vec(h2));
                    const Vec3 n = crystal::vector_product(hc1, hc2);
                    // The cross product's length is divided, in effect, by both vector lengths, so
                    // the limit is on the sine of their angle whatever the cell's size.
                    if (std::sqrt(crystal::dot(n, n)) <=
                        1.0E-5F * std::sqrt(crystal::dot(hc1, hc1) * crystal::dot(hc2, hc2)))
                        continue;  // parallel: no triad
                    Mat3 tcinv;
                    float det = 0.0F;
                    if (crystal::MINV(triad(hc1, hc2), tcinv, det) != 0) continue;
                    // tcinv takes crystal Cartesian axes to the triad and tphi takes the triad to
                    // the observed directions; their product is the rotation U, and U times B is
                    // the trial matrix.
                    const Mat3 ub = crystal::LWMATMUL(crystal::LWMATMUL(tphi, tcinv), bmat);
                    const int count = count_of(ub);
                    // Strictly greater, so that a later trial with the same count never replaces
                    // an earlier one. Once all selected reflections are indexed nothing can beat
                    // the answer, and the search returns.
                    if (count > best.count) best = {count, i1, i2, h1, h2, ub};
                    if (best.count == nsel) return best;
                }
            }
        }
    }
    return best;
}

struct Case {
    const char* name;
    std::array<double, 6> cell;
    int count;
    LastEntry last;
};

using testing_support::PrintTo;

constexpr std::array<double, 6> TRICLINIC{7.12, 8.43, 10.25, 78.3, 85.6, 72.9};
constexpr std::array<double, 6> MONOCLINIC{9.8, 14.2, 18.6, 90.0, 98.3, 90.0};
constexpr std::array<double, 6> ORTHORHOMBIC{6.3, 9.1, 12.7, 90.0, 90.0, 90.0};
constexpr std::array<double, 6> TETRAGONAL{8.4, 8.4, 13.9, 90.0, 90.0, 90.0};
constexpr std::array<double, 6> HEXAGONAL{9.2, 9.2, 7.6, 90.0, 90.0, 120.0};
constexpr std::array<double, 6> CUBIC{11.3, 11.3, 11.3, 90.0, 90.0, 90.0};
// Volumes of about 1781 and 2644 cubic Angstrom for this cell and the next, against 576 for
// TRICLINIC: more indices fall within the same 2theta window, and the search has more pairs to
// try.
constexpr std::array<double, 6> TRICLINIC_1800{10.7, 12.1, 15.2, 82.4, 76.9, 68.5};
constexpr std::array<double, 6> TRICLINIC_2600{11.2, 13.5, 18.4, 85.0, 80.0, 75.0};

// A spoiled last entry that fits no index holds the count below the number selected, so the early
// return is not taken and the reference goes through every pair.
const Case CASES[] = {
    {"triclinic 10", TRICLINIC, 10, LastEntry::kept},
    {"triclinic 20 shifted", TRICLINIC, 20, LastEntry::shifted},
    {"triclinic 60 shifted", TRICLINIC, 60, LastEntry::shifted},
    {"triclinic 40 swung", TRICLINIC, 40, LastEntry::swung},
    {"triclinic 30 turned", TRICLINIC, 30, LastEntry::turned},
    {"monoclinic 15", MONOCLINIC, 15, LastEntry::kept},
    {"monoclinic 12 shifted", MONOCLINIC, 12, LastEntry::shifted},
    {"orthorhombic 25 swung", ORTHORHOMBIC, 25, LastEntry::swung},
    {"tetragonal 20 shifted", TETRAGONAL, 20, LastEntry::shifted},
    {"hexagonal 20 swung", HEXAGONAL, 20, LastEntry::swung},
    {"cubic 30", CUBIC, 30, LastEntry::kept},
    {"cubic 15 shifted", CUBIC, 15, LastEntry::shifted},
    {"triclinic 1800 12 swung", TRICLINIC_1800, 12, LastEntry::swung},
    {"triclinic 2600 30 shifted", TRICLINIC_2600, 30, LastEntry::shifted},
};

class IndcReference : public testing_support::ShellTest,
                      public ::testing::WithParamInterface<Case> {};

TEST_P(IndcReference, EveryCoreGivesThePlainSearchsAnswer) {
    const Case& c = GetParam();
    // crystal_of also stores the cell in CELL, which the search and reciprocal_metric read later.
    testing_support::install_indc_list(testing_support::crystal_of(c.cell), 0.71073, c.count,
                                       c.last);
    const std::optional<std::string> out = testing_support::output_of_child(
        [&] {
            // The console text accumulates over runs, so each run returns only what it has added.
            auto run = [&](int threads) {
                const std::size_t from = console().size();
                testing_support::run_indc(threads);
                return console().substr(from);
            };
            const std::string many = run(0);
            // Copied before the second run, because run_indc resets UB to its start-up matrix.
            const Mat3 found = crystal::CRYSTAL_BLOCK.UB;
            const std::string one = run(1);
            // Must follow a run of INDXC, as nothing in this test fills BMAT. The tolerances 1.0
            // and 1.0 repeat the "1 1" that run_indc answers.
            const Answer ref =
                reference_search(reciprocal_metric(), crystal::CRYSTAL_BLOCK.BMAT, 1.0F, 1.0F);
            char line[200];
            std::snprintf(line, sizeof line, " The best solution matches%3d of", ref.count);
            std::string verdict = many == one ? "[one thread alike]" : "[one thread differs]";
            verdict += many.find(line) != std::string::npos ? "[count alike]" : "[count differs]";
            float worst = 0.0F;
            // Only the matrix of the run on every core is compared with the reference; the run on
            // one thread is held to it through its identical console text.
            for (std::size_t i = 0; i < 9; ++i)
                worst = std::max(worst, std::abs(found.e[i] - ref.ub.e[i]));
            verdict += ref.count == 0 || worst < 1.0E-4F ? "[matrix alike]" : "[matrix differs]";
            return verdict + "\n" + many + "\nreference " + line;
        },
        std::chrono::seconds(300));
    ASSERT_TRUE(out.has_value()) << c.name << ": no answer within the time-out";
    // The three verdicts are searched for as one string, so a single differing one fails the case.
    EXPECT_NE(out->find("[one thread alike][count alike][matrix alike]"), std::string::npos)
        << *out;
}

INSTANTIATE_TEST_SUITE_P(Crystals, IndcReference, ::testing::ValuesIn(CASES),
                         testing_support::CaseName{});

}  // namespace
