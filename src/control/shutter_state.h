// The shutter as the system commanded it and whether that was verified.
#pragma once

namespace control {

struct ShutterState {
    int SHUT_SET = 0;    // last commanded state: 1 open, 0 closed
    int SHUT_OK = 0;     // 1 when the last opening or closing was verified, 0 after a failure
    int CLOSE_SENT = 0;  // 1 when the raw close was sent after a failure, no command since
};

inline ShutterState SHUTTER_STATE{};

// Restores the start-up state (tests start each case from it).
inline void reset_shutter_state() {
    SHUTTER_STATE = {};
}

}  // namespace control
