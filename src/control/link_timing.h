// The time bounds of the controller link. Tests of faults shorten them so that a dead line
// costs them seconds, not minutes.
#pragma once

namespace control {

struct LinkTiming {
    int REPLY_MS = 2000;     // longest wait for one complete reply line, milliseconds
    int QUIET_MS = 150;      // a line silent this long holds no more of a reply, milliseconds
    int IDLE_MARGIN_S = 60;  // WAIT gives up this long after the expected end of the motion
    int LATE_MS = 1000;      // after a time-out, how long a late reply is still awaited to be
                             // discarded, milliseconds
};

inline LinkTiming LINK_TIMING{};

// Restores the start-up state (tests start each case from it).
inline void reset_link_timing() {
    LINK_TIMING = {};
}

}  // namespace control
