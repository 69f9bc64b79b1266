// The commands that centre the used reflections of the list again: ZREF in eight equivalent
// settings each, reporting the zero offsets and the crystal's displacement, and REF once each at
// both signs of 2theta. Both replace the list angles by the centred ones.
#pragma once

#include "core/command_state.h"

namespace measure {

// ZREF and its pending code 29: the question dialogue, then the eight-setting centring.
void RUN_ZREF();
// icont 1: go on with the next setting after a failed one, 0: give up the reflection; icalc 1:
// base angles from the indices, 0: the list angles. ierr: the last limit-check or offset result.
void ZREF(int icont, int icalc, int& ierr);

// REF and its pending code 30.
void RUN_REFINE();
void REFINE(int icalc, int& ierr);

// The dialogue of ZREF or REF: the question whose answer comes next.
struct RecentringDialogue {
    int code;   // pending-command code
    int stage;  // 0 idle
    int icalc;  // 1 calculated positions, 0 list angles
};

// What ZREF and REF keep between the lines of their dialogues.
struct RecentringDialogues {
    RecentringDialogue zref{core::PENDING_ZREF, 0, 1};
    RecentringDialogue ref{core::PENDING_REF, 0, 1};
};

inline RecentringDialogues recentring_dialogues{};

// Restores the start-up state (tests start each case from it).
inline void reset_recentring_dialogues() {
    recentring_dialogues = {};
}

}  // namespace measure
