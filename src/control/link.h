// The serial link to the SMC9000 controller: the three primitive exchanges every other routine
// uses, the direct controller dialogue (DCOM) and the widths of the numbers in command lines.
#pragma once

#include <string>
#include <string_view>

namespace control {

// Longest command or reply line, in characters.
inline constexpr int LINE_LENGTH = 255;

// One reply line: its text without CR and LF (at most LINE_LENGTH characters) and its length.
struct ReplyLine {
    std::string text;  // the characters received, not blank-filled
    int n = 0;         // its length; 0 for an empty line or a failed read
};

// Sends the first n characters of text, then CR LF, after discarding any reply bytes still
// unread (exchanges alternate strictly, so such bytes are stale). Failures are warnings only.
void SEND9000(std::string_view text, int n);
void SEND9000(std::string_view text);

// Sends ACK (byte 6, CR, LF).
void SEND_ACK();

// Reads one reply line, waiting at most LINK_TIMING.REPLY_MS. A failed read (time-out included)
// goes to ERRORLOG and gives an empty line; a reply arriving up to LINK_TIMING.LATE_MS later is
// then awaited and discarded, so that it is not taken for the answer to the next query.
ReplyLine READ9000();

// Discards whatever the controller sends until the line has been quiet for LINK_TIMING.QUIET_MS
// (at most LINK_TIMING.REPLY_MS in all). Called after a reply that cannot be parsed, before the
// query is repeated, so that the rest of a split or doubled reply never answers the next query,
// and at start-up after the line end that closes what a killed program left half written.
// SEND9000 itself discards what is already waiting before it sends.
void drain_line();

// The command DCOM.
void DIRECT_COMM();

// Characters X needs written with three decimals ("12.345", "-0.500").
int IFORMAT(float x);
// Decimal digits of |i| (0 for 0), plus one for a minus sign.
int JFORMAT(int i);

// The number fields of command lines, without blanks: a position or step with three decimals
// in width IFORMAT(x) (a negative value that rounds to zero keeps its sign: "-0.000"), a count
// time with one decimal in width IFORMAT(t) - 2, an integer in width JFORMAT(i).
std::string position_field(float x);
std::string time_field(float t);
std::string integer_field(int i);

// What the link keeps from opening the port to closing it.
struct LinkState {
    bool port_configured = false;  // the port is open and set up: from OPEN_DIF's success to FINISH
    bool answered = false;         // a reply line has come since the program started
};

inline LinkState link_state{};

// Restores the start-up state (tests start each case from it).
inline void reset_link_state() {
    link_state = {};
}

}  // namespace control
