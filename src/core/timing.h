// The clock routines of the program's waits.
#pragma once

namespace core {

// Busy wait of n milliseconds on the clock, in steps of 10 ms; no events are processed.
void DELAY(int n);
// Local time of day in hundredths of a second since midnight.
[[nodiscard]] int GET_TIME();

}  // namespace core
