// The program's entry routine and the clock routines of its waits.
#pragma once

namespace shell {

// Start-up, the event loop and the shut-down; returns the process exit status: 0 after EXIT
// or a confirmed close (during the MAT file choice of start-up too), 1 when start-up failed.
[[nodiscard]] int DRAVIX();

// The event loop: every typed line is dispatched until EXIT or a confirmed close request.
void run_event_loop();

// Busy wait of n milliseconds on the clock, in steps of 10 ms. No user input is read, but the
// window is kept drawn meanwhile; afterwards the status panel is due to be shown (a terminal
// prints its summary at the next flush of the drawing).
void DELAY(int n);
// Local time of day in hundredths of a second since midnight.
[[nodiscard]] int GET_TIME();

}  // namespace shell
