// SET: the operator changes the settings that the MAT file keeps, one option at a time, each
// a short dialogue through the console prompt (pending code 24).
#pragma once

#include <cstddef>

namespace shell {

// Handler of the keyword SET and of its pending lines: takes the option word, hands every
// further line to the option's dialogue and rewrites the MAT file when the option ends.
void RUN_SET();

// The dialogues of the options TITLE, WAVE and LOG; `first` is the call for the option word,
// the others bring the answers. Each ends by setting INPUT_STATE to 0.
void SET_TITLE(bool first);
void SET_WAVE(bool first);
void SET_LOG(bool first);

// What SET keeps between the lines of its dialogues.
struct SetDialogue {
    void (*option)(bool first) = nullptr;  // the dialogue of the option taking the pending lines;
                                           // none between commands
    std::size_t log_step = 0;              // SET LOG: the switch asked next
};

inline SetDialogue set_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_set_dialogue() {
    set_dialogue = {};
}

}  // namespace shell
