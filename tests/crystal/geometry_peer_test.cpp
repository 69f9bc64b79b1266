// Setting angles, indices and B matrices against xrayutilities (tables written by
// tools/gen_geometry_fixture.py): an Eulerian cradle solved numerically by the library, for
// five crystals, two wavelengths, every combination of circle senses and both geometry modes.
//
// Tolerances. The routines work in 4-byte reals with the degree factor 57.2958, which is
// 3.6E-7 too large: up to 6.4E-5 degree at 180 degrees. Rounding of the vector (a few parts in
// 1.0E7) reaches the angles divided by the cosine of the angle nearest its pole; the tables
// keep the vectors 0.1 away from the poles of chi (bisecting) or omega (fixed phi) and 2theta
// at or below 150 degrees, so that part stays below about 2E-4 radian times 1.0E-3. The worst
// differences found are 9E-5 degree and 1.0E-5 in an index; angles must agree within 2.5E-4
// degree and indices within 5.0E-5 (10000 times finer than the half that rounding to integers
// needs). The cosine of 90 degrees through 57.2958 is 5.6E-7 instead of 0, which sets the
// tolerance of the B matrix: 2.0E-6 of a*.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/device_block.h"
#include "core/instrument.h"
#include "core/motor_params.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "support/shell_fixture.h"

namespace {

using core::Hkl;
using core::Mat3;
using core::Setting;

constexpr float ANGLE_TOLERANCE = 2.5E-4F;
constexpr float INDEX_TOLERANCE = 5.0E-5F;

struct Crystal {
    std::array<float, 6> cell{};
    double volume = 0;
    std::array<double, 9> b{};  // by rows
    Mat3 ub;
};

struct Case {
    std::string line;
    std::string crystal;
    float wave = 0;
    std::array<float, 3> senses{};  // omega, chi, phi
    int mode = 0;
    Hkl hkl;
    Setting angles;
};

std::vector<std::string> data_lines(const char* name) {
    std::ifstream in(std::string(DRAVIX_SOURCE_DIR "/tests/fixtures/geometry/") + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

std::map<std::string, Crystal> read_crystals() {
    std::map<std::string, Crystal> crystals;
    for (const std::string& line : data_lines("cells.txt")) {
        std::istringstream in(line);
        std::string name;
        Crystal c;
        in >> name;
        for (float& v : c.cell) in >> v;
        in >> c.volume;
        for (double& v : c.b) in >> v;
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) in >> c.ub(i, j);
        }
        EXPECT_TRUE(in) << line;
        crystals[name] = c;
    }
    return crystals;
}

std::vector<Case> read_cases() {
    std::vector<Case> cases;
    for (const std::string& line : data_lines("settings.txt")) {
        std::istringstream in(line);
        Case c;
        c.line = line;
        in >> c.crystal >> c.wave >> c.senses[0] >> c.senses[1] >> c.senses[2] >> c.mode;
        for (float& v : c.hkl.e) in >> v;
        for (float& v : c.angles.e) in >> v;
        EXPECT_TRUE(in) << line;
        cases.push_back(c);
    }
    return cases;
}

// The difference of two angles, turned into (-180, 180].
float angle_difference(float a, float b) {
    double d = std::fmod(static_cast<double>(a) - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d <= -180.0) d += 360.0;
    return static_cast<float>(d);
}

// Limits that refuse nothing, unrestricted chi and phi, no device, no cone.
class GeometryPeer : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        for (int m = 1; m <= 4; ++m) {
            core::LOLIM(m) = -1000.0F;
            core::HILIM(m) = 1000.0F;
        }
        core::MOTOR_PARAMS.CLEAR = -1000.0F;
        core::DEVICE_BLOCK.PSIMAX = 90.0F;
        crystals_ = read_crystals();
        cases_ = read_cases();
    }

    void use(const Case& c) {
        crystal::CRYSTAL_BLOCK.UB = crystals_.at(c.crystal).ub;
        core::WAVEL.WAVE = c.wave;
        core::SENSE = {1.0F, c.senses[0], c.senses[1], c.senses[2]};
        core::DEVICE_BLOCK.GEOMODE = c.mode;
    }

    std::map<std::string, Crystal> crystals_;
    std::vector<Case> cases_;
};

TEST_F(GeometryPeer, TablesCoverEveryCrystalSenseAndMode) {
    EXPECT_EQ(crystals_.size(), 5U);
    ASSERT_EQ(cases_.size(), 5U * 2U * 8U * 2U * 4U);
}

TEST_F(GeometryPeer, AnglesFromIndices) {
    for (const Case& c : cases_) {
        SCOPED_TRACE(c.line);
        use(c);
        Setting a;
        ASSERT_EQ(crystal::CALCA(crystal::CALPHI(c.hkl), a), 0);
        for (int i = 1; i <= 4; ++i) {
            EXPECT_NEAR(angle_difference(a(i), c.angles(i)), 0.0F, ANGLE_TOLERANCE)
                << "angle " << i;
        }
        // The mode's own circle is exactly 0.
        EXPECT_EQ(c.mode == 0 ? a(2) : a(4), 0.0F);
    }
}

TEST_F(GeometryPeer, IndicesFromAngles) {
    for (const Case& c : cases_) {
        SCOPED_TRACE(c.line);
        use(c);
        Setting a = c.angles;
        Hkl h;
        ASSERT_EQ(crystal::HCALC(a, h), 0);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(h(i), c.hkl(i), INDEX_TOLERANCE) << "index " << i;
    }
}

TEST_F(GeometryPeer, BMatrixOfTheCell) {
    for (const auto& [name, c] : crystals_) {
        SCOPED_TRACE(name);
        Mat3 b;
        ASSERT_EQ(crystal::CALCB(c.cell, b), 0);
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) {
                const double expected = c.b[static_cast<std::size_t>((i - 1) * 3 + (j - 1))];
                EXPECT_NEAR(b(i, j), expected, 2.0E-6 * std::fabs(c.b[0]))
                    << "element " << i << "," << j;
            }
        }
    }
}

TEST_F(GeometryPeer, CellFromTheOrientationMatrix) {
    for (const auto& [name, c] : crystals_) {
        SCOPED_TRACE(name);
        crystal::CRYSTAL_BLOCK.UB = c.ub;
        ASSERT_EQ(crystal::OMTOB(crystal::OMTOB_SILENT), 0);
        const auto& cell = crystal::CRYSTAL_BLOCK.CELL;
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(cell[k], c.cell[k], 1.0E-5 * c.cell[k]);
        for (std::size_t k = 3; k < 6; ++k) EXPECT_NEAR(cell[k], c.cell[k], 1.0E-3);
        EXPECT_NEAR(cell[6], c.volume, 2.0E-5 * c.volume);
    }
}

}  // namespace
