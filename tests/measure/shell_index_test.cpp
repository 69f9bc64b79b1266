// Index generation of the shell collection: the ranges, the walk and the shell test, checked
// against gemmi's enumeration of whole shells of oblique cells (tables written by
// tools/gen_shell_fixture.py) and against the worked cubic example.
#include "measure/shell_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/target_block.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/space_group.h"
#include "crystal/symmetry.h"
#include "measure/datacol_params.h"
#include "support/case_names.h"
#include "support/shell_fixture.h"

namespace {

using measure::DATACOL_PARAMS;
using measure::IndexTriple;

struct ShellCase {
    std::array<float, 6> cell{};
    std::string group;
    float wave = 0.0F;
    std::array<float, 2> shell{};
    std::array<int, 6> quad{};
    std::map<IndexTriple, std::pair<double, int>> reflections;  // 2theta, absent
};

ShellCase read_case(const std::string& name) {
    ShellCase c;
    std::ifstream in(std::string(DRAVIX_SOURCE_DIR "/tests/fixtures/shells/") + name + ".txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string word;
        if (line.rfind("cell ", 0) == 0) {
            s >> word;
            for (float& v : c.cell) s >> v;
        } else if (line.rfind("group ", 0) == 0) {
            c.group = line.substr(6);
        } else if (line.rfind("wave ", 0) == 0) {
            s >> word >> c.wave;
        } else if (line.rfind("shell ", 0) == 0) {
            s >> word >> c.shell[0] >> c.shell[1];
        } else if (line.rfind("quad ", 0) == 0) {
            s >> word;
            for (int& q : c.quad) s >> q;
        } else {
            IndexTriple h{};
            double tth = 0.0;
            int absent = 0;
            s >> h[0] >> h[1] >> h[2] >> tth >> absent;
            c.reflections[h] = {tth, absent};
        }
    }
    return c;
}

// The records for one shell of the case, with the index order given.
void set_up(const ShellCase& c, const std::array<int, 3>& order) {
    testing_support::reset_records();
    core::Mat3 b;
    ASSERT_EQ(crystal::CALCB(c.cell, b), 0);
    crystal::CRYSTAL_BLOCK.UB = b;
    core::WAVEL.NWAVE = 1;
    core::WAVEL.WAVE = c.wave;
    crystal::SPACE_GROUP.SPG.assign(c.group);
    ASSERT_EQ(crystal::SYMMETRY(), 0);
    DATACOL_PARAMS.SHELLTH[0] = c.shell;
    DATACOL_PARAMS.SHELLON[0] = 1;
    DATACOL_PARAMS.ISHELL = 1;
    DATACOL_PARAMS.QUAD = c.quad;
    DATACOL_PARAMS.INCORD = order;
}

// A case of P 1 at Mo K-alpha with a shell from 0 to `tth_max` degrees.
ShellCase p1_case(const std::array<float, 6>& cell, const std::array<int, 6>& quad, float tth_max) {
    ShellCase c;
    c.cell = cell;
    c.group = "p 1";
    c.wave = 0.71073F;
    c.shell = {0.0F, tth_max};
    c.quad = quad;
    return c;
}

struct Generated {
    IndexTriple hkl;
    float tth;
    int allowed;
};

// Every reflection the walk finds inside the shell, in walk order.
std::vector<Generated> walk_shell() {
    std::vector<Generated> out;
    measure::SETINDEX();
    IndexTriple h = DATACOL_PARAMS.HKLSTART;
    long guard = 0;
    do {
        if (measure::INSHELL(h) == 0) {
            int ierr = 0;
            out.push_back({h, measure::TTHETA(ierr), measure::ALLOWED()});
        }
        if (++guard > 50'000'000) break;
    } while (measure::advance_in_shell(h));
    return out;
}

// A reflection whose 2theta lies this close to a shell limit may fall either side of it in
// 4-byte arithmetic; it is not held against either enumeration.
constexpr double LIMIT_TOLERANCE = 1.0e-3;

bool near_limit(const ShellCase& c, double tth) {
    return std::fabs(tth - c.shell[0]) < LIMIT_TOLERANCE ||
           std::fabs(tth - c.shell[1]) < LIMIT_TOLERANCE;
}

struct PeerCase {
    const char* name;          // of the fixture
    std::array<int, 3> order;  // in which the indices run
};

// The fixture and the order of the indices, as "triclinic_order_231".
std::string case_label(const PeerCase& c) {
    return testing_support::test_name(c.name) + "_order_" + std::to_string(c.order[0]) +
           std::to_string(c.order[1]) + std::to_string(c.order[2]);
}

void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << case_label(c);
}

class ShellPeerTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(ShellPeerTest, EveryReflectionOfTheShellOnceAndOnlyOnce) {
    const ShellCase c = read_case(GetParam().name);
    ASSERT_FALSE(c.reflections.empty());
    set_up(c, GetParam().order);
    const std::vector<Generated> got = walk_shell();
    std::map<IndexTriple, int> seen;
    for (const Generated& g : got) {
        SCOPED_TRACE(testing::Message() << g.hkl[0] << " " << g.hkl[1] << " " << g.hkl[2]);
        EXPECT_EQ(++seen[g.hkl], 1) << "generated twice";
        const auto it = c.reflections.find(g.hkl);
        if (it == c.reflections.end()) {
            EXPECT_TRUE(near_limit(c, g.tth)) << "not in the shell, 2theta " << g.tth;
            continue;
        }
        EXPECT_NEAR(g.tth, it->second.first, 2.0e-3);
        EXPECT_EQ(g.allowed, 1 - it->second.second) << "absence differs from gemmi";
    }
    for (const auto& [hkl, value] : c.reflections) {
        if (near_limit(c, value.first)) continue;
        EXPECT_EQ(seen.count(hkl), 1U)
            << "missed " << hkl[0] << " " << hkl[1] << " " << hkl[2] << " at " << value.first;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ShellPeerTest,
    ::testing::Values(PeerCase{"monoclinic_c2c", {1, 2, 3}}, PeerCase{"monoclinic_c2c", {3, 1, 2}},
                      PeerCase{"triclinic", {1, 2, 3}}, PeerCase{"triclinic", {2, 3, 1}},
                      PeerCase{"orthorhombic_pnma", {1, 2, 3}},
                      PeerCase{"hexagonal_p63mmc", {2, 1, 3}},
                      PeerCase{"hexagonal_p63mmc", {3, 2, 1}}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return case_label(info.param); });

// The monoclinic table holds reflections that ranges drawn as if the axes were orthogonal
// (half-width R times the cell edge about 0, one index of margin) would never reach: the peer
// test above is a real test of the oblique ranges.
TEST(ShellIndex, ObliqueTableReachesBeyondOrthogonalRanges) {
    const ShellCase c = read_case("monoclinic_c2c");
    const double dmax = 2.0 * std::sin(c.shell[1] / 114.5916) / c.wave;
    int beyond = 0;
    for (const auto& [hkl, value] : c.reflections) {
        // l slowest (c = 7.4), h fast (a = 9.8)
        const double r2 = dmax * dmax - std::pow(hkl[2] / c.cell[2], 2);
        const double r = r2 > 0.0 ? std::sqrt(r2) : 0.0;
        if (std::abs(hkl[0]) > static_cast<int>(r * c.cell[0] + 1.0)) ++beyond;
    }
    EXPECT_GT(beyond, 10);
}

// The worked example: a = b = c = 10, wavelength 0.71073, shell 0 to 50 degrees, boxes h- h+
// k+ l+, order h, k, l: l runs 0 to 12, and for l = 3, h -12 to 12 and k 0 to 12.
TEST(ShellIndex, CubicRangesOfTheWorkedExample) {
    set_up(p1_case({10, 10, 10, 90, 90, 90}, {-1, 1, 0, 1, 0, 1}, 50.0F), {1, 2, 3});
    measure::SETINDEX();
    EXPECT_EQ(DATACOL_PARAMS.HKLSTART[2], 0);
    EXPECT_EQ(DATACOL_PARAMS.HKLEND[2], 12);
    measure::SETINDEXFAST(3);
    EXPECT_EQ(DATACOL_PARAMS.HKLSTART[0], -12);
    EXPECT_EQ(DATACOL_PARAMS.HKLEND[0], 12);
    EXPECT_EQ(DATACOL_PARAMS.HKLSTART[1], 0);
    EXPECT_EQ(DATACOL_PARAMS.HKLEND[1], 12);
    // The walk: l slowest never negative, k never negative, 0 0 0 never inside.
    for (const Generated& g : walk_shell()) {
        EXPECT_GE(g.hkl[1], 0);
        EXPECT_GE(g.hkl[2], 0);
        EXPECT_NE(g.hkl, (IndexTriple{0, 0, 0}));
        EXPECT_LT(g.tth, 50.0F);
    }
}

// A shell that ends at or beyond 180 degrees 2theta takes in every reflection the wavelength
// reaches: 2 x 10 / 0.71073 = 28.14, so h runs to 29 (a theta-max of 100 degrees would stop
// at 28, and one of 499.5 degrees at 19).
TEST(ShellIndex, AShellBeyondOneEightyTakesInTheWholeReach) {
    for (float top : {180.0F, 200.0F, 999.0F}) {
        SCOPED_TRACE(top);
        set_up(p1_case({10, 10, 10, 90, 90, 90}, {-1, 1, -1, 1, -1, 1}, top), {1, 2, 3});
        measure::SETINDEX();
        EXPECT_EQ(DATACOL_PARAMS.HKLSTART[2], -29);
        EXPECT_EQ(DATACOL_PARAMS.HKLEND[2], 29);
        EXPECT_EQ(measure::INSHELL({28, 0, 0}), 0);
    }
}

TEST(ShellIndex, BoxesBothOffKeepTheIndexAtZero) {
    set_up(p1_case({7, 8, 9, 80, 100, 110}, {-1, 1, 0, 0, -1, 1}, 40.0F), {2, 1, 3});
    const std::vector<Generated> got = walk_shell();
    EXPECT_FALSE(got.empty());
    for (const Generated& g : got) EXPECT_EQ(g.hkl[1], 0);
}

// The shell is half-open: a reflection at exactly its maximum belongs to the next shell, one
// at exactly its minimum to this one.
TEST(ShellIndex, ShellIsHalfOpen) {
    set_up(p1_case({10, 10, 10, 90, 90, 90}, {-1, 1, -1, 1, -1, 1}, 50.0F), {1, 2, 3});
    ASSERT_EQ(measure::INSHELL({2, 0, 0}), 0);
    int ierr = 0;
    const float tth = measure::TTHETA(ierr);
    DATACOL_PARAMS.SHELLTH[0] = {0.0F, tth};
    EXPECT_EQ(measure::INSHELL({2, 0, 0}), 1);
    DATACOL_PARAMS.SHELLTH[0] = {tth, 60.0F};
    EXPECT_EQ(measure::INSHELL({2, 0, 0}), 0);
    EXPECT_EQ(measure::INSHELL({0, 0, 0}), 1);
    // Beyond the reach of the wavelength: outside, 90 degrees and an error.
    EXPECT_EQ(measure::INSHELL({40, 0, 0}), 1);
    EXPECT_EQ(measure::TTHETA(ierr), 90.0F);
    EXPECT_EQ(ierr, 1);
}

TEST(ShellIndex, RangeCheckIsNegativeExactlyOutside) {
    testing_support::reset_records();
    DATACOL_PARAMS.HKLSTART = {-3, 0, 2};
    DATACOL_PARAMS.HKLEND = {3, 5, 2};
    EXPECT_GE(measure::IRNGCHK({-3, 0, 2}, 1), 0);
    EXPECT_LT(measure::IRNGCHK({-4, 0, 2}, 1), 0);
    EXPECT_LT(measure::IRNGCHK({0, 6, 2}, 2), 0);
    EXPECT_EQ(measure::IRNGCHK({0, 0, 2}, 3), 0);
    EXPECT_LT(measure::IRNGCHK({0, 0, 3}, 3), 0);
}

TEST(ShellIndex, IndexOrderMustNameEachAxisOnce) {
    testing_support::reset_records();
    EXPECT_FALSE(measure::index_order_valid());
    DATACOL_PARAMS.INCORD = {1, 1, 3};
    EXPECT_FALSE(measure::index_order_valid());
    DATACOL_PARAMS.INCORD = {3, 1, 2};
    EXPECT_TRUE(measure::index_order_valid());
}

}  // namespace
