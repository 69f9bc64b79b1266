// Profile scans (PROF): a step scan of one circle, or of omega and 2theta coupled, centred on
// the present setting, drawn in the scan plot and, with the SET LOG switch LOGPROF on, appended
// to the file "pkprof.dat" in the working directory.
#pragma once

namespace measure {

// The file of profiles, in the working directory of the process.
inline constexpr const char* PROFILE_FILE = "pkprof.dat";

// PROF and its pending code 26: scan type, number of steps, step size and count time.
void PROFST();

// Scans n points of step degrees and time seconds each with scan type itype, centred on the
// present setting, logs the profile, drives back to the start and closes the shutter. ierr 1
// when n exceeds 200 (nothing done), else 0.
void PKPROF(int n, float step, float time, int itype, int& ierr);

// What PROF keeps: the question whose answer comes next, and the values kept from one PROF to
// the next (all but the scan type).
struct ProfileDialogue {
    int stage = 0;      // the question answered next
    int itype = 0;      // scan type: 1 theta/2theta, 2 omega, 3 chi, 4 phi, 5 2theta
    int nsteps = 0;     // points of the scan
    float step = 0.0F;  // degrees between points
    float time = 0.0F;  // count time per point, seconds
};

inline ProfileDialogue profile_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_profile_dialogue() {
    profile_dialogue = {};
}

}  // namespace measure
