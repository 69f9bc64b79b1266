/*
 * Gathers the reset functions of the separate control records into one call, so that a test cannot
 * inherit, say, a baud rate or a motor offset from the case before it.
 */
#include "control/records_reset.h"

#include "control/expected_motion.h"
#include "control/instrument_commands.h"
#include "control/link.h"
#include "control/link_timing.h"
#include "control/motor_positions.h"
#include "control/port_settings.h"
#include "control/profile_positions.h"
#include "control/shutter_state.h"

namespace control {

void reset_control_records() {
    reset_port_settings();
    reset_profile_positions();
    reset_motor_positions();
    reset_link_timing();
    reset_shutter_state();
    reset_expected_motion();
    reset_link_state();
    reset_view_dialogue();
}

}  // namespace control
