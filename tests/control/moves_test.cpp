// Rounding of targets to whole motor steps.
#include "control/moves.h"

#include <gtest/gtest.h>

#include "core/motor_params.h"
#include "support/shell_fixture.h"

namespace {

class MovesTest : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        core::MOTOR_PARAMS.SPD = {400.0F, 200.0F, 100.0F, 0.0F, 50.0F, 50.0F};
    }
};

TEST_F(MovesTest, RAngleRoundsToWholeStepsHalvesAwayFromZero) {
    struct Case {
        float x;
        int m;
        float expected;
    };
    const Case cases[] = {
        {12.3456F, 1, 12.345F},
        {0.00125F, 1, 0.0025F},
        {-0.00125F, 1, -0.0025F},
        {0.0012F, 1, 0.0F},
        {10.0126F, 2, 10.015F},
        {-10.0124F, 2, -10.01F},
        {0.005F, 3, 0.01F},
        {-0.005F, 3, -0.01F},
        {2.00125F, 5, 2.0025F},  // slit motors always 400 steps per unit
        {2.0012F, 6, 2.0F},
        {7.1234F, 4, 7.1234F},  // a motor without steps per degree keeps the value
        {1.0E30F, 1, 1.0E30F},  // far beyond any step count of an int: no overflow
        {-1.0E30F, 2, -1.0E30F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " motor " << c.m);
        EXPECT_FLOAT_EQ(control::R_ANGLE(c.x, c.m), c.expected);
    }
}

TEST_F(MovesTest, TravelSecondsFollowStepsAndSpeed) {
    EXPECT_FLOAT_EQ(control::travel_seconds(1, 10.0F, 500.0F), 8.0F);
    EXPECT_FLOAT_EQ(control::travel_seconds(1, -10.0F, 500.0F), 8.0F);
    EXPECT_FLOAT_EQ(control::travel_seconds(5, 1.0F, 200.0F), 2.0F);  // 400 steps per unit
    EXPECT_FLOAT_EQ(control::travel_seconds(1, 10.0F, 0.0F), 0.0F);
}

}  // namespace
