// The least-squares matrix, cell and standard deviations against numpy's solution of the same
// 60 reflections (tables written by tools/gen_lsq_fixture.py).
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/instrument.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/lsq.h"
#include "support/case_names.h"
#include "support/peer_numbers.h"
#include "support/shell_fixture.h"

namespace {

struct PeerTable {
    double wave = 0.0;
    std::array<double, 9> ub{};  // rows 1 to 3
    std::array<double, 7> cell{};
    std::array<double, 7> esd{};
    std::vector<std::array<double, 7>> reflections;  // h, k, l, 2theta, omega, chi, phi
};

using testing_support::numbers;

template <std::size_t N>
std::array<double, N> fixed(const std::vector<double>& v) {
    std::array<double, N> a{};
    EXPECT_EQ(v.size(), N);
    for (std::size_t i = 0; i < N && i < v.size(); ++i) a[i] = v[i];
    return a;
}

PeerTable read_table(const std::string& name) {
    PeerTable t;
    std::ifstream file(std::string(DRAVIX_SOURCE_DIR "/tests/fixtures/lsq/") + name + ".txt");
    EXPECT_TRUE(file.good()) << name;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string label;
        in >> label;
        const std::vector<double> v = numbers(in);
        if (label == "wave") t.wave = v.at(0);
        if (label == "ub") t.ub = fixed<9>(v);
        if (label == "cell") t.cell = fixed<7>(v);
        if (label == "esd") t.esd = fixed<7>(v);
        if (label == "refl") t.reflections.push_back(fixed<7>(v));
    }
    return t;
}

class LsqPeerTest : public testing_support::ShellTest,
                    public testing::WithParamInterface<const char*> {
  protected:
    void load(const PeerTable& t) {
        core::WAVEL.NWAVE = 1;
        core::WAVEL.WAVE = static_cast<float>(t.wave);
        core::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
        auto& list = core::REFLECTION_LIST;
        list.NREF = static_cast<int>(t.reflections.size());
        for (std::size_t i = 0; i < t.reflections.size(); ++i) {
            for (int k = 1; k <= 3; ++k)
                list.HKL[i](k) = static_cast<float>(t.reflections[i][k - 1]);
            for (int k = 1; k <= 4; ++k)
                list.ANG[i](k) = static_cast<float>(t.reflections[i][k + 2]);
            list.USE[i] = 1;
        }
    }
};

// Tolerances. The program works from 4-byte angles, forms the scattering vectors in 4-byte
// arithmetic and stores UB in 4 bytes: each carries a relative error of about 1e-7, so the
// matrix and the cell agree with numpy's double-precision solution to a few parts in 1e7 (2e-6
// relative allowed; the angles to 2e-4 degrees, whose cosines move by 3e-6). The standard
// deviations differ in method: the program raises each UB element by its deviation (a finite
// step), numpy takes the derivative; the two differ by terms of the order of the deviation over
// the element, below 1e-3 here, while the residual sums shift by the 1e-7 errors of the vectors
// against residuals of about 1e-4 of their length: 0.1 % relative allowed.
TEST_P(LsqPeerTest, MatrixCellAndDeviationsMatchNumpy) {
    const PeerTable t = read_table(GetParam());
    ASSERT_EQ(t.reflections.size(), 60U);
    load(t);
    crystal::LSQ(crystal::LSQ_SILENT);
    const auto& cb = crystal::CRYSTAL_BLOCK;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            const double expected = t.ub[static_cast<std::size_t>((i - 1) * 3 + j - 1)];
            EXPECT_NEAR(cb.UB(i, j), expected, 2e-6 * 0.2) << "UB(" << i << "," << j << ")";
        }
    }
    for (std::size_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        const double tolerance = k >= 3 && k <= 5 ? 2e-4 : 2e-6 * t.cell[k];
        EXPECT_NEAR(cb.CELL[k], t.cell[k], tolerance);
        EXPECT_NEAR(cb.CELLESD[k], t.esd[k], 1e-3 * t.esd[k]);
    }
}

INSTANTIATE_TEST_SUITE_P(PublishedCells, LsqPeerTest, testing::Values("glycine", "cuso4"),
                         testing_support::CaseName{});

}  // namespace
