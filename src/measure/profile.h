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

}  // namespace measure
