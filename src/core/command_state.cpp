/*
 * Tells whether the shared input line carries arguments, and drops the pending command.
 */
#include "core/command_state.h"

#include "runtime/fixed_text.h"

namespace core {

bool has_arguments() {
    return !runtime::trimmed(COMMAND_STATE.INPUT_LINE.columns(1, 5)).empty();
}

void abandon_pending_command() {
    COMMAND_STATE.INPUT_STATE = PENDING_NONE;
}

}  // namespace core
