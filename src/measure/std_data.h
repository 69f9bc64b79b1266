// The data file (".rfl") and the centring file (MAT base name + "_cntr.rfl"): plain text, one
// record per line, each line starting with its record letter. A file is a header of ten lines
// followed by scan records: an R line (sequence number, indices, psi, setting, steps, step
// width, count factor, standard number, scan flag) and the counts ten to an S line.
//
// Records are built whole in memory and appended in one write that is flushed at once; a
// failed write cuts the file back to its last whole record.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "control/scans.h"
#include "core/vectors.h"
#include "measure/shell_index.h"

namespace measure {

// Counts above this do not fit the eight columns of an S line.
inline constexpr long long MAX_COUNT_FIELD = 99999999;

// Appends the ten header lines to text.
void WRITE_HEADER_STDDATA(std::string& text, const std::array<float, 7>& cell, const core::Mat3& ub,
                          float afac, std::string_view title);

// Appends one scan record to text. When the largest of counts(1..n) is beyond MAX_COUNT_FIELD,
// every count is divided by the whole factor (largest div 100000000) + 1 and cfac multiplied
// by it, in the caller's variables.
void WRITE_REF_STDDATA(std::string& text, int iseq, const IndexTriple& ihkl, float psiv,
                       const core::Setting& ang, int n, float stepw, float& cfac, int istd,
                       char flag, std::span<long long> counts);

// Appends one record to the data file, the header first when the file is new. 0 written; else
// the failure has been reported and the collection stopped (ABORT set), the file unchanged.
[[nodiscard]] int append_to_data_file(std::string_view record);

// The final omega scan of a centring, appended to the centring file: the setting at the centre
// of the scan, n steps of step degrees counted tstep seconds each. Failures are silent; a
// record whose file could not be opened takes no sequence number.
void WRITE_OMEGASCAN_TOFILE(const core::Setting& ang, int n, float step, float tstep,
                            const control::ScanCounts& counts);

// Path of the data file (DATDIR + DATFILE) and of the centring file.
std::string data_file_path();
std::string centring_file_path();

// Puts the centring file's record counter back to its start-of-run value (for tests).
void reset_centring_file_counter();

}  // namespace measure
