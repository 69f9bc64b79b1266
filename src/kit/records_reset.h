// The one reset of the kit layer's records: every record of src/kit/ back in its start-up state
// (tests start each case from it). tools/check_layers.py checks that it reaches every record.
#pragma once

namespace kit {

void reset_kit_records();

}  // namespace kit
