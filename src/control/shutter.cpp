/*
 * Moves the shutter by command and read-back: an attempt sends IO0 or IO1, records the commanded
 * state in SHUTTER_STATE, then compares it with what GET_SHUTTER_STATUS returns, for at most five
 * attempts. When the controller cannot report the state, the read-back is the recorded command
 * itself, so the record has to come before the read. Failures arrive through the shared ABORT
 * flag, not through return values. Filter and half-slit selections are sent after WAIT and are not
 * read back.
 */
#include "control/shutter.h"

#include <cctype>
#include <cmath>
#include <string>

#include "control/link.h"
#include "control/motors.h"
#include "control/replies.h"
#include "control/shutter_state.h"
#include "control/stop.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/output.h"
#include "core/window.h"
#include "runtime/format.h"

namespace control {

namespace {

constexpr int MAX_QUERY_REPEATS = 5;
constexpr int MAX_ATTEMPTS = 5;
constexpr int SHUTTER_ERROR = 2;  // the panel's shutter field shows an error

using core::aborted;

// The text of a failed shutter reply.
std::string failure_text(int result, const std::string& reply, int value) {
    if (result == SHUTTER_EMPTY) return "Null string from controller to get_shutter";
    if (result == SHUTTER_STRING) return "String from controller to get_shutter was:" + reply;
    return "Controller returned shutter status = " + runtime::I(value, 5);
}

// The half-slit code of a letter, -1 for none.
int slit_code(char c) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'T':
            return 4;
        case 'B':
            return 1;
        case 'L':
            return 3;
        case 'R':
            return 2;
        case 'O':
            return 0;
        default:
            return -1;
    }
}

}  // namespace

// Clearing CLOSE_SENT lets command_shutter_closed send its raw close again, since a new command
// has gone out after the earlier one.
void SET_SHUTTER_STATUS(int s) {
    SHUTTER_STATE.SHUT_SET = s;
    SHUTTER_STATE.CLOSE_SENT = 0;
}

// Failed replies 1 to 5 give a warning and a new query; the sixth goes to ERRORLOG and returns -1,
// which equals neither wanted state and so cannot pass for success.
int GET_SHUTTER_STATUS() {
    if (core::CONFIG_WORDS.SHUTTER_QUERY == 0) return SHUTTER_STATE.SHUT_SET;
    int count = 0;
    while (true) {
        SEND9000("?IO;");
        const ReplyLine r = READ9000();
        SEND_ACK();
        int value = 0;
        const int result = decode_shutter(r.text, value);
        if (result == 0 || result == 1) return result;
        const std::string text = failure_text(result, r.text, value);
        ++count;
        if (count > MAX_QUERY_REPEATS) {
            core::ERRORLOG(text);
            return -1;
        }
        core::WARNING(text);
        // A reply that came but could not be used may have more behind it, which would be read as
        // the answer to the next query.
        if (result != SHUTTER_EMPTY) drain_line();
    }
}

void OFBEAM() {
    WAIT();
    if (aborted()) return;  // a failed wait has closed the shutter already
    // After a verified move the state is asked first, and a shutter found closed gets no command.
    // After a failure SHUT_OK is 0 and the close is sent without asking.
    if (SHUTTER_STATE.SHUT_OK == 1) {
        const int s = GET_SHUTTER_STATUS();
        if (aborted()) {
            command_shutter_closed();
            return;
        }
        if (s == 0) return;
    }
    for (int attempt = 1;; ++attempt) {
        SEND9000("IO0;");
        SET_SHUTTER_STATUS(0);
        const int s = GET_SHUTTER_STATUS();
        if (s == 0 && !aborted()) {
            core::DISPLAY_SHUTTER(0);
            SHUTTER_STATE.SHUT_OK = 1;
            return;
        }
        // With SHUT_OK at 0, close_shutter_at_end sends its close even though SHUT_SET already
        // says closed.
        SHUTTER_STATE.SHUT_OK = 0;
        if (aborted()) {
            core::DISPLAY_SHUTTER(SHUTTER_ERROR);
            return;
        }
        core::WARNING(" Shutter did not close on attempt " + runtime::I(attempt, 3));
        if (attempt >= MAX_ATTEMPTS) {
            core::ERRORLOG("Shutter failed to close after 5 attempts");
            core::DISPLAY_SHUTTER(SHUTTER_ERROR);
            return;
        }
    }
}

// The shutter's state could not be read while opening it: it is commanded closed, and the panel
// shows the error.
static void close_unknown_shutter() {
    command_shutter_closed();
    core::DISPLAY_SHUTTER(SHUTTER_ERROR);
}

void ONBEAM() {
    const int now = GET_SHUTTER_STATUS();
    if (aborted()) {  // it may be open from before: not left so
        close_unknown_shutter();
        return;
    }
    if (now == 1) return;
    const float two_theta = RDMTR(1);
    if (aborted()) return;  // never opened after a failed wait
    // Both signs count: 0.9 and -0.9 degrees are refused, while 1.0 is let through.
    if (std::fabs(two_theta) < 1.0F) {
        core::WARNING(" **** TOO CLOSE TO DIRECT BEAM TO OPEN SHUTTER! ****");
        return;
    }
    for (int attempt = 1;; ++attempt) {
        SEND9000("IO1;");
        SET_SHUTTER_STATUS(1);
        const int s = GET_SHUTTER_STATUS();
        if (aborted()) {  // the state is unknown: the shutter is not left open
            close_unknown_shutter();
            return;
        }
        if (s == 1) {
            core::DISPLAY_SHUTTER(1);
            SHUTTER_STATE.SHUT_OK = 1;
            return;
        }
        core::WARNING(" Shutter did not open on attempt " + runtime::I(attempt, 3));
        // SET_SHUTTER_STATUS(1) cleared CLOSE_SENT in this attempt, so the close is sent after
        // each failed opening, the fifth included.
        command_shutter_closed();
        if (attempt >= MAX_ATTEMPTS) {
            core::ERRORLOG("Shutter failed to open after 5 attempts");
            core::DISPLAY_SHUTTER(SHUTTER_ERROR);
            return;
        }
    }
}

void SET_FILTER(int n) {
    WAIT();
    if (aborted()) return;
    SEND9000("*FI" + runtime::I(n, 1) + ";");
}

void SET_SLIT(char c) {
    const int code = slit_code(c);
    // An unknown letter sends nothing and does not wait; the test is for below zero because O has
    // the valid code 0.
    if (code < 0) return;
    WAIT();
    if (aborted()) return;
    SEND9000("*HS" + runtime::I(code, 1) + ";");
}

}  // namespace control
