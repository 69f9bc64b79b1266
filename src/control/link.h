// The serial link to the SMC9000 controller: opening and releasing the port, the three primitive
// exchanges every other routine uses, the direct controller dialogue (DCOM) and the widths of the
// numbers in command lines.
#pragma once

#include <string>
#include <string_view>

namespace control {

// Longest command or reply line, in characters.
inline constexpr int LINE_MAX = 255;

// One reply line: its text without CR and LF (at most LINE_MAX characters) and its length.
struct ReplyLine {
    std::string text;  // the characters received, not blank-filled
    int n = 0;         // its length; 0 for an empty line or a failed read
};

// Start-up in the real mode: opens and configures port IPORT from PORT_SETTINGS, then closes the
// shutter (the first exchange). Failure: ERRORLOG (ABORT set).
void OPEN_DIF();

// Shut-down in the real mode: releases the port.
void FINISH();

// Sends the first n characters of text, then CR LF. Failures are warnings only.
void SEND9000(std::string_view text, int n);
void SEND9000(std::string_view text);

// Sends ACK (byte 6, CR, LF).
void SEND_ACK();

// Reads one reply line, waiting a bounded time. A failed read (time-out included) goes to
// ERRORLOG and gives an empty line.
ReplyLine READ9000();

// The command DCOM.
void DIRECT_COMM();

// Characters X needs written with three decimals ("12.345", "-0.500").
int IFORMAT(float x);
// Decimal digits of |i| (0 for 0), plus one for a minus sign.
int JFORMAT(int i);

}  // namespace control
