#include "control/expected_motion.h"

#include <gtest/gtest.h>

namespace {

// The deadline of a wait lies the expected duration plus the margin after its start.
TEST(WaitDeadline, PassesOnlyAfterTheExpectedDurationAndTheMargin) {
    const struct {
        double expected_seconds;
        int margin_seconds;
        bool passed_at_once;
    } cases[] = {
        {0.0, 0, true},      // nothing expected, no margin: the first poll already gives up
        {0.0, 60, false},    // the margin alone
        {3600.0, 0, false},  // an hour's motion
        {-5.0, 0, true},     // a duration that is no duration gives no grace
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected_seconds);
        const control::WaitDeadline deadline(c.expected_seconds, c.margin_seconds);
        EXPECT_EQ(deadline.passed(), c.passed_at_once);
        EXPECT_GE(deadline.seconds_waited(), 0.0);
    }
}

// The expected motion is taken by one wait: expect_motion sets it, the reset clears it.
TEST(ExpectedMotion, ResetForgetsWhatWasExpected) {
    control::expected_motion.seconds = 12.0;
    control::expected_motion.batch_seconds = 3.0F;
    control::reset_expected_motion();
    EXPECT_EQ(control::expected_motion.seconds, 0.0);
    EXPECT_EQ(control::expected_motion.batch_seconds, 0.0F);
}

}  // namespace
