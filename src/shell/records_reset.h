// The one reset of the shell layer's records: every record of src/shell/ back in its start-up state
// (tests start each case from it). tools/check_layers.py checks that it reaches every record.
#pragma once

namespace shell {

void reset_shell_records();

}  // namespace shell
