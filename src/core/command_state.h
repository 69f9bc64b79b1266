// The command conversation shared by every subsystem.
#pragma once

#include "runtime/fixed_text.h"

namespace core {

struct CommandState {
    int ABORT = 0;                        // 1 = ERRORLOG reported a failure during this event
    int INPUT_STATE = 0;                  // pending-command code, 0 = none
    runtime::FixedText<80> INPUT_LINE{};  // text handed to the handler, blank-filled
    runtime::FixedText<80> PROMPT{};      // the prompt now shown in the console
};

inline CommandState COMMAND_STATE{};

// Whether a failure was reported during this event: the routines of the instrument and the
// measurements test it after each call that can fail and return at once.
inline bool aborted() {
    return COMMAND_STATE.ABORT != 0;
}

// 1 when a real diffractometer is operated, 0 in the virtual mode; fixed after the start question.
inline int REALMODE = 0;

// Restores the start-up state (tests start each case from it).
inline void reset_command_state() {
    COMMAND_STATE = {};
    REALMODE = 0;
}

// Pending-command codes: the handler that gets the next typed line.
enum PendingCode : int {
    PENDING_NONE = 0,
    PENDING_CALC = 1,
    PENDING_MOT = 2,
    PENDING_LDMT = 3,
    PENDING_DVLS = 4,
    PENDING_CNTR = 5,
    PENDING_DCOM = 6,
    PENDING_INH = 7,
    PENDING_INA = 8,
    PENDING_IND = 9,
    PENDING_DEL = 10,
    PENDING_USE = 11,
    PENDING_OMIT = 12,
    PENDING_INDL_CHOICE = 13,
    PENDING_INDL_HKL = 14,
    PENDING_INDX = 15,
    PENDING_CLSQ = 16,
    PENDING_CELL = 17,
    PENDING_OM = 18,
    PENDING_TLSQ = 19,
    PENDING_COM = 20,
    PENDING_TRAN = 21,
    PENDING_FILT = 22,
    PENDING_HALF = 23,
    PENDING_SET = 24,
    PENDING_VIEW = 25,
    PENDING_PROF = 26,
    PENDING_DEMO = 27,
    PENDING_NOTE = 28,
    PENDING_ZREF = 29,
    PENDING_REF = 30,
    PENDING_INDC = 31,
    PENDING_INTA = 32,
    PENDING_INTS = 33,
    PENDING_INTL = 34,
    PENDING_PSI = 35,
    PENDING_GOTO = 36,
    PENDING_TEST = 99,
};

// True when the line typed after a keyword carries arguments (columns 5 to 9 not all blank):
// a handler that also takes its arguments from the keyword line then works on them at once.
bool has_arguments();

// Abandons the pending command from outside (the operator declined to quit): the next typed
// line is a new keyword, and the abandoned command starts again from its first question.
void abandon_pending_command();

}  // namespace core
