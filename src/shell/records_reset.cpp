/*
 * Runs the resets of the shell's dialogues and gives up the lock on the MAT file in use.
 */
#include "shell/records_reset.h"

#include "shell/matfile.h"
#include "shell/set_center.h"
#include "shell/set_command.h"
#include "shell/set_device.h"

namespace shell {

void reset_shell_records() {
    reset_set_dialogue();
    reset_mat_file_hold();
    reset_set_center_dialogue();
    reset_set_device_dialogue();
}

}  // namespace shell
