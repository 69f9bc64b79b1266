#include "control/moves.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "control/expected_motion.h"
#include "control/link.h"
#include "control/motor_positions.h"
#include "control/motors.h"
#include "control/profile_positions.h"
#include "control/shutter.h"
#include "control/stop.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/device_block.h"
#include "core/motor_params.h"
#include "core/output.h"
#include "core/softlimits.h"
#include "core/target_block.h"
#include "core/window.h"
#include "runtime/format.h"

namespace control {

using core::Setting;

static constexpr float SLOW_CLASS = 1.0F;              // degrees: below, the creeping speed S200
static constexpr float FAST_CLASS = 5.0F;              // degrees: from here, the fast pair
static constexpr float SMALLEST_CIRCLE_MOVE = 0.001F;  // degrees: less is not driven by DRIVEP
static constexpr float BEAM_CLOSE = 1.0F;              // degrees of 2theta around the direct beam
static constexpr float HALF_TURN = 180.0F;             // largest travel of an unrestricted circle
static constexpr float SLIT_STEPS = 400.0F;            // steps per unit of the slit motors
// Turns by which WRAP may relabel a circle for one drive: a target further away is no angle
// any command means, and relabelling towards it would keep the controller busy for nothing.
static constexpr int MAX_WRAP_TURNS = 10;

// Start speed of a ramped move ("S500L..."), steps per second.
static constexpr float START_SPEED = 500.0F;

using core::aborted;

static float& motor_pos(int m) {
    return MOTOR_POSITIONS.MOTOR_POS[m - 1];
}

static float spd(int m) {
    return core::MOTOR_PARAMS.SPD[m - 1];
}

float travel_seconds(int m, float distance, float speed) {
    const float steps = std::fabs(distance) * (m >= 5 ? SLIT_STEPS : spd(m));
    return speed > 0.0F ? steps / speed : 0.0F;
}

void expect_batch_seconds(float seconds) {
    float& batch = expected_motion.batch_seconds;
    if (seconds > batch) batch = seconds;
}

float R_ANGLE(float x, int m) {
    const float per_unit = m >= 5 ? SLIT_STEPS : spd(m);
    if (!(per_unit > 0.0F)) return x;
    // The product in reals as the controller's steps are counted, rounded halves away from zero
    // without passing through an integer that a huge value would overflow.
    return std::round(x * per_unit) / per_unit;
}

void START_LOAD() {
    WAIT();
    if (aborted()) return;
    SEND9000("CLR;");
}

void START_DRIVE() {
    SEND9000("START:;");
    expect_motion(expected_motion.batch_seconds);
    expected_motion.batch_seconds = 0.0F;
}

static void invalidate(int m) {
    MOTOR_POSITIONS.VALID[m - 1] = 0;
    if (m == 1) MOTOR_POSITIONS.VALID[1] = 0;
    if (m == 2) MOTOR_POSITIONS.VALID[0] = 0;
}

void LOAD_DRIVE(int m, float pos, float d) {
    const float p = R_ANGLE(pos, m);
    motor_pos(m) = p;
    invalidate(m);
    const float v = p + PROFILE_POSITIONS.MOTOR_OFFSET[m - 1];
    const std::string head = integer_field(m) + ":A" + position_field(v);
    if (d < SLOW_CLASS) {
        SEND9000(head + "S200;");
        expect_batch_seconds(travel_seconds(m, d, CREEP_SPEED));
        return;
    }
    const auto& par = core::MOTOR_PARAMS.MPAR[m - 1];
    const bool fast = d >= FAST_CLASS;
    const int speed = static_cast<int>(fast ? par[0] : par[2]);
    const int ramp = static_cast<int>(fast ? par[1] : par[3]);
    SEND9000(head + "S500L" + integer_field(speed) + "B" + runtime::I(ramp, 2) + ";");
    expect_batch_seconds(travel_seconds(m, d, std::min(START_SPEED, static_cast<float>(speed))));
}

void LOAD_DRIVE_REL(int m, float step) {
    if (m < 1 || m > 4) {
        core::WARNING("Attempt to drive motor" + runtime::I(m, 3) + "in relative motion");
        return;
    }
    motor_pos(m) += step;
    // A step needs no zero offset.
    SEND9000(integer_field(m) + ":" + position_field(step) + "S400;");
    expect_batch_seconds(travel_seconds(m, step, STEP_SPEED));
}

static bool unrestricted(int m) {
    const core::DeviceBlock& dev = core::DEVICE_BLOCK;
    return (m == 3 && dev.CHILIM != 1) || (m == 4 && dev.PHILIM != 1);
}

void WRAP(int m, float a) {
    if (!unrestricted(m)) return;
    for (int turns = 0;; ++turns) {
        float c = RDMTR(m);
        if (aborted()) return;
        const float d = a - c;
        if (std::fabs(d) <= HALF_TURN) return;
        if (turns == MAX_WRAP_TURNS || !(std::fabs(d) <= HALF_TURN + 360.0F * MAX_WRAP_TURNS)) {
            core::ERRORLOG("Target angle " + runtime::F(a, 12, 3) + " of motor" + runtime::I(m, 2) +
                           " is more than" + runtime::I(MAX_WRAP_TURNS, 3) +
                           " turns from its position " + runtime::F(c, 12, 3));
            return;
        }
        c += 360.0F * (d > 0.0001F ? 1.0F : -1.0F);
        LDMTR(m, c);
        if (aborted()) return;
    }
}

// The shutter is closed before 2theta ends near the direct beam or passes through it.
static void close_before_beam(float from, float to) {
    if (std::fabs(to) < BEAM_CLOSE) OFBEAM();
    if (aborted()) return;
    if (from * to < 0.0F) OFBEAM();
}

static void drive_circles() {
    Setting cur;
    RDALLMTR(cur);
    if (aborted()) return;
    const Setting& tang = core::TARGET_BLOCK.TANG;
    WRAP(3, tang(3));
    if (aborted()) return;
    WRAP(4, tang(4));
    if (aborted()) return;
    core::DISPLAY_ACTION(core::ACTION_MOVING, tang);
    Setting t = tang;
    if (core::CONFIG_WORDS.THETA_AXIS != 0) {
        t(2) = tang(2) + tang(1) / 2.0F;
        cur(2) = cur(2) + cur(1) / 2.0F;
    }
    Setting d;
    bool moves = false;
    for (int i = 1; i <= 4; ++i) {
        d(i) = std::fabs(cur(i) - t(i));
        moves = moves || d(i) > SMALLEST_CIRCLE_MOVE;
    }
    if (!moves) return;
    close_before_beam(cur(1), tang(1));
    if (aborted()) return;
    START_LOAD();
    if (aborted()) return;
    for (int i = 1; i <= 4; ++i) {
        if (d(i) > SMALLEST_CIRCLE_MOVE) LOAD_DRIVE(i, t(i), d(i));
    }
    START_DRIVE();
    WAIT();
    if (aborted()) return;
    core::DISPLAY_ACTION(core::ACTION_WAITING, tang);
}

void DRIVEP() {
    drive_circles();
    if (aborted()) command_shutter_closed();
}

static int drive_motor(int m, float angle, int icheck) {
    Setting cur;
    RDALLMTR(cur);
    if (aborted()) return 0;
    if (m >= 5) return core::CONFIG_WORDS.NSLIT > 0 ? SLIT_DRIVE(m, angle) : 0;
    // Less than one motor step: nothing to do.
    if (std::fabs(angle - cur(m)) < 1.0F / spd(m)) return 0;
    Setting target = cur;
    target(m) = angle;
    int ifail = core::LIMITS_ALLOWED;
    if (icheck != 0) {
        ifail = core::SOFTLIMITS(target);
        if (ifail == core::LIMITS_REFUSED) return ifail;
        if (icheck == 2 && ifail == core::LIMITS_DEVICE) return ifail;
    }
    if (m == 3 || m == 4) WRAP(m, target(m));
    if (aborted()) return ifail;
    core::DISPLAY_ACTION(core::ACTION_MOVING, target);
    const bool theta_axis = core::CONFIG_WORDS.THETA_AXIS != 0;
    if (theta_axis) {
        target(2) = target(2) + target(1) / 2.0F;
        cur(2) = cur(2) + cur(1) / 2.0F;
    }
    if (m == 1) close_before_beam(cur(1), angle);
    if (aborted()) return ifail;
    START_LOAD();
    if (aborted()) return ifail;
    LOAD_DRIVE(m, target(m), std::fabs(cur(m) - target(m)));
    // Motor 2 follows by half the 2theta change in the same batch.
    if (theta_axis && m == 1) LOAD_DRIVE(2, target(2), std::fabs(target(2) - cur(2)));
    START_DRIVE();
    WAIT();
    if (aborted()) return ifail;
    if (theta_axis) target(2) = target(2) - target(1) / 2.0F;
    core::DISPLAY_ACTION(core::ACTION_WAITING, target);
    return ifail;
}

int DRIVE(int m, float angle, int icheck) {
    if (m < 1 || m > 6) return 0;
    // A target that is not a number is never driven, whatever the check asked for.
    if (!std::isfinite(angle)) return core::LIMITS_REFUSED;
    const int ifail = drive_motor(m, angle, icheck);
    if (aborted()) command_shutter_closed();
    return ifail;
}

int SLIT_DRIVE(int m, float w) {
    if (core::CONFIG_WORDS.NSLIT == 0) return 0;
    if (m != 5 && m != 6) return 1;
    if (!std::isfinite(w) || w > core::HILIM(m) || w < core::LOLIM(m)) return 1;
    START_LOAD();
    if (aborted()) return 0;
    const float p = R_ANGLE(w, m);
    const float distance = p - motor_pos(m);
    motor_pos(m) = p;
    MOTOR_POSITIONS.VALID[m - 1] = 0;
    const float v = p + PROFILE_POSITIONS.MOTOR_OFFSET[m - 1];
    SEND9000(integer_field(m) + ":A" + position_field(v) + "S200;");
    expect_batch_seconds(travel_seconds(m, distance, CREEP_SPEED));
    START_DRIVE();
    WAIT();
    if (aborted()) return 0;
    const float slits[2] = {RDMTR(5), RDMTR(6)};
    core::DISPLAY_SLITS(slits);
    return 0;
}

float GETSLIT(int i) {
    return RDMTR(4 + i);
}

}  // namespace control
