// The one reset of the measure layer's records: every record of src/measure/ back in its start-up
// state (tests start each case from it). tools/check_layers.py checks that it reaches every record.
#pragma once

namespace measure {

void reset_measure_records();

}  // namespace measure
