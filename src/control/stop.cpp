#include "control/stop.h"

#include "control/link.h"
#include "control/shutter_state.h"
#include "core/window.h"

namespace control {

void stop_all_motion() {
    SEND9000("Q;");
    SEND_ACK();
    command_shutter_closed();
}

void command_shutter_closed() {
    ShutterState& s = SHUTTER_STATE;
    if (s.CLOSE_SENT == 1) return;  // sent after this failure already: once is enough
    SEND9000("IO0;");
    s.SHUT_SET = 0;
    s.SHUT_OK = 0;
    s.CLOSE_SENT = 1;
    core::DISPLAY_SHUTTER(0);
}

void close_shutter_at_end() {
    const ShutterState& s = SHUTTER_STATE;
    if (s.SHUT_SET == 0 && s.SHUT_OK == 1) return;
    command_shutter_closed();
}

}  // namespace control
