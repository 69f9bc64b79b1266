// The program's entry routine: start-up, the event loop and the shut-down.
#pragma once

namespace shell {

// Start-up, the event loop and the shut-down; returns the process exit status: 0 after EXIT
// or a confirmed close (during the MAT file choice of start-up too), 1 when start-up failed.
[[nodiscard]] int DRAVIX();

// The event loop: every typed line is dispatched until EXIT or a confirmed close request.
void run_event_loop();

// Gives the layers below the shell what they call up for: the MAT file's writer and the indices
// of a setting for the status panel and the scan plot.
void install_hooks();

// Real mode: reads the circle angles (waiting until the motors are idle) and shows them with
// the slit positions in the status panel; stops after a failed read, which the controller layer
// has reported.
void DISPLAY_INIT();

}  // namespace shell
