// The measurement of one reflection: step scans through the setting already driven to, repeated
// until the required precision, integrated, reported on one console line and appended as one
// record to the data file.
#pragma once

#include <string>

#include "core/vectors.h"
#include "measure/scan_integration.h"
#include "measure/shell_index.h"

namespace measure {

// Steps of the reflection scan at 2theta tth (degrees): the integer part of W / step + 1 with
// the scan width W = SCANW_A + SCANW_B tan(theta).
int scan_steps(float tth);

// 0 when `count` more records, numbered on from ISEQ, keep their sequence numbers within the
// data file's field (MAX_SEQUENCE); else 1 after ERRORLOG. Called before anything moves for
// them, so that a series is refused whole.
[[nodiscard]] int check_sequence_numbers(long long count);

// Refuses, through ERRORLOG, a reflection scan that cannot be made: a scan type that is not 1
// or 2 to the nearest integer, a step or a time per step not above 0, a time per step that the
// count line carries as 0.0, fewer than
// MIN_SCAN_STEPS or more than MAX_SCAN_STEPS steps at 2theta tth, a sequence number beyond the
// data file's field. Called before any motion. 0 when the scan can be made.
[[nodiscard]] int check_scan(float tth);

// The console line of a measured reflection (76 columns).
std::string scan_line(int iseq, const IndexTriple& ihkl, const ScanIntegral& s,
                      const std::string& flags);

// Measures the reflection HKLNOW at TANG (the circles are there) with PSINOW, ISEQ and ISTD of
// DATACOL_PARAMS. Returns 0, or 1 when its record could not be written to the data file (the
// collection is then stopped). Instrument failures set ABORT; the shutter is closed on every
// path. ISEQ advances when the reflection was measured and, with a data file, written.
[[nodiscard]] int SCANREF();

// SCANREF for a reflection whose scans are centred at `centre` rather than at TANG (a standard
// re-centred before its scan): every repeat scan starts there again, so that the scans summed
// are made at one setting. The line and the record show TANG.
[[nodiscard]] int SCANREF(const core::Setting& centre);

}  // namespace measure
