#include "core/softlimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/config_words.h"
#include "core/device_block.h"
#include "core/instrument.h"
#include "core/motor_params.h"
#include "support/shell_fixture.h"

namespace {

using core::Setting;

// 2theta -90..150, theta axis -100..200, chi and phi unrestricted, clearance 40, senses +1.
class Softlimits : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        core::SENSE = {1, 1, 1, 1};
        core::CONFIG_WORDS.THETA_AXIS = 1;
        core::LOLIM(1) = -90.0F;
        core::HILIM(1) = 150.0F;
        core::LOLIM(2) = -100.0F;
        core::HILIM(2) = 200.0F;
        for (int m = 3; m <= 4; ++m) {
            core::LOLIM(m) = -180.0F;
            core::HILIM(m) = 180.0F;
        }
        core::MOTOR_PARAMS.CLEAR = 40.0F;
    }
};

struct LimitCase {
    const char* name;
    Setting in;
    int result;
    Setting out;
};

void check(const LimitCase& c) {
    SCOPED_TRACE(c.name);
    Setting a = c.in;
    EXPECT_EQ(core::SOFTLIMITS(a), c.result);
    EXPECT_EQ(a, c.out);
}

// Without a theta axis motor 2 is the omega circle itself: its limits apply to omega alone.
TEST_F(Softlimits, Motor2IsOmegaWithoutThetaAxis) {
    core::CONFIG_WORDS.THETA_AXIS = 0;
    const LimitCase cases[] = {
        {"omega inside, theta axis would be below", {{-80, -61, 0, 0}}, 0, {{-80, -61, 0, 0}}},
        {"omega below", {{20, -101, 0, 0}}, 1, {{20, -101, 0, 0}}},
    };
    for (const LimitCase& c : cases) check(c);
}

TEST_F(Softlimits, CircleLimitsAndClearance) {
    const LimitCase cases[] = {
        {"inside", {{20, 0, 10, 10}}, 0, {{20, 0, 10, 10}}},
        {"2theta at its upper limit passes", {{150, 55, 0, 0}}, 0, {{150, 55, 0, 0}}},
        {"2theta above", {{150.01F, 55, 0, 0}}, 1, {{150.01F, 55, 0, 0}}},
        {"2theta below", {{-90.5F, 0, 0, 0}}, 1, {{-90.5F, 0, 0, 0}}},
        {"theta axis below", {{-80, -61, 0, 0}}, 1, {{-80, -61, 0, 0}}},
        {"clearance 90 at zero", {{0, 0, 0, 0}}, 0, {{0, 0, 0, 0}}},
        {"clearance 135", {{20, 55, 0, 0}}, 0, {{20, 55, 0, 0}}},
        {"clearance 140 equals 180 - 40", {{20, 60, 0, 0}}, 0, {{20, 60, 0, 0}}},
        {"clearance 141", {{20, 61, 0, 0}}, 1, {{20, 61, 0, 0}}},
        {"clearance 39", {{20, -41, 0, 0}}, 1, {{20, -41, 0, 0}}},
        // Negative 2theta turns the sign of omega in the clearance.
        {"negative 2theta, omega -60", {{-20, -60, 0, 0}}, 0, {{-20, -60, 0, 0}}},
        {"negative 2theta, omega 61", {{-20, 61, 0, 0}}, 1, {{-20, 61, 0, 0}}},
        {"unrestricted chi far out", {{20, 0, 500, -700}}, 0, {{20, 0, 500, -700}}},
    };
    for (const LimitCase& c : cases) check(c);
}

TEST_F(Softlimits, RestrictedChiAndPhiAreFoldedByWholeTurns) {
    core::DEVICE_BLOCK.CHILIM = 1;
    core::LOLIM(3) = -190.0F;
    core::HILIM(3) = 190.0F;
    check({"chi 200 in -190..190", {{20, 0, 200, 0}}, 0, {{20, 0, -160, 0}}});
    check({"chi -560 in -190..190", {{20, 0, -560, 0}}, 0, {{20, 0, 160, 0}}});
    check({"chi at its limit is not folded", {{20, 0, 190, 0}}, 0, {{20, 0, 190, 0}}});
    core::LOLIM(3) = -90.0F;
    core::HILIM(3) = 90.0F;
    check({"chi 200 in -90..90", {{20, 0, 200, 0}}, 1, {{20, 0, 200, 0}}});
    core::DEVICE_BLOCK.PHILIM = 1;
    core::LOLIM(4) = 0.0F;
    core::HILIM(4) = 360.0F;
    check({"phi -90 in 0..360", {{20, 0, 0, -90}}, 0, {{20, 0, 0, 270}}});
    check({"phi 1000 in 0..360", {{20, 0, 0, 1000}}, 0, {{20, 0, 0, 280}}});
    core::LOLIM(4) = -270.0F;
    core::HILIM(4) = 90.0F;
    check({"phi 120 in -270..90", {{20, 0, 0, 120}}, 0, {{20, 0, 0, -240}}});
    core::LOLIM(4) = -180.0F;
    check({"phi 120 in -180..90", {{20, 0, 0, 120}}, 1, {{20, 0, 0, 120}}});
}

TEST_F(Softlimits, FoldingKeepsTheLoopsMeaningAtTheLimits) {
    core::DEVICE_BLOCK.CHILIM = 1;
    core::LOLIM(3) = -30.0F;
    core::HILIM(3) = 330.0F;
    Setting a{{0, 0, -30, 0}};
    // A value on the lower limit gets a turn and must then be below the upper limit.
    EXPECT_EQ(core::PUT_INTO_RANGE(a, 3), 1);
    EXPECT_EQ(a(3), -30.0F);
    a(3) = 330.0F;  // on the upper limit: a turn down reaches the lower one, not above it
    EXPECT_EQ(core::PUT_INTO_RANGE(a, 3), 1);
    EXPECT_EQ(a(3), 330.0F);
    a(3) = -390.0F;  // one turn reaches the lower limit exactly and stops there
    EXPECT_EQ(core::PUT_INTO_RANGE(a, 3), 0);
    EXPECT_EQ(a(3), -30.0F);
    a(3) = -389.0F;
    EXPECT_EQ(core::PUT_INTO_RANGE(a, 3), 0);
    EXPECT_EQ(a(3), -29.0F);
    a(3) = 690.0F;
    EXPECT_EQ(core::PUT_INTO_RANGE(a, 3), 0);
    EXPECT_EQ(a(3), 330.0F);
    a(3) = 100.0F;  // inside: unchanged
    EXPECT_EQ(core::PUT_INTO_RANGE(a, 3), 0);
    EXPECT_EQ(a(3), 100.0F);
}

TEST_F(Softlimits, ValuesThatAreNoAngleAreRefusedAtOnce) {
    core::DEVICE_BLOCK.CHILIM = 1;
    core::DEVICE_BLOCK.PHILIM = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Setting& s : {Setting{{nan, 0, 0, 0}}, Setting{{20, nan, 0, 0}},
                             Setting{{20, 0, inf, 0}}, Setting{{20, 0, 0, -inf}}}) {
        Setting a = s;
        EXPECT_EQ(core::SOFTLIMITS(a), 1);
    }
    // A huge restricted angle is folded in one step, not turn by turn.
    Setting a{{20, 0, 3.6E12F, 0}};
    EXPECT_EQ(core::SOFTLIMITS(a), 0);
    EXPECT_GE(a(3), -180.0F);
    EXPECT_LE(a(3), 180.0F);
    Setting b{{20, 0, inf, 0}};
    EXPECT_EQ(core::PUT_INTO_RANGE(b, 3), 1);
    EXPECT_EQ(core::PUT_INTO_RANGE(b, 2), 1);  // only chi and phi fold
}

TEST_F(Softlimits, HugeRestrictedAnglesFoldExactlyIntoTheirLimits) {
    core::DEVICE_BLOCK.CHILIM = 1;
    // 2^100 = 16 modulo 360 (2^97 = 2 modulo 45), so +-2^100 fold to +-16 exactly.
    const float two_100 = std::ldexp(1.0F, 100);
    check({"2^100", {{20, 0, two_100, 0}}, 0, {{20, 0, 16, 0}}});
    check({"-2^100", {{20, 0, -two_100, 0}}, 0, {{20, 0, -16, 0}}});
    // Whatever the size, a fold that passes lies inside the limits: a rounded count of turns
    // must never let a value far outside through.
    for (float x : {-1.52114E29F, -1.26722E36F, 3.0E38F, -3.4E38F, 7.77E33F, 1.0E15F, -1.0E17F}) {
        for (const float lo : {-180.0F, -190.0F, -90.0F, 0.0F}) {
            SCOPED_TRACE(testing::Message() << "chi " << x << " lower limit " << lo);
            core::LOLIM(3) = lo;
            core::HILIM(3) = -lo + (lo == 0.0F ? 360.0F : 0.0F);
            Setting a{{20, 0, x, 0}};
            if (core::SOFTLIMITS(a) == 0) {
                EXPECT_GE(a(3), core::LOLIM(3));
                EXPECT_LE(a(3), core::HILIM(3));
                // Whole turns only: the folded value differs from x by a multiple of 360.
                EXPECT_EQ(std::fmod(std::fmod(static_cast<double>(x), 360.0) - a(3), 360.0), 0.0);
            } else {
                EXPECT_EQ(a(3), x);
            }
        }
    }
}

TEST_F(Softlimits, FixedPhiConeRefusesWithTwoAndGoesOn) {
    core::DEVICE_BLOCK.GEOMODE = 1;
    core::DEVICE_BLOCK.PSIMAX = 40.0F;
    // At chi = phi = 0 both beams lie at h +- omega from the cell axis in the diffraction plane:
    // |cos(10 + omega)| and |cos(omega - 10)| must both reach cos 40.
    check({"omega 0", {{20, 0, 0, 0}}, 0, {{20, 0, 0, 0}}});
    check({"omega 29", {{20, 29, 0, 0}}, 0, {{20, 29, 0, 0}}});
    check({"omega 31", {{20, 31, 0, 0}}, 2, {{20, 31, 0, 0}}});
    // Off the diffraction plane the sense of omega decides which beam comes near the cone's
    // edge: at 2theta 40, omega 20, chi 30, phi 50 the smaller beam cosine is 0.066 with the
    // sense +1 and 0.643 with -1.
    core::DEVICE_BLOCK.PSIMAX = 60.0F;
    check({"off the plane, sense +1", {{40, 20, 30, 50}}, 2, {{40, 20, 30, 50}}});
    core::SENSE = {1, -1, 1, 1};
    check({"off the plane, sense -1", {{40, 20, 30, 50}}, 0, {{40, 20, 30, 50}}});
    core::DEVICE_BLOCK.PSIMAX = 40.0F;
    // The refusal with 2 does not stop the folding of a restricted circle before it.
    core::DEVICE_BLOCK.CHILIM = 1;
    check({"folded and outside the cone", {{20, 31, 360, 0}}, 2, {{20, 31, 0, 0}}});
    // A setting outside a limit is 1 whatever the cone.
    check({"2theta above and outside the cone", {{151, 31, 0, 0}}, 1, {{151, 31, 0, 0}}});
}

TEST_F(Softlimits, DeviceSixTestsBothBeamsAgainstTheGasket) {
    core::DEVICE_BLOCK.DEVICE = 6;
    core::DEVICE_BLOCK.ZAXLIM = 60.0F;  // |z| of a beam at most cos 60 = 0.5
    core::DEVICE_BLOCK.XAXLIM = 30.0F;  // |y| of a beam at most cos 30
    check({"beams along the gasket", {{20, 0, 0, 90}}, 0, {{20, 0, 0, 90}}});
    // chi 90: the z components are sin(h +- omega); h = 29 keeps them below 0.5, h = 31 not.
    check({"z below", {{58, 0, 90, 90}}, 0, {{58, 0, 90, 90}}});
    check({"z above", {{62, 0, 90, 90}}, 2, {{62, 0, 90, 90}}});
    check({"only the diffracted beam's z above", {{60, -2, 90, 90}}, 2, {{60, -2, 90, 90}}});
    // phi 0, chi 0: the incident beam's y is -cos(h + omega), the diffracted beam's
    // cos(h - omega). With h = 10 and omega 30, only the diffracted beam (cos 20 = 0.940) is
    // beyond cos 30 = 0.866; the incident beam (cos 40 = 0.766) is not.
    check({"diffracted beam's y above", {{20, 30, 0, 0}}, 2, {{20, 30, 0, 0}}});
    check({"incident beam's y above", {{20, -30, 0, 0}}, 2, {{20, -30, 0, 0}}});
    check({"both inside", {{80, 0, 0, 0}}, 0, {{80, 0, 0, 0}}});
}

}  // namespace
