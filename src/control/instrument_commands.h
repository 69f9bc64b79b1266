// The operator's instrument commands. Each works on INPUT_LINE and INPUT_STATE.
#pragma once

namespace control {

void MOTORU();       // MOT
void MTINIT();       // LDMT
void DRIVE_LIST();   // DVLS
void FILTER();       // FILT
void HALF_SLITS();   // HALF
void RUN_VIEW();     // VIEW
void RUN_DEMO();     // DEMO
void GOTO_ANGLES();  // GOTO
void COUNTER();      // COUN
void ZERO();         // ZERO
void PARK();         // PARK, and EXIT in the real mode
void DRIV();         // DRIV: the drive to TANG, where the limits in force allow it
// Drives to viewing position n (1 to 8).
void DRIVE_VIEW(int n);

// What VIEW keeps from one answer to the next.
struct ViewDialogue {
    int position = 1;  // the viewing position, 1 to 8
};

inline ViewDialogue view_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_view_dialogue() {
    view_dialogue = {};
}

}  // namespace control
