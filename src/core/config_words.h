// Configuration words of the instrument (configuration record CONFIG).
#pragma once

namespace core {

struct ConfigWords {
    int CONFIG6 = 0;        // read and not used
    int THETA_AXIS = 0;     // not 0: motor 2 is the theta axis carrying omega + 2theta/2
    int CONFIG11 = 0;       // read and not used
    int MONO_CHECK = 0;     // 1: the monochromator record must give a non-zero first value
    int NSLIT = 0;          // 1: slit motors 5 and 6 are fitted (6 motors), 0: 4 motors
    int HALFSLIT_DEV = 0;   // above 0: half slits fitted
    int FILTER_DEV = 0;     // above 0: filter changer fitted
    int SHUTTER_QUERY = 0;  // not 0: the controller reports the shutter state
};

inline ConfigWords CONFIG_WORDS{};

// Restores the start-up state (tests start each case from it).
inline void reset_config_words() {
    CONFIG_WORDS = {};
}

// The part of motor 2's position that follows 2theta: half of it on a theta axis; none when
// motor 2 is the omega circle itself, so that reading, limits and drives agree on either kind.
inline float theta_axis_share(float two_theta) {
    return CONFIG_WORDS.THETA_AXIS != 0 ? two_theta / 2.0F : 0.0F;
}

// Number of motors handled: 4, or 6 with the slit motors.
inline int nmot() {
    return 2 * CONFIG_WORDS.NSLIT + 4;
}

}  // namespace core
