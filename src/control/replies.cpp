#include "control/replies.h"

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

int decode_positions(std::string& reply, std::span<float> positions, int& decoded) {
    decoded = 0;
    for (float& position : positions) {
        const int k1 = column_of(reply, ':');
        const int k2 = column_of(reply, '.');
        if (k1 < 1 || k1 > 95 || k2 <= k1) return 1;
        // The field runs from after the ":" to the third decimal; F8.3 reads its first eight.
        const std::string field = reply.substr(static_cast<std::size_t>(k1), k2 + 3 - k1);
        float value = 0.0F;
        if (runtime::read_real_field(field, 1, 8, 3, value) != runtime::READ_OK) return 1;
        position = value;
        ++decoded;
        reply[static_cast<std::size_t>(k1 - 1)] = ' ';
        reply[static_cast<std::size_t>(k2 - 1)] = ' ';
    }
    return 0;
}

int decode_status(std::string& reply, int n, int& limit_motor) {
    limit_motor = 0;
    bool all_idle = true;
    for (int motor = 1; motor <= n; ++motor) {
        const int k1 = column_of(reply, ':');
        const int k2 = column_of(reply, ';');
        if (k1 < 1 || k1 > 98 || k2 <= k1 || k2 > 100) return STATUS_DECODE_ERROR;
        const std::string field =
            reply.substr(static_cast<std::size_t>(k1), static_cast<std::size_t>(k2 - k1 - 1));
        int status = 0;
        if (runtime::read_int_field(field, 1, 3, status) != runtime::READ_OK)
            return STATUS_DECODE_ERROR;
        reply[static_cast<std::size_t>(k1 - 1)] = ' ';
        reply[static_cast<std::size_t>(k2 - 1)] = ' ';
        if ((status & 12) != 0) {
            limit_motor = motor;
            return STATUS_LIMIT;
        }
        if ((status & 1) == 0) all_idle = false;
    }
    return all_idle ? STATUS_IDLE : STATUS_BUSY;
}

int decode_shutter(const std::string& reply, int& value) {
    if (reply.empty()) return SHUTTER_EMPTY;
    if (reply.size() > 1) return SHUTTER_STRING;
    if (runtime::read_int_field(reply, 1, 1, value) != runtime::READ_OK) return SHUTTER_STRING;
    if (value == 0 || value == 1) return value;
    return SHUTTER_OTHER;
}

}  // namespace control
