// The local clock: dates "dd-MMM-yy" with English month capitals, times "hh:mm:ss" and the
// 24-character date-time text; and the monotonic clock that times the waits. Tests install a
// fixed local clock, and a monotonic clock that moves only when it is slept on.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace runtime {

struct LocalTime {
    int year = 2000;  // four digits
    int month = 1;    // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

LocalTime now();
// Replaces the system clock (an empty function restores it).
void set_clock(std::function<LocalTime()> clock);

// The monotonic clock: it runs on evenly when the local time is stepped (daylight saving, time
// synchronisation), so a wait timed on it is neither cut short nor stretched.
struct MonotonicClock {
    std::function<std::chrono::milliseconds()> elapsed;  // since an arbitrary origin
    std::function<void(std::chrono::milliseconds)> sleep;
};

// Milliseconds on the monotonic clock since an arbitrary origin.
std::chrono::milliseconds monotonic_now();
// Gives up the processor for about `d` (at least `d` on the system's clock).
void sleep_for(std::chrono::milliseconds d);
// Replaces the monotonic clock and its sleep (empty functions restore the system's).
void set_monotonic_clock(MonotonicClock clock);

// "17-DEC-26"
std::string date_text(const LocalTime& t);
// "21:30:44"
std::string time_text(const LocalTime& t);
// The 24-character date-time text: "Thu Dec 17 21:30:44 2026", "Mon Mar  2 08:05:09 2026";
// the day of the week is that of the date.
std::string datetime24(const LocalTime& t);

}  // namespace runtime
