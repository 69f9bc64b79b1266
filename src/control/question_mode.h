// The question protocol of the instrument commands that also take their arguments from the
// keyword line (MOT, LDMT, DVLS, FILT, HALF, GOTO).
#pragma once

#include <string>
#include <string_view>

#include "core/command_state.h"
#include "core/output.h"
#include "core/window.h"

namespace control {

// An empty line (columns 1 to 5 blank) enters the command's question on the keyword line and
// leaves it as an answer; true when the line was empty.
inline bool question_entered_or_left(core::PendingCode code) {
    if (core::has_arguments()) return false;
    core::CommandState& cs = core::COMMAND_STATE;
    cs.INPUT_STATE = cs.INPUT_STATE == core::PENDING_NONE ? code : core::PENDING_NONE;
    return true;
}

// The command's question is asked again while it is pending.
inline void ask_while_pending(core::PendingCode code, std::string_view question) {
    if (core::COMMAND_STATE.INPUT_STATE == code) core::SET_PROMPT(question);
}

// A line that does not give the values asked for (ended early, an empty item, a slash, an item
// that cannot be read): said so, nothing changes, nothing moves.
inline void input_not_read(std::string_view what) {
    core::WRITE_OUT(" Input not read: " + std::string(what) + " expected");
}

}  // namespace control
