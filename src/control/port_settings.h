// Serial-port settings of the controller link and the status of the last serial call.
#pragma once

namespace control {

struct PortSettings {
    int IRES = 0;    // status of the last serial call: 0 success, else the system's error code
    int NREAD = 0;   // characters in the last reply line (terminators not counted)
    int IPORT = 0;   // number n of the port COMn (1 to 9)
    int BAUD = 0;    // baud rate
    int PARITY = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int DBITS = 0;   // data bits
    int SBITS = 0;   // stop-bit code; never configured, so one stop bit
};

inline PortSettings PORT_SETTINGS{};

// Restores the start-up state (tests start each case from it).
inline void reset_port_settings() {
    PORT_SETTINGS = {};
}

// Serial status of a port held by another program.
inline constexpr int PORT_IN_USE = 5;

}  // namespace control
