// The time bounds of the controller link. Tests of faults shorten them so that a dead line
// costs them seconds, not minutes.
#pragma once

namespace control {

struct LinkTiming {
    int REPLY_MS = 3000;       // longest wait for one complete reply line, milliseconds
    int QUIET_MS = 150;        // a line silent this long holds no more of a late or split reply
    int IDLE_MARGIN_S = 60;    // WAIT gives up this long after the expected end of the motion
    int WRITE_MS = 1000;       // longest wait for one byte to leave, milliseconds
};

inline LinkTiming LINK_TIMING{};

}  // namespace control
