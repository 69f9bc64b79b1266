// The integration of a reflection scan, the repeat tests and the flags.
#include "measure/scan_integration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using measure::PrecisionSettings;
using measure::ScanIntegral;

// n steps: background b on the NB steps of each end, peak p on the others.
std::vector<long long> scan(int n, long long left, long long right, long long p) {
    std::vector<long long> c(static_cast<std::size_t>(n), p);
    const int nb = n / 10;
    for (int i = 0; i < nb; ++i) {
        c[static_cast<std::size_t>(i)] = left;
        c[static_cast<std::size_t>(n - 1 - i)] = right;
    }
    return c;
}

TEST(ScanIntegration, FiftyOneStepsHaveFiveBackgroundStepsAndRatioFour) {
    const auto c = scan(51, 10, 12, 100);
    const ScanIntegral s = measure::integrate_scan(c, 51, 0.5F, 1);
    EXPECT_EQ(s.b1, 50);
    EXPECT_EQ(s.b2, 60);
    EXPECT_EQ(s.peak, 4100);
    // I = P - 4 B over N T scans = 25.5 counts per second per step
    EXPECT_FLOAT_EQ(s.intensity, static_cast<float>((4100.0 - 4 * 110.0) / 25.5));
    EXPECT_FLOAT_EQ(s.sigma, static_cast<float>(std::sqrt(4100.0 + 16 * 110.0) / 25.5));
}

TEST(ScanIntegration, TwentyFiveStepsTruncateTheRatioToFive) {
    const auto c = scan(25, 7, 7, 30);  // NB 2, r = (21 / 2) / 2 = 5
    const ScanIntegral s = measure::integrate_scan(c, 25, 1.0F, 2);
    EXPECT_FLOAT_EQ(s.intensity, static_cast<float>((630.0 - 5 * 28.0) / 50.0));
}

TEST(ScanIntegration, NoCountsGiveZeroAndNeverNaN) {
    const std::vector<long long> c(30, 0);
    const ScanIntegral s = measure::integrate_scan(c, 30, 1.0F, 1);
    EXPECT_EQ(s.intensity, 0.0F);
    EXPECT_EQ(s.sigma, 0.0F);
    EXPECT_EQ(s.ratio(), 0.0F);
    const ScanIntegral no_time = measure::integrate_scan(scan(30, 5, 5, 9), 30, 0.0F, 1);
    EXPECT_FALSE(std::isnan(no_time.intensity));
    EXPECT_EQ(no_time.sigma, 0.0F);
    // Too few steps for a background: nothing integrated.
    EXPECT_EQ(measure::integrate_scan(scan(9, 1, 1, 5), 9, 1.0F, 1).sigma, 0.0F);
}

// Precision mode 1, required 20, minimum 2, at most 4 scans.
TEST(ScanIntegration, RepeatTestsAndFlagsOfTheWorkedCases) {
    const PrecisionSettings p{1, 4, 20.0F, 2.0F};
    struct Case {
        const char* what;
        int scans;
        float ratio;
        bool repeat;
        char console;
        char file;
    };
    const Case cases[] = {
        {"first scan weak", 1, 1.5F, false, 'W', 'W'},
        {"first scan strong", 1, 25.0F, false, ' ', 'S'},
        {"first scan middling", 1, 10.0F, true, ' ', '?'},
        {"stays at 10 to the fourth", 4, 10.0F, false, ' ', 'M'},
        {"reaches 20 on the third", 3, 20.0F, false, ' ', 'R'},
        {"weak after repeats", 2, 2.5F, true, 'L', '?'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanIntegral s;
        s.sigma = 10.0F;
        s.intensity = c.ratio * 10.0F;
        EXPECT_EQ(measure::repeat_scan(p, c.scans, s), c.repeat);
        const std::string flags = measure::console_flags(p, c.scans, s, 0);
        EXPECT_EQ(flags[0], c.console);
        if (!c.repeat) {
            EXPECT_EQ(measure::scan_flag(p, c.scans, flags), c.file);
        }
    }
    const PrecisionSettings off{0, 4, 20.0F, 2.0F};
    ScanIntegral weak;
    weak.sigma = 1.0F;
    EXPECT_FALSE(measure::repeat_scan(off, 1, weak));
    EXPECT_EQ(measure::scan_flag(off, 1, measure::console_flags(off, 1, weak, 0)), 'N');
    // Nothing counted: no repeat even with a minimum of 0.
    EXPECT_FALSE(measure::repeat_scan(PrecisionSettings{1, 4, 20.0F, 0.0F}, 1, ScanIntegral{}));
}

TEST(ScanIntegration, BackgroundFlagOnlyBeyondFiveSigma) {
    const PrecisionSettings p{0, 1, 0.0F, 0.0F};
    struct Case {
        long long b1, b2;
        char flag;
    };
    // 45 and 5: 40 against 5 sqrt(50) = 35.4, flagged; 75 and 25: 50 against exactly 50, not
    // flagged; 76 and 24: 52 against 50, flagged; equal sums never.
    const Case cases[] = {{45, 5, 'B'}, {30, 20, ' '}, {40, 40, ' '}, {75, 25, ' '}, {76, 24, 'B'}};
    for (const Case& c : cases) {
        ScanIntegral s;
        s.b1 = c.b1;
        s.b2 = c.b2;
        EXPECT_EQ(measure::console_flags(p, 1, s, 0)[2], c.flag) << c.b1 << " " << c.b2;
    }
    EXPECT_EQ(measure::console_flags(p, 1, ScanIntegral{}, 3)[1], 'S');
}

}  // namespace
