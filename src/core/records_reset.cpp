/*
 * Returns the core layer to its start-up state by calling the records' own reset functions one
 * after another. Besides clearing values, the list-file step closes the reflection list file, so a
 * reader still working through it cannot go on afterwards.
 */
#include "core/records_reset.h"

#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/device_block.h"
#include "core/file_names.h"
#include "core/files.h"
#include "core/gui_block.h"
#include "core/instrument.h"
#include "core/log_switches.h"
#include "core/motor_params.h"
#include "core/reflection_list.h"
#include "core/shell_hooks.h"
#include "core/target_block.h"
#include "core/wavel.h"

namespace core {

void reset_core_records() {
    reset_command_state();
    reset_file_names();
    reset_list_file();
    reset_gui_block();
    reset_center_parms();
    reset_wavel();
    reset_device_block();
    reset_log_switches();
    reset_instrument();
    reset_motor_params();
    reset_config_words();
    reset_target_block();
    reset_reflection_list();
    reset_shell_hooks();
}

}  // namespace core
