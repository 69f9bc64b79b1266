// Parsing the controller's replies: the position line, the status line and the shutter state.
#pragma once

#include <span>
#include <string>

namespace control {

// Reads motor positions from a "?P;" reply: for each motor in turn the first ":" and the first
// "." after it mark the field, whose first eight characters from the ":" on are read as F8.3; the
// ":" and "." found are then blanked so that the next motor's pair is found next. Fills
// positions[0..n-1] (controller coordinates); `decoded` counts the motors read. 0, or 1 on a
// decode error (the reply keeps the blanks of the motors decoded before it).
[[nodiscard]] int decode_positions(std::string& reply, std::span<float> positions, int& decoded);

// Results of decode_status.
inline constexpr int STATUS_IDLE = 0;          // every motor idle
inline constexpr int STATUS_BUSY = 1;          // some motor still moving
inline constexpr int STATUS_LIMIT = 2;         // a limit switch active on motor `limit_motor`
inline constexpr int STATUS_DECODE_ERROR = 3;  // the reply cannot be read

// Reads the ":status;" fields of a "?S;" reply for n motors (the ":" and ";" found are blanked).
// Bit 0 of a status is idle, bit 2 or 3 a limit switch; a limit ends the decoding at once.
[[nodiscard]] int decode_status(std::string& reply, int n, int& limit_motor);

// Results of decode_shutter besides the state 0 or 1 it returns.
inline constexpr int SHUTTER_EMPTY = -1;   // nothing received
inline constexpr int SHUTTER_STRING = -2;  // more than one character, or one that is not a digit
inline constexpr int SHUTTER_OTHER = -3;   // one character, not 0 or 1: `value` holds it

// Reads a "?IO;" reply of exactly one character: 0 closed, 1 open, or one of the codes above.
[[nodiscard]] int decode_shutter(const std::string& reply, int& value);

}  // namespace control
