// The one reset of the core layer's records: every record of src/core/ back in its start-up state
// (tests start each case from it). tools/check_layers.py checks that it reaches every record.
#pragma once

namespace core {

void reset_core_records();

}  // namespace core
