// The stop of everything by raw commands: all motion stopped and the shutter closed, sent at
// once, without waiting for the motors or asking the shutter. What a failure, the command HALT
// and every end of the program fall back on, so it needs nothing of the instrument but the link.
#pragma once

#include <string_view>

namespace control {

// Stops all motion ("Q;", then ACK) and closes the shutter by the raw command.
void stop_all_motion();
// Closes the shutter by the raw command, without verification, recording and showing it closed
// but not verified (the next OFBEAM sends and verifies again). Used where motion was stopped or a
// wait failed: the shutter is never left open after a failure. Sent once: nothing is sent again
// until the shutter is next commanded.
void command_shutter_closed();
// The last word to the shutter before the port is released: the raw close, unless the shutter is
// known closed (commanded closed and verified) or was closed so already. Every end of the program
// leaves it closed.
void close_shutter_at_end();
// The same stop as the bytes the port sends by itself when the program is ended by a signal.
std::string_view stop_on_signal();

}  // namespace control
