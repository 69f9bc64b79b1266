#include "runtime/clock.h"

#include <array>
#include <chrono>
#include <ctime>

#include "runtime/format.h"

namespace runtime {

static std::function<LocalTime()>& installed_clock() {
    static std::function<LocalTime()> clock;
    return clock;
}

static LocalTime system_now() {
    const auto tp = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&secs, &tm);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch());
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>(ms.count() % 1000),
            tm.tm_wday};
}

LocalTime now() {
    const auto& clock = installed_clock();
    return clock ? clock() : system_now();
}

void set_clock(std::function<LocalTime()> clock) {
    installed_clock() = std::move(clock);
}

static constexpr std::array<const char*, 12> MONTHS = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
static constexpr std::array<const char*, 12> MONTHS_TITLE = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static constexpr std::array<const char*, 7> DAYS = {"Sun", "Mon", "Tue", "Wed",
                                                    "Thu", "Fri", "Sat"};

std::string date_text(const LocalTime& t) {
    return I(t.day, 2, 2) + "-" + MONTHS[t.month - 1] + "-" + I(t.year % 100, 2, 2);
}

std::string time_text(const LocalTime& t) {
    return I(t.hour, 2, 2) + ":" + I(t.minute, 2, 2) + ":" + I(t.second, 2, 2);
}

std::string datetime24(const LocalTime& t) {
    return std::string(DAYS[t.weekday % 7]) + " " + MONTHS_TITLE[t.month - 1] + " " + I(t.day, 2) +
           " " + time_text(t) + " " + I(t.year, 4);
}

}  // namespace runtime
