// Parsing the controller's replies: the position line, the status line and the shutter state.
#pragma once

#include <array>
#include <string>

namespace control {

// Results of decode_status.
inline constexpr int STATUS_IDLE = 0;          // every motor idle
inline constexpr int STATUS_BUSY = 1;          // some motor still moving
inline constexpr int STATUS_LIMIT = 2;         // a limit switch active on motor `limit_motor`
inline constexpr int STATUS_DECODE_ERROR = 3;  // the reply cannot be read

// Most motors a reply reports.
inline constexpr int MAX_MOTORS = 6;

// A "?P;" reply as read: the positions of the motors in order (controller coordinates).
struct PositionReply {
    int status = 0;                             // 0, or 1 on a decode error
    int decoded = 0;                            // motors read, from motor 1 on
    std::array<float, MAX_MOTORS> positions{};  // positions[0..decoded-1]
    std::string scanned;  // the reply with the ":" and "." of the motors read blanked
};

// Reads the positions of n motors (at most MAX_MOTORS) from a "?P;" reply: for each motor in
// turn the first ":" and the first "." after it mark the field, whose first eight characters from
// the ":" on are read as F8.3; the ":" and "." found are then blanked so that the next motor's
// pair is found next. A decode error keeps the motors decoded before it.
[[nodiscard]] PositionReply decode_positions(std::string reply, int n);

// A "?S;" reply as read.
struct StatusReply {
    int status = STATUS_IDLE;  // one of the results above
    int limit_motor = 0;       // the motor whose limit switch is active, 0 for none
};

// Reads the ":status;" fields of a "?S;" reply for n motors (each ":" and ";" found is blanked
// so that the next motor's pair is found next). Bit 0 of a status is idle, bit 2 or 3 a limit
// switch; a limit ends the decoding at once.
[[nodiscard]] StatusReply decode_status(std::string reply, int n);

// Results of decode_shutter besides the state 0 or 1 it returns.
inline constexpr int SHUTTER_EMPTY = -1;   // nothing received
inline constexpr int SHUTTER_STRING = -2;  // more than one character, or one that is not a digit
inline constexpr int SHUTTER_OTHER = -3;   // one character, not 0 or 1: `value` holds it

// Reads a "?IO;" reply of exactly one character: 0 closed, 1 open, or one of the codes above.
[[nodiscard]] int decode_shutter(const std::string& reply, int& value);

}  // namespace control
