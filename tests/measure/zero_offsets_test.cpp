// The eight equivalent settings and the offsets derived from them.
#include "measure/zero_offsets.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "core/device_block.h"
#include "core/motor_params.h"
#include "support/fake_controller.h"
#include "support/shell_fixture.h"

namespace {

using core::Setting;

Setting setting(float tth, float om, float chi, float phi) {
    Setting s;
    s(1) = tth;
    s(2) = om;
    s(3) = chi;
    s(4) = phi;
    return s;
}

TEST(EquivalentSettings, TableAndItsInverse) {
    const Setting base = setting(30.0F, 2.0F, 40.0F, 10.0F);
    const std::array<std::array<float, 4>, 8> table{{
        {30, 2, 40, 10},
        {-30, 2, 40, 10},
        {-30, -2, 220, 10},
        {30, -2, 220, 10},
        {30, -2, 140, 190},
        {-30, -2, 140, 190},
        {-30, 2, -40, 190},
        {30, 2, -40, 190},
    }};
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const Setting s = measure::equivalent_setting(base, k);
        for (int j = 1; j <= 4; ++j)
            EXPECT_FLOAT_EQ(
                s(j), table[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)]);
        const Setting back = measure::base_of_setting(s, k);
        for (int j = 1; j <= 4; ++j) EXPECT_FLOAT_EQ(back(j), base(j));
    }
}

// Eight settings as an instrument with zero errors measures them: each motor reads its true
// angle plus its zero (2theta z2, theta axis zw: omega reads omega + zw, chi zc).
measure::EightSettings measured(const Setting& truth, float z2, float zw, float zc) {
    measure::EightSettings t{};
    for (int k = 1; k <= 8; ++k) {
        Setting s = measure::equivalent_setting(truth, k);
        s(1) += z2;
        s(2) += zw;
        s(3) += zc;
        t[static_cast<std::size_t>(k - 1)] = s;
    }
    return t;
}

TEST(CalcOffsets, RecoversTrueAnglesAndZeroes) {
    const Setting truth = setting(32.5F, 3.0F, 47.0F, 12.0F);
    measure::EightSettings t = measured(truth, 0.06F, -0.03F, 0.08F);
    std::array<float, 10> out{};
    int ierr = -1;
    measure::CALC_OFFSETS(t, {1, 1, 1, 1}, 200.0F, 150.0F, out, ierr);
    ASSERT_EQ(ierr, measure::OFFSETS_DONE);
    EXPECT_NEAR(out[measure::TRUE_2THETA], 32.5F, 1.0E-4F);
    EXPECT_NEAR(out[measure::TRUE_OMEGA], 3.0F, 1.0E-4F);
    EXPECT_NEAR(out[measure::TRUE_CHI], 47.0F, 1.0E-4F);
    EXPECT_NEAR(out[measure::ZERO_2THETA], 0.06F, 1.0E-4F);
    // the zero of the theta axis: half the 2theta zero plus the omega zero
    EXPECT_NEAR(out[measure::ZERO_OMEGA], 0.03F - 0.03F, 1.0E-4F);
    EXPECT_NEAR(out[measure::ZERO_CHI], 0.08F, 1.0E-4F);
    // a crystal at the instrument centre
    for (int i = measure::CRYSTAL_X; i <= measure::DELTA_H; ++i) EXPECT_NEAR(out[i], 0.0F, 1.0E-3F);
}

TEST(CalcOffsets, ChiOfSetting3BelowChi1IsTurned) {
    measure::EightSettings t = measured(setting(32.5F, 3.0F, 47.0F, 12.0F), 0.0F, 0.0F, 0.0F);
    t[2](3) -= 360.0F;  // chi_1 - 180 instead of chi_1 + 180
    t[3](3) -= 360.0F;
    std::array<float, 10> out{};
    int ierr = -1;
    measure::CALC_OFFSETS(t, {1, 1, 1, 1}, 200.0F, 150.0F, out, ierr);
    EXPECT_EQ(ierr, measure::OFFSETS_DONE);
    EXPECT_FLOAT_EQ(t[2](3), 227.0F);
    EXPECT_NEAR(out[measure::TRUE_CHI], 47.0F, 1.0E-4F);
}

TEST(CalcOffsets, WrongSignsAndChiValues) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    struct Case {
        const char* what;
        int k;      // setting changed
        int j;      // angle changed
        float v;    // new value
        float om1;  // omega of the base
        int ierr;
    } cases[] = {
        {"setting 2 at positive 2theta", 2, 1, 30.0F, 3.0F, measure::OFFSETS_2THETA_SIGNS},
        {"setting 3 at positive omega", 3, 2, 3.0F, 3.0F, measure::OFFSETS_OMEGA_SIGNS},
        {"omega_1 of 0.5: omega signs not tested", 3, 2, 0.5F, 0.5F, measure::OFFSETS_DONE},
        {"chi pair 5, 6 apart", 6, 3, 120.0F, 3.0F, measure::OFFSETS_CHI_VALUES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        measure::EightSettings t = measured(setting(30.0F, c.om1, 40.0F, 0.0F), 0.0F, 0.0F, 0.0F);
        t[static_cast<std::size_t>(c.k - 1)](c.j) = c.v;
        std::array<float, 10> out{};
        out.fill(7.0F);
        int ierr = -1;
        measure::CALC_OFFSETS(t, {1, 1, 1, 1}, 200.0F, 150.0F, out, ierr);
        EXPECT_EQ(ierr, c.ierr);
        if (c.ierr != measure::OFFSETS_DONE) {
            for (float v : out) EXPECT_EQ(v, 0.0F);
        }
    }
}

// Without goniometer constants the true angles and zeroes stand, the displacement does not.
TEST(CalcOffsets, MissingGoniometerConstants) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    for (const auto& g : {std::array<float, 2>{0.0F, 0.0F}, std::array<float, 2>{200.0F, 0.0F}}) {
        measure::EightSettings t = measured(setting(32.5F, 3.0F, 47.0F, 12.0F), 0.06F, 0.0F, 0.0F);
        t[0](2) += 0.02F;  // a displaced crystal
        std::array<float, 10> out{};
        int ierr = -1;
        measure::CALC_OFFSETS(t, {1, 1, 1, 1}, g[0], g[1], out, ierr);
        EXPECT_EQ(ierr, measure::OFFSETS_NO_CRYSTAL);
        EXPECT_NEAR(out[measure::ZERO_2THETA], 0.06F, 1.0E-4F);
        for (int i = measure::CRYSTAL_X; i <= measure::DELTA_H; ++i) {
            EXPECT_TRUE(std::isfinite(out[i]));
            EXPECT_EQ(out[i], 0.0F);
        }
    }
}

class ExpectedSettingsTest : public testing_support::ShellTest {};

TEST_F(ExpectedSettingsTest, ChiAndPhiLimits) {
    core::DeviceBlock& d = core::DEVICE_BLOCK;
    core::LOLIM(3) = -100.0F;
    core::HILIM(3) = 90.0F;
    core::LOLIM(4) = -170.0F;
    core::HILIM(4) = 170.0F;
    d.CHILIM = 0;
    d.PHILIM = 0;
    EXPECT_EQ(measure::expected_settings(setting(30, 0, 40, 0)), 8);
    d.CHILIM = 1;
    EXPECT_EQ(measure::expected_settings(setting(30, 0, -95, 0)), 8);  // 180 - 95 within
    EXPECT_EQ(measure::expected_settings(setting(30, 0, 85, 0)), 4);   // 180 - 85 above 90
    d.PHILIM = 1;
    EXPECT_EQ(measure::expected_settings(setting(30, 0, 85, 0)), 2);   // neither -180 nor +180
    EXPECT_EQ(measure::expected_settings(setting(30, 0, 85, 15)), 4);  // 15 - 180 = -165 allowed
}

}  // namespace
