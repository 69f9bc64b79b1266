// The shutter with its verification, the filter changer and the half slits.
#pragma once

namespace control {

// Closes the shutter (CLSH). Failure: ABORT set.
void OFBEAM();
// Opens the shutter (OPSH); refused near the direct beam with a warning only. Failure: ABORT set.
void ONBEAM();
// The last commanded state: 0 closed, 1 open.
void SET_SHUTTER_STATUS(int s);
// The shutter state, 0 closed or 1 open: asked of the controller when it can report it, else the
// last commanded state. -1 after six failed queries (ABORT set).
int GET_SHUTTER_STATUS();
// Closes the shutter by the raw command, without verification, recording and showing it closed
// but not verified (the next OFBEAM sends and verifies again). Used where motion was stopped or a
// wait failed: the shutter is never left open after a failure. Sent once: nothing is sent again
// until the shutter is next commanded.
void command_shutter_closed();
// The last word to the shutter before the port is released: the raw close, unless the shutter is
// known closed (commanded closed and verified) or was closed so already. Every end of the program
// leaves it closed.
void close_shutter_at_end();
// Selects filter n (1 to 8; the caller checks the range).
void SET_FILTER(int n);
// Selects the half slit named by c (T, B, L, R or O, any case).
void SET_SLIT(char c);

}  // namespace control
