// The commands that centre the used reflections of the list again: ZREF in eight equivalent
// settings each, reporting the zero offsets and the crystal's displacement, and REF once each at
// both signs of 2theta. Both replace the list angles by the centred ones.
#pragma once

namespace measure {

// ZREF and its pending code 29: the question dialogue, then the eight-setting centring.
void RUN_ZREF();
// icont 1: go on with the next setting after a failed one, 0: give up the reflection; icalc 1:
// base angles from the indices, 0: the list angles. ierr: the last limit-check or offset result.
void ZREF(int icont, int icalc, int& ierr);

// REF and its pending code 30.
void RUN_REFINE();
void REFINE(int icalc, int& ierr);

}  // namespace measure
