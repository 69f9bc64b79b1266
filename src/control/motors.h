// Where the motors are: positions read from the controller at start-up and on request, the wait
// for idle motors, and the stop of all motion.
#pragma once

#include "core/vectors.h"

namespace control {

// Start-up in the real mode after OPEN_DIF: reads all positions and compares each motor with its
// park position. Failure: ABORT set.
void INIT_MOTORS();

// The command CPOS: reads all positions into MOTOR_POS and refreshes the status panel.
void READ_INTERFACE();

// Redefines the present position of motor m (1 to 6) as x (program coordinates), then reads the
// positions again.
void LDMTR(int m, float x);

// WAIT, then the known position of motor m; for m = 2 the omega value. Slit motors that are not
// fitted give their stored value at once.
float RDMTR(int m);

// WAIT, then 2theta, omega, chi, phi from the known positions; unchanged when the wait failed.
void RDALLMTR(core::Setting& a);

// Returns when every motor reports idle, or with ABORT set. The wait is bounded: when the
// motors are still busy LINK_TIMING.IDLE_MARGIN_S seconds after the expected end of what was
// started last (expect_motion), all motion is stopped ("Q;"), the shutter closed, the failure
// reported through ERRORLOG and the positions read back from the controller.
void WAIT();

// Called right after "START:;": the motion or program just started should take about `seconds`.
// The next WAIT is bounded by that plus the idle margin; the expectation ends with that WAIT.
void expect_motion(double seconds);

// The command HALT: stops all motion and closes the shutter.
void STPALL();

}  // namespace control
