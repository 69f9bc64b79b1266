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

std::string_view stop_on_signal() {
    // The first line end closes a command line the signal may have cut short (a move line only
    // loads a move; "START:;" would run it, and "Q;" clears it): a scan or a drive never goes on
    // with the beam open.
    return "\r\nQ;\r\n\x06\r\nIO0;\r\n";
}

}  // namespace control
