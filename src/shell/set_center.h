// SET CENT: the centring parameters, eight questions.
#pragma once

#include <string>

namespace shell {

// `first` is the call for the option word, the others bring the answers. At its end the
// dialogue reports the parameters, rewrites the MAT file and sets INPUT_STATE to 0.
void SET_CENTER(bool first);

// What SET CENT keeps between the lines of its dialogue.
struct SetCenterDialogue {
    int step = 0;          // the question whose answer comes next, 0 when idle
    std::string question;  // its prompt, asked again after a line that cannot be read
};

inline SetCenterDialogue set_center_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_set_center_dialogue() {
    set_center_dialogue = {};
}

}  // namespace shell
