// The session with the controller in the real mode: the port opened and the shutter closed at
// start-up, the shutter closed and the port released at shut-down.
#pragma once

namespace control {

// Start-up in the real mode: opens and configures port IPORT from PORT_SETTINGS and names its
// device, ends whatever partial line the controller may hold, then closes the shutter (the
// first exchange). Failure: ERRORLOG (ABORT set); when no reply came at all, a console line
// says that no controller answered on the device.
void OPEN_DIF();

// Shut-down in the real mode: the last word to the shutter on a port that was opened, then the
// port released.
void FINISH();

}  // namespace control
