// Moves of the circles and slits: absolute drives with speed classes, relative steps, the
// relabelling of an unrestricted chi or phi by whole turns, and rounding to motor steps.
#pragma once

namespace control {

// Speeds of the move lines, steps per second, as the controller is told them.
inline constexpr float CREEP_SPEED = 200.0F;  // "S200;"
inline constexpr float STEP_SPEED = 400.0F;   // "S400;": relative steps

// Drives 2theta, omega, chi and phi to TANG (no limit test inside: callers test first).
// Failure: ABORT set.
void DRIVEP();

// Drives motor m (1 to 6) to angle (omega for m = 2, slit units for 5 and 6). icheck: 0 no test,
// 1 refuse SOFTLIMITS result 1 and drive on result 2, 2 refuse results 1 and 2. Returns 0, the
// SOFTLIMITS result (1 not driven; 2 driven when icheck is 1, not driven when 2), or the
// SLIT_DRIVE result for the slits. Failure of the link: ABORT set.
[[nodiscard]] int DRIVE(int m, float angle, int icheck);

// Drives slit motor m (5 or 6) to w: 0 done (or no slit motors fitted), 1 refused.
[[nodiscard]] int SLIT_DRIVE(int m, float w);

// The position of slit i (1 or 2).
float GETSLIT(int i);

// WAIT, then "CLR;" (nothing sent when the wait failed).
void START_LOAD();
// "START:;": runs the loaded moves, and bounds the next WAIT by their expected duration.
void START_DRIVE();
// Records pos as motor m's position and sends its absolute move line; d selects the speed class.
void LOAD_DRIVE(int m, float pos, float d);
// Adds step to motor m's position (1 to 4) and sends its relative move line.
void LOAD_DRIVE_REL(int m, float step);
// Relabels the present position of an unrestricted chi (3) or phi (4) so that the drive to a is
// at most half a turn.
void WRAP(int m, float a);
// x rounded to whole steps of motor m.
float R_ANGLE(float x, int m);

// Seconds motor m needs for `distance` (degrees, slit units) at `speed` steps per second.
float travel_seconds(int m, float distance, float speed);
// Declares that the batch being loaded (moves, or a scan or count program) is expected to take
// `seconds`; START_DRIVE hands the longest of them to the next WAIT as its bound.
void expect_batch_seconds(float seconds);

}  // namespace control
