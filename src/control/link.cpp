#include "control/link.h"

#include <cmath>

#include "control/link_timing.h"
#include "control/port_settings.h"
#include "core/command_state.h"
#include "core/log_switches.h"
#include "core/output.h"
#include "core/window.h"
#include "runtime/fixed_text.h"
#include "runtime/format.h"
#include "serial/serial_port.h"

namespace control {

namespace {

constexpr char ACK = 6;
// Replies of one "?GETP" listing read at most: a controller that never ends it cannot hold the
// dialogue.
constexpr int GETP_MAX_LINES = 200;

// A number field in its exact width; a negative value written as zero keeps its sign, as the
// controller reads it.
std::string signed_field(float x, int w, int d) {
    std::string s = runtime::F(x, w, d);
    if (x < 0.0F && !s.empty() && s[0] == ' ') s[0] = '-';
    return s;
}

void echo_reply(const std::string& text) {
    const int n = static_cast<int>(text.size());
    if (n < 50) {
        core::WRITE_OUT_LONG(" RETURNED STRING IS:" + text);
        return;
    }
    core::WRITE_OUT_LONG(" RETURNED STRING IS:" + text.substr(0, 50));
    core::WRITE_OUT_LONG("                   :" + text.substr(50));
}

void show_reply(const ReplyLine& r) {
    core::WRITE_OUT_LONG("Returned" + runtime::I(r.n, 5) + " characters:" + r.text);
}

// The end line of a "?GETP" listing: characters 2 to 5 are "END;".
bool ends_listing(const ReplyLine& r) {
    return r.text.size() >= 5 && r.text.compare(1, 4, "END;") == 0;
}

// Reads and shows the controller's answer to a typed query: one line, or for "?GETP" every
// line up to the one ending the listing (stopped by a failed read or an endless listing).
void show_answer(const runtime::FixedText<LINE_LENGTH>& text) {
    if (text.columns(2, 5) != "GETP") {
        show_reply(READ9000());
        return;
    }
    for (int lines = 0; lines < GETP_MAX_LINES; ++lines) {
        const ReplyLine r = READ9000();
        if (core::aborted()) return;
        show_reply(r);
        if (ends_listing(r)) return;
    }
    core::ERRORLOG("Listing from controller not ended after" + runtime::I(GETP_MAX_LINES, 4) +
                   " lines");
    drain_line();
}

}  // namespace

void SEND9000(std::string_view text, int n) {
    PortSettings& p = PORT_SETTINGS;
    const std::string_view sent = text.substr(0, static_cast<std::size_t>(n));
    (void)serial::serial_drain(p.IPORT, 0, 0, 0);  // stale reply bytes never answer this line
    for (const char c : sent) {
        p.IRES = serial::serial_write_data(p.IPORT, std::string_view(&c, 1));
        if (p.IRES != 0) {
            core::WARNING("*****SEND9000 RETURNED ERROR IRES= " + runtime::I(p.IRES, 4) +
                          "     STRING SENT WAS: " + runtime::A(sent, 40) +
                          "ERROR AT N= " + runtime::I(n, 3) + "CHARACTER = " + std::string(1, c));
            return;
        }
    }
    p.IRES = serial::serial_write_data(p.IPORT, "\r");
    if (p.IRES != 0) {
        core::WARNING("***SEND9000 RETURNED ERROR IRES= " + runtime::I(p.IRES, 4) +
                      " WHEN <cr> SENT");
        return;
    }
    p.IRES = serial::serial_write_data(p.IPORT, "\n");
    if (p.IRES != 0) {
        core::WARNING("***SEND9000 RETURNED ERROR IRES= " + runtime::I(p.IRES, 4) +
                      " WHEN <LF> SENT");
        return;
    }
    if (core::LOG_SWITCHES.COMMECHO == 1) core::WRITE_OUT_LONG(" SENT:" + std::string(sent));
}

void SEND9000(std::string_view text) {
    SEND9000(text, static_cast<int>(text.size()));
}

void SEND_ACK() {
    SEND9000(std::string_view(&ACK, 1), 1);
}

ReplyLine READ9000() {
    PortSettings& p = PORT_SETTINGS;
    ReplyLine r;
    p.IRES = serial::serial_read_line(p.IPORT, r.text, LINK_TIMING.REPLY_MS);
    p.NREAD = static_cast<int>(r.text.size());
    if (p.IRES != 0) {
        core::ERRORLOG("****ERROR IN READ9000:  IRES = " + runtime::I(p.IRES, 4));
        r.text.clear();
        // A reply that comes late is discarded here, not taken for the next query's answer.
        const LinkTiming& t = LINK_TIMING;
        (void)serial::serial_drain(p.IPORT, t.LATE_MS, t.QUIET_MS, t.LATE_MS + t.REPLY_MS);
        return r;
    }
    link_state.answered = true;
    r.n = p.NREAD;
    if (r.n == 0) return r;
    if (core::LOG_SWITCHES.COMMECHO == 1) echo_reply(r.text);
    return r;
}

void drain_line() {
    const LinkTiming& t = LINK_TIMING;
    (void)serial::serial_drain(PORT_SETTINGS.IPORT, t.QUIET_MS, t.QUIET_MS, t.REPLY_MS);
}

void DIRECT_COMM() {
    core::CommandState& cs = core::COMMAND_STATE;
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        cs.INPUT_STATE = core::PENDING_DCOM;
    } else {
        const runtime::FixedText<LINE_LENGTH> text(cs.INPUT_LINE.view());
        const std::string_view word = text.columns(1, 4);
        if (word == "exit" || word == "EXIT") {
            cs.INPUT_STATE = core::PENDING_NONE;
            return;
        }
        const int n = static_cast<int>(text.view().find("     "));
        if (n > 0) {
            core::WRITE_OUT_LONG("  The " + runtime::I(n, 2) + " characters in alph are: " +
                                 runtime::X(5) + std::string(text.view().substr(0, n)));
            SEND9000(text.view(), n);
            if (text(1) == '?') show_answer(text);
        }
    }
    if (cs.INPUT_STATE == core::PENDING_DCOM) core::SET_PROMPT("INPUT STRING TO BE TRANSMITTED>");
}

int IFORMAT(float x) {
    if (!std::isfinite(x)) return 5;
    int digits = 1;
    if (std::trunc(x) != 0.0F) {
        // Whole thousandths, halves away from zero; exact in double for every float.
        double k = std::round(std::fabs(static_cast<double>(x)) * 1000.0);
        digits = 0;
        while (k >= 1000.0) {
            k = std::floor(k / 10.0);
            ++digits;
        }
    }
    return digits + (x < 0.0F ? 1 : 0) + 4;
}

int JFORMAT(int i) {
    long long v = i < 0 ? -static_cast<long long>(i) : i;
    int digits = 0;
    while (v > 0) {
        v /= 10;
        ++digits;
    }
    return digits + (i < 0 ? 1 : 0);
}

std::string position_field(float x) {
    return signed_field(x, IFORMAT(x), 3);
}

std::string time_field(float t) {
    return signed_field(t, IFORMAT(t) - 2, 1);
}

std::string integer_field(int i) {
    return runtime::I0(i);
}

}  // namespace control
