// The question protocol of the instrument commands that also take their arguments from the
// keyword line (MOT, LDMT, DVLS, FILT, HALF, GOTO).
#pragma once

#include <string>
#include <string_view>

#include "shell/command_state.h"
#include "shell/dispatcher.h"
#include "shell/output.h"
#include "shell/window.h"

namespace control {

// An empty line (columns 1 to 5 blank) enters the command's question on the keyword line and
// leaves it as an answer; true when the line was empty.
inline bool question_entered_or_left(shell::PendingCode code) {
    if (shell::has_arguments()) return false;
    shell::CommandState& cs = shell::COMMAND_STATE;
    cs.INPUT_STATE = cs.INPUT_STATE == shell::PENDING_NONE ? code : shell::PENDING_NONE;
    return true;
}

// The command's question is asked again while it is pending.
inline void ask_while_pending(shell::PendingCode code, std::string_view question) {
    if (shell::COMMAND_STATE.INPUT_STATE == code) shell::SET_PROMPT(question);
}

// A line that does not give the values asked for (ended early, an empty item, a slash, an item
// that cannot be read): said so, nothing changes, nothing moves.
inline void input_not_read(std::string_view what) {
    shell::WRITE_OUT(" Input not read: " + std::string(what) + " expected");
}

}  // namespace control
