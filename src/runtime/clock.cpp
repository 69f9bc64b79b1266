/*
 * Supplies local and monotonic time from replaceable sources and turns a local time into
 * fixed-width text. Each source sits in a static holder that is consulted at every call, so an
 * installed clock takes effect at the next call and an empty function falls back to the system's
 * clock. The text functions work only on the LocalTime they are given and never read a clock.
 */
#include "runtime/clock.h"

#include <array>
#include <cctype>
#include <chrono>
#include <ctime>
#include <string_view>
#include <thread>

#include "runtime/format.h"

namespace runtime {

// The static is built at first use, so a clock can be installed even while other files' statics
// are being initialised.
static std::function<LocalTime()>& installed_clock() {
    static std::function<LocalTime()> clock;
    return clock;
}

static LocalTime system_now() {
    const auto tp = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // Taken from the same instant as the seconds, so the fraction belongs to the second shown.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch());
    // std::tm counts years from 1900 and months from 0: 126 and 11 become 2026 and 12.
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>(ms.count() % 1000)};
}

LocalTime now() {
    const auto& clock = installed_clock();
    return clock ? clock() : system_now();
}

void set_clock(std::function<LocalTime()> clock) {
    installed_clock() = std::move(clock);
}

static MonotonicClock& installed_monotonic_clock() {
    static MonotonicClock clock;
    return clock;
}

std::chrono::milliseconds monotonic_now() {
    const auto& clock = installed_monotonic_clock();
    // Tested apart from `sleep`: with only `elapsed` replaced, sleep_for really waits while this
    // time does not follow.
    if (clock.elapsed) return clock.elapsed();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void sleep_for(std::chrono::milliseconds d) {
    const auto& clock = installed_monotonic_clock();
    if (clock.sleep) {
        clock.sleep(d);
        return;
    }
    std::this_thread::sleep_for(d);
}

void set_monotonic_clock(MonotonicClock clock) {
    installed_monotonic_clock() = std::move(clock);
}

// "Jan" to "Dec"; "???" for a month outside 1 to 12.
static std::string month_name(int month) {
    static constexpr std::array<std::string_view, 12> NAMES = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12) return "???";
    return std::string(NAMES[static_cast<std::size_t>(month - 1)]);
}

// "Sun" to "Sat" for the day of the week of the date.
static std::string_view weekday_name(const LocalTime& t) {
    static constexpr std::array<std::string_view, 7> NAMES = {"Sun", "Mon", "Tue", "Wed",
                                                              "Thu", "Fri", "Sat"};
    using namespace std::chrono;
    const year_month_day date{year{t.year}, month{static_cast<unsigned>(t.month)},
                              day{static_cast<unsigned>(t.day)}};
    // The encoding runs from 0 for Sunday to 6 for Saturday, the order of NAMES.
    return NAMES[weekday{sys_days{date}}.c_encoding()];
}

std::string date_text(const LocalTime& t) {
    std::string month = month_name(t.month);
    for (char& c : month) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return I(t.day, 2, 2) + "-" + month + "-" + I(t.year % 100, 2, 2);
}

std::string time_text(const LocalTime& t) {
    return I(t.hour, 2, 2) + ":" + I(t.minute, 2, 2) + ":" + I(t.second, 2, 2);
}

std::string datetime24(const LocalTime& t) {
    // The widths add up to 24: 3 + 1 + 3 + 1 + 2 + 1 + 8 + 1 + 4.
    return std::string(weekday_name(t)) + " " + month_name(t.month) + " " + I(t.day, 2) + " " +
           time_text(t) + " " + I(t.year, 4);
}

}  // namespace runtime
