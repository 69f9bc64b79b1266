// SET DEV: the sample device, with the psi, chi and phi restrictions it asks for.
#pragma once

#include <string>

namespace shell {

// `first` is the call for the option word, the others bring the answers. Chi and phi are only
// ever narrowed within the instrument's configured limits. Ends by setting INPUT_STATE to 0.
void SET_DEVICE(bool first);

// The questions of SET DEV.
enum SetDeviceStep : int {
    DEVICE_IDLE = 0,
    DEVICE_CHANGE,  // change the device at all?
    DEVICE_NUMBER,  // which device
    DEVICE_PSI,     // largest psi (fixed-phi geometry)
    DEVICE_CHI,     // chi range
    DEVICE_PHI,     // phi range
    DEVICE_GASKET,  // device 6: angle restrictions to the x and z axes of the cell
};

// What SET DEV keeps between the lines of its dialogue.
struct SetDeviceDialogue {
    int step = DEVICE_IDLE;  // the question whose answer comes next
    std::string question;    // the prompt now shown, asked again after a line that cannot be read
};

inline SetDeviceDialogue set_device_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_set_device_dialogue() {
    set_device_dialogue = {};
}

}  // namespace shell
