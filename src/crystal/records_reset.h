// The one reset of the crystal layer's records: every record of src/crystal/ back in its start-up
// state (tests start each case from it). tools/check_layers.py checks that it reaches every record.
#pragma once

namespace crystal {

void reset_crystal_records();

}  // namespace crystal
