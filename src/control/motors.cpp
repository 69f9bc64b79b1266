#include "control/motors.h"

#include <array>
#include <cmath>
#include <span>
#include <string>

#include "control/expected_motion.h"
#include "control/link.h"
#include "control/link_timing.h"
#include "control/motor_positions.h"
#include "control/profile_positions.h"
#include "control/replies.h"
#include "control/stop.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/motor_params.h"
#include "core/output.h"
#include "core/timing.h"
#include "core/window.h"
#include "runtime/format.h"

namespace control {

namespace {

// Failed replies of one query tolerated before the sixth is an error.
constexpr int MAX_REPEATS = 5;
constexpr int POLL_MS = 50;

float& pos(int m) {
    return MOTOR_POSITIONS.MOTOR_POS[static_cast<std::size_t>(m - 1)];
}

// 2theta, omega (motor 2 less its share of 2theta), chi, phi of the known positions.
core::Setting known_angles() {
    return {{pos(1), pos(2) - core::theta_axis_share(pos(1)), pos(3), pos(4)}};
}

void show_positions() {
    core::DISPLAY_ACTION(core::ACTION_WAITING, known_angles());
    const float slits[2] = {pos(5), pos(6)};
    core::DISPLAY_SLITS(slits);
}

// One failed reply of a repeated query: a warning each time, the last one also an error.
// True when the query may be repeated.
bool may_repeat(int& count, const std::string& text) {
    ++count;
    core::WARNING(text);
    if (count <= MAX_REPEATS) return true;
    core::ERRORLOG(text);
    return false;
}

// The position query with its repeats; the panel shows the positions when all were decoded. A
// query that fails for good closes the shutter, as a failed wait does.
void query_positions() {
    int count = 0;
    while (true) {
        SEND9000("?P;");
        const ReplyLine r = READ9000();
        if (r.n == 0) {
            if (may_repeat(count, "Null string from controller in read_interface - trying again "))
                continue;
            break;
        }
        SEND_ACK();
        std::string reply = r.text;
        reply.resize(LINE_LENGTH, ' ');
        const PositionReply p = decode_positions(reply, core::nmot());
        for (int m = 1; m <= p.decoded; ++m) {
            pos(m) = p.positions[m - 1] - PROFILE_POSITIONS.MOTOR_OFFSET[m - 1];
            MOTOR_POSITIONS.VALID[m - 1] = 1;
        }
        if (p.status == 0) {
            show_positions();
            return;
        }
        if (!may_repeat(count, "Decode Error in read_interface. String was:" +
                                   std::string(runtime::trimmed(p.scanned))))
            break;
        drain_line();
    }
    command_shutter_closed();
}

// The motors are still busy when they should long have stopped: stop them, close the shutter,
// report, and read back where they are.
void wait_timed_out(double waited) {
    stop_all_motion();
    core::ERRORLOG("Wait timed out: motors not idle after" + runtime::I(std::lround(waited), 6) +
                   " seconds, all motion stopped");
    query_positions();
}

}  // namespace

void expect_motion(double seconds) {
    expected_motion.seconds = seconds > 0.0 ? seconds : 0.0;
}

void INIT_MOTORS() {
    READ_INTERFACE();
    if (core::aborted()) return;
    core::WRITE_OUT_CR(2);
    core::WRITE_OUT("Checking motor positions, please wait:");
    bool reported = false;
    for (int m = 1; m <= core::nmot(); ++m) {
        const float p = RDMTR(m);
        const float park = PROFILE_POSITIONS.PARK_POS[m - 1];
        const float tolerance = 2.0F / core::MOTOR_PARAMS.SPD[m - 1];  // two motor steps
        if (std::fabs(p - park) > tolerance) {
            core::MESSAGE(" *****WARNING: Motor " + runtime::I(m, 1) + " at" + runtime::F(p, 8, 3) +
                          " Park position is: " + runtime::F(park, 8, 3));
            reported = true;
        } else {
            core::WRITE_OUT(runtime::X(6) + "MOTOR " + runtime::I(m, 1) + runtime::X(5) + "OK");
        }
    }
    if (reported) {
        core::WRITE_OUT(runtime::X(5) + "Check odometers. If necessary use LDMT to" +
                        " reinitialise motor positions");
    }
}

void READ_INTERFACE() {
    WAIT();  // the positions are asked for even when the wait failed
    query_positions();
}

void LDMTR(int m, float x) {
    const float v = x + PROFILE_POSITIONS.MOTOR_OFFSET[m - 1];
    SEND9000("POS" + runtime::I(m, 1) + ":" + position_field(v) + ";");
    READ_INTERFACE();
    if (core::aborted()) return;
    core::Setting a;
    RDALLMTR(a);
    if (core::aborted()) return;
    core::DISPLAY_ACTION(core::ACTION_WAITING, a);
    const float slits[2] = {RDMTR(5), RDMTR(6)};
    core::DISPLAY_SLITS(slits);
}

float RDMTR(int m) {
    if ((m == 5 || m == 6) && core::CONFIG_WORDS.NSLIT != 1) return pos(m);
    WAIT();
    return m == 2 ? pos(2) - core::theta_axis_share(pos(1)) : pos(m);
}

void RDALLMTR(core::Setting& a) {
    WAIT();
    if (core::aborted()) return;
    a = known_angles();
}

void WAIT() {
    const WaitDeadline deadline(expected_motion.seconds, LINK_TIMING.IDLE_MARGIN_S);
    expected_motion.seconds = 0.0;
    int count = 0;
    while (true) {
        SEND9000("?S;");
        const ReplyLine r = READ9000();
        SEND_ACK();
        if (r.n == 0) {
            if (may_repeat(count, "Null string from controller to wait")) continue;
            command_shutter_closed();
            return;
        }
        std::string reply = r.text;
        reply.resize(LINE_LENGTH, ' ');
        const StatusReply s = decode_status(reply, core::nmot());
        if (s.status == STATUS_IDLE) return;
        if (s.status == STATUS_LIMIT) {
            core::ERRORLOG("Limit switch active for motor" + runtime::I(s.limit_motor, 2));
            command_shutter_closed();
            return;
        }
        if (s.status == STATUS_DECODE_ERROR) {
            if (!may_repeat(count, "Decode Error in wait. String was:" +
                                       std::string(runtime::trimmed(r.text)))) {
                command_shutter_closed();
                return;
            }
            drain_line();
            continue;
        }
        if (deadline.passed()) {
            wait_timed_out(deadline.seconds_waited());
            return;
        }
        core::DELAY(POLL_MS);
    }
}

void STPALL() {
    stop_all_motion();
    READ_INTERFACE();
}

}  // namespace control
