// The standard reflections, measured at intervals during the list and shell collections:
// each is re-centred, scanned and its offsets from the calculated setting reported.
#pragma once

namespace measure {

// Results of STANDARD.
inline constexpr int STANDARDS_DONE = 0;
inline constexpr int STANDARDS_REPEATED = 1;  // done after one repetition of the whole set
inline constexpr int STANDARDS_LOST = 2;      // re-orientation failed: the collection stops

// Measures every standard in use, unless the standards were the last thing measured.
[[nodiscard]] int STANDARD();

// Whether the standards are due: ISEQ - STDSEQ >= STDINT.
bool standards_due();

}  // namespace measure
