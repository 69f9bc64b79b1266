// The one reset of the runtime layer's records: every record of src/runtime/ back in its start-up
// state (tests start each case from it). tools/check_layers.py checks that it reaches every record.
#pragma once

namespace runtime {

void reset_runtime_records();

}  // namespace runtime
