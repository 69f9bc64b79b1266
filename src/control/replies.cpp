/*
 * Turns reply text into numbers and result codes without touching the link. The position and
 * status decoders work on their own copy of the reply, blanking each delimiter pair once used, so
 * a repeated search from the start finds the next motor's field. Motors are therefore numbered by
 * order of appearance, not by any label in the text.
 */
#include "control/replies.h"

#include <algorithm>
#include <utility>

#include "runtime/fixed_read.h"
#include "runtime/read_status.h"

namespace control {

namespace {

// 1-based column of the first c in s, 0 when there is none.
int column_of(const std::string& s, char c) {
    const auto at = s.find(c);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace

PositionReply decode_positions(std::string reply, int n) {
    PositionReply p;
    p.status = 1;
    for (int m = 1; m <= std::min(n, MAX_MOTORS); ++m) {
        // A 1-based column doubles as the 0-based offset of the character after it: in "1:
        // 12.345;" k1 is 2 and k2 is 7, giving the 8 characters "  12.345".
        const int k1 = column_of(reply, ':');
        const int k2 = column_of(reply, '.');
        if (k1 < 1 || k1 > 95 || k2 <= k1) break;
        // The field runs from after the ":" to the third decimal; F8.3 reads its first eight.
        const std::string field = reply.substr(static_cast<std::size_t>(k1), k2 + 3 - k1);
        float value = 0.0F;
        if (runtime::read_real_field(field, 1, 8, 3, value) != runtime::READ_OK) break;
        p.positions[static_cast<std::size_t>(m - 1)] = value;
        p.decoded = m;
        reply[static_cast<std::size_t>(k1 - 1)] = ' ';
        reply[static_cast<std::size_t>(k2 - 1)] = ' ';
    }
    // An n above MAX_MOTORS still succeeds once six motors are read.
    if (p.decoded == std::min(n, MAX_MOTORS)) p.status = 0;
    p.scanned = std::move(reply);
    return p;
}

StatusReply decode_status(std::string reply, int n) {
    bool all_idle = true;
    for (int motor = 1; motor <= n; ++motor) {
        const int k1 = column_of(reply, ':');
        const int k2 = column_of(reply, ';');
        if (k1 < 1 || k1 > 98 || k2 <= k1 || k2 > 100) return {STATUS_DECODE_ERROR, 0};
        const std::string field =
            reply.substr(static_cast<std::size_t>(k1), static_cast<std::size_t>(k2 - k1 - 1));
        int status = 0;
        if (runtime::read_int_field(field, 1, 3, status) != runtime::READ_OK)
            return {STATUS_DECODE_ERROR, 0};
        reply[static_cast<std::size_t>(k1 - 1)] = ' ';
        reply[static_cast<std::size_t>(k2 - 1)] = ' ';
        // Tested before the idle bit, so status 5 (4 + 1) reports a limit although the motor is
        // idle; later motors stay unread.
        if ((status & 12) != 0) return {STATUS_LIMIT, motor};
        if ((status & 1) == 0) all_idle = false;
    }
    return {all_idle ? STATUS_IDLE : STATUS_BUSY, 0};
}

int decode_shutter(const std::string& reply, int& value) {
    if (reply.empty()) return SHUTTER_EMPTY;
    if (reply.size() > 1) return SHUTTER_STRING;
    if (runtime::read_int_field(reply, 1, 1, value) != runtime::READ_OK) return SHUTTER_STRING;
    if (value == 0 || value == 1) return value;
    return SHUTTER_OTHER;
}

}  // namespace control
