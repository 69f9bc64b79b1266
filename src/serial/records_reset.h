// The one reset of the serial layer's records: every record of src/serial/ back in its start-up
// state (tests start each case from it). tools/check_layers.py checks that it reaches every record.
#pragma once

namespace serial {

void reset_serial_records();

}  // namespace serial
