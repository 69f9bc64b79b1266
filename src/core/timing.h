// The clock routines of the program's waits.
#pragma once

namespace core {

// Busy wait of n milliseconds on the clock, in steps of 10 ms. No user input is read, but the
// window is kept drawn meanwhile; afterwards the status panel is due to be shown (a terminal
// prints its summary at the next flush of the drawing).
void DELAY(int n);
// Local time of day in hundredths of a second since midnight.
[[nodiscard]] int GET_TIME();

}  // namespace core
