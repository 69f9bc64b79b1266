// The shutter with its verification, the filter changer and the half slits.
#pragma once

namespace control {

// Closes the shutter (CLSH). Failure: ABORT set.
void OFBEAM();
// Opens the shutter (OPSH); refused near the direct beam with a warning only. Failure: ABORT set.
void ONBEAM();
// The last commanded state: 0 closed, 1 open.
void SET_SHUTTER_STATUS(int s);
// The shutter state, 0 closed or 1 open: asked of the controller when it can report it, else the
// last commanded state. -1 after six failed queries (ABORT set).
int GET_SHUTTER_STATUS();
// Selects filter n (1 to 8; the caller checks the range).
void SET_FILTER(int n);
// Selects the half slit named by c (T, B, L, R or O, any case).
void SET_SLIT(char c);

}  // namespace control
