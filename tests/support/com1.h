// Test support: the controller's port as the scripted controller expects it.
#pragma once

#include "control/port_settings.h"

namespace testing_support {

// COM1 at 9600 baud, 8 data bits, no parity, one stop bit.
inline void use_com1() {
    control::PORT_SETTINGS.IPORT = 1;
    control::PORT_SETTINGS.BAUD = 9600;
    control::PORT_SETTINGS.DBITS = 8;
}

}  // namespace testing_support
