#include "control/session.h"

#include <cstring>
#include <string>

#include "control/link.h"
#include "control/port_settings.h"
#include "control/shutter.h"
#include "control/stop.h"
#include "core/command_state.h"
#include "core/file_names.h"
#include "core/output.h"
#include "core/window.h"
#include "runtime/format.h"
#include "serial/serial_port.h"

namespace control {

namespace {

std::string com_name() {
    return "COM" + runtime::I(PORT_SETTINGS.IPORT, 1);
}

// The settings asked of the port, as the service reports them back.
serial::PortState requested_state() {
    const PortSettings& p = PORT_SETTINGS;
    return {p.BAUD, p.PARITY, p.DBITS, p.SBITS};
}

std::string state_fields(const serial::PortState& s) {
    return runtime::I(s.baud, 5) + runtime::I(s.parity, 5) + runtime::I(s.dbits, 5) +
           runtime::I(s.sbits, 5);
}

void open_error() {
    core::ERRORLOG("****Error opening " + com_name() +
                   " port***** ires=" + runtime::I(PORT_SETTINGS.IRES, 4));
}

// The port's device and what the system says of the failure, so that a wrong COMPOR record or
// a missing link is plain to see.
void explain_open_failure() {
    const std::string device =
        serial::device_path(PORT_SETTINGS.IPORT, core::FILE_NAMES.PROGDIR.trimmed());
    core::WRITE_OUT_LONG(runtime::X(1) + com_name() + " is " + device + ": " +
                         std::strerror(PORT_SETTINGS.IRES));
}

// Connects, purges and configures the port; 0, or 1 after its ERRORLOG.
int configure_port() {
    PortSettings& p = PORT_SETTINGS;
    p.IRES = serial::serial_connect(p.IPORT, core::FILE_NAMES.PROGDIR.trimmed());
    if (p.IRES == PORT_IN_USE) {
        core::ERRORLOG("Error opening " + com_name() +
                       " Check that no other version of the program is ruuning");
        return 1;
    }
    if (p.IRES != 0) {
        explain_open_failure();
        open_error();
        return 1;
    }
    p.IRES = serial::serial_cancel_io(p.IPORT);
    if (p.IRES != 0) {
        open_error();
        return 1;
    }
    const serial::PortState wanted = requested_state();
    p.IRES = serial::serial_set_state(p.IPORT, wanted);
    serial::PortState got;
    p.IRES = serial::serial_get_state(p.IPORT, got);
    if (!(got == wanted)) {
        core::ERRORLOG(
            " Error opening comm port,   Requested port parameters: " + state_fields(wanted) +
            "       Returned port parameters: " + state_fields(got));
        return 1;
    }
    if (p.IRES != 0) {
        core::ERRORLOG("ERROR OPENING " + com_name() + " IRES = " + runtime::I(p.IRES, 5));
        return 1;
    }
    return 0;
}

// A program killed while it wrote a line (each byte goes by its own call) leaves the start of
// that line in the controller's input, where the first query would join it and get no answer.
// A bare line end closes that piece; whatever the controller answers to it is discarded.
void end_partial_line() {
    SEND9000("", 0);
    drain_line();
}

}  // namespace

void OPEN_DIF() {
    core::WRITE_OUT(runtime::X(5) + "*****OPENING COMMUNICATIONS ON " + com_name() +
                    ":....please wait.....");
    if (configure_port() != 0) return;
    PortSettings& p = PORT_SETTINGS;
    const std::string device = serial::device_name(p.IPORT, core::FILE_NAMES.PROGDIR.trimmed());
    core::WRITE_OUT_LONG("  Opened " + com_name() + ": " + device);
    // A program ended by a signal (an interrupt at the terminal, the terminal closed) stops all
    // motion and closes the shutter first.
    p.IRES = serial::serial_set_termination_message(p.IPORT, stop_on_signal());
    p.IRES = serial::serial_set_timeouts(p.IPORT, 100, 0, 1000);
    // The window stays drawn while a reply is awaited.
    p.IRES = serial::serial_set_wait_hook(p.IPORT, core::keep_window_drawn);
    link_state.port_configured = true;
    for (const int level : {3, 901}) {
        std::string report;
        p.IRES = serial::serial_show_state(p.IPORT, level, report);
        if (p.IRES == 0) core::INSTLOG(report);
    }
    end_partial_line();
    OFBEAM();
    if (core::aborted() && !link_state.answered) {
        core::WRITE_OUT_LONG(" No controller answered on " + device);
    }
}

void FINISH() {
    PortSettings& p = PORT_SETTINGS;
    if (link_state.port_configured) close_shutter_at_end();
    link_state.port_configured = false;
    p.IRES = serial::serial_release(p.IPORT);
    if (p.IRES != 0) {
        core::ERRORLOG("Error closing com" + runtime::I(p.IPORT, 1) +
                       " ires =" + runtime::I(p.IRES, 4));
    }
}

}  // namespace control
