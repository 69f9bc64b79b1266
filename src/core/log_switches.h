// The three SET LOG switches; all off at start-up and not saved.
#pragma once

namespace core {

struct LogSwitches {
    int LOGSCANS = 0;  // final omega scan of each centring appended to the centring file
    int LOGPROF = 0;   // profile scans appended to "pkprof.dat"
    int COMMECHO = 0;  // controller traffic echoed on the console
};

inline LogSwitches LOG_SWITCHES{};

// Restores the start-up state (tests start each case from it).
inline void reset_log_switches() {
    LOG_SWITCHES = {};
}

}  // namespace core
