/*
 * Checks how a local time is turned into date and time text, by putting a known time behind
 * runtime::now(). Each test installs a LocalTime, reads it back through now() and compares the
 * formatted text with a literal. The installed clock outlasts the call that sets it, so the
 * fixture clears it after each test.
 */
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using runtime::LocalTime;

// Installs a fixed clock for one test and restores the system clock after it.
class FixedClock : public ::testing::Test {
  protected:
    void install(LocalTime t) {
        // The lambda copies t because it is called after install has returned; a reference would
        // dangle.
        runtime::set_clock([t] { return t; });
    }
    // Runs even after a failed assertion, so a fixed time cannot reach the next test.
    void TearDown() override { runtime::set_clock({}); }
};

TEST_F(FixedClock, DatesHaveEnglishMonthCapitals) {
    const char* expected[] = {"17-JAN-26", "17-FEB-26", "17-MAR-26", "17-APR-26",
                              "17-MAY-26", "17-JUN-26", "17-JUL-26", "17-AUG-26",
                              "17-SEP-26", "17-OCT-26", "17-NOV-26", "17-DEC-26"};
    for (int m = 1; m <= 12; ++m) {
        install({2026, m, 17, 21, 30, 44, 0});
        // Months count from 1 and the array from 0: m = 2 expects expected[1], "17-FEB-26".
        EXPECT_EQ(runtime::date_text(runtime::now()), expected[m - 1]);
    }
    install({2009, 3, 5, 0, 0, 0, 0});
    EXPECT_EQ(runtime::date_text(runtime::now()), "05-MAR-09");  // zero-filled day and year
    install({2000, 1, 1, 0, 0, 0, 0});
    EXPECT_EQ(runtime::date_text(runtime::now()), "01-JAN-00");
}

TEST_F(FixedClock, TimesAreZeroFilled) {
    // 999 ms must not round the second up to 45.
    install({2026, 12, 17, 21, 30, 44, 999});
    EXPECT_EQ(runtime::time_text(runtime::now()), "21:30:44");
    install({2026, 12, 17, 0, 0, 0, 0});
    EXPECT_EQ(runtime::time_text(runtime::now()), "00:00:00");
    install({2026, 12, 17, 9, 5, 7, 0});
    EXPECT_EQ(runtime::time_text(runtime::now()), "09:05:07");
    EXPECT_EQ(runtime::now().millisecond, 0);
}

TEST_F(FixedClock, DateTimeTextHas24CharactersAndTheDateItsWeekday) {
    const struct {
        LocalTime t;
        const char* text;
    } cases[] = {
        {{2026, 12, 17, 21, 30, 44, 0}, "Thu Dec 17 21:30:44 2026"},
        {{2026, 3, 2, 8, 5, 9, 0}, "Mon Mar  2 08:05:09 2026"},  // day right-justified
        {{2024, 2, 29, 23, 59, 59, 0}, "Thu Feb 29 23:59:59 2024"},
        {{2006, 3, 28, 12, 0, 0, 0}, "Tue Mar 28 12:00:00 2006"},
        {{2000, 1, 1, 0, 0, 0, 0}, "Sat Jan  1 00:00:00 2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        install(c.t);
        const std::string text = runtime::datetime24(runtime::now());
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.size(), 24U);
    }
}

TEST_F(FixedClock, EmptyClockRestoresTheSystemClock) {
    install({1999, 1, 1, 0, 0, 0, 0});
    EXPECT_EQ(runtime::now().year, 1999);
    runtime::set_clock({});
    const LocalTime t = runtime::now();
    // The real time varies, so only bounds are tested; 2024 rules out the installed 1999.
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_LE(t.millisecond, 999);
    EXPECT_EQ(runtime::datetime24(t).size(), 24U);
}

}  // namespace
