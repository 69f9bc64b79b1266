// The clock routines of the program's waits.
#pragma once

namespace core {

// Waits n milliseconds in whole hundredths of a second on the monotonic clock (below 10 ms, not
// at all), sleeping a few milliseconds at a time between readings, so that a wait costs next to
// no processor time and a step of the local time neither ends nor stretches it. No user input
// is read, but the window is kept drawn meanwhile; afterwards the status panel is due to be
// shown (a terminal keeps its status line up to date in place).
void DELAY(int n);
// Local time of day in hundredths of a second since midnight.
[[nodiscard]] int GET_TIME();

}  // namespace core
