// The one reset of the control layer's records: every record of src/control/ back in its start-up
// state (tests start each case from it). tools/check_layers.py checks that it reaches every record.
#pragma once

namespace control {

void reset_control_records();

}  // namespace control
