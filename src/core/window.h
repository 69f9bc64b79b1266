// The main window in its two layouts, the prompt, the typed line and the status panel.
#pragma once

#include <string>
#include <string_view>

#include "core/vectors.h"

namespace core {

void CREATE_REAL_MASTER();
void CREATE_DUMMY_MASTER();
void SET_MASTER_TITLE();
// Action codes of the status panel.
inline constexpr int ACTION_WAITING = 0;
inline constexpr int ACTION_MOVING = 10;
inline constexpr int ACTION_COUNTING = 11;
// Real mode: reads the circle angles (waiting until the motors are idle) and shows them with
// the slit positions; stops after a failed read, which the controller layer has reported.
void DISPLAY_INIT();
void DISPLAY_ACTION(int act, const Setting& ang);
void DISPLAY_SHUTTER(int s);
void DISPLAY_SLITS(const float (&sl)[2]);
void DISPLAY_COUNTER(float rate);
void DISPLAY_MATFILE();
void DISPLAY_DATFILE();
void SET_PROMPT(std::string_view text);
void SET_PROMPT_DRAVIX();
// The typed line (80 characters, blank-filled), logged behind its prompt.
std::string GET_COMMAND();
void BLANK_COM();
// Lets the window redraw itself during a long computation (no typed input is read).
void keep_window_drawn();

}  // namespace core
