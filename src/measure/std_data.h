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
#include <vector>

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

// Appends one record to the data file, the header first when the file is new; a torn tail is
// cut off first (mend_data_file). 0 written; else the failure has been reported and the
// collection stopped (ABORT set), the file unchanged.
[[nodiscard]] int append_to_data_file(std::string_view record);

// The largest sequence number the I6 field of a scan record holds.
inline constexpr int MAX_SEQUENCE = 999999;

// One whole scan record of a data file, read back: where it lies in the file and its R line.
struct DataRecord {
    long long begin = 0;  // offset of its R line
    long long end = 0;    // offset just past its last S line
    int seq = 0;
    IndexTriple hkl{};
    float psi = 0.0F;  // degrees
    int istd = 0;      // standard number, 0 for an ordinary reflection
};

// The whole scan records of a data file's text (or of a piece of its tail that begins at
// offset `base` of the file: reading then starts at its first whole line), in order, and the
// offset just past the last of them. A line that is not part of a whole record is passed over,
// so that only a torn tail lies beyond `whole_end`. Read from the start of the file, the
// header must be whole: when it is not, `whole_end` is 0.
// A line longer than any line of a data file that lies before the last whole record (so inside
// the file's records, not in a torn tail) is named by its offset in `long_line`.
struct DataFileRecords {
    std::vector<DataRecord> records;
    long long whole_end = 0;
    long long long_line = -1;  // offset of the first over-long line before whole_end; -1 none
};
DataFileRecords read_data_records(std::string_view text, long long base = 0);

// The sequence number of the data file's last whole record; 0 when it holds none or there is no
// such file.
int last_sequence_number();

// A data file ends in its last whole record. A tail that is not (a record torn by a program
// killed while writing it, the zeros a power loss leaves), however long, is cut off and kept
// beside the file under a name the warning gives; a file whose header is torn is moved aside
// whole; an empty file is a new one. The check reads a bounded tail of the file as long as that
// holds a whole record. 0, or 1 after ERRORLOG when the torn bytes could not be kept or cut,
// are too many to keep, a line inside the records is longer than any of a data file, or the
// name gives no regular file (a directory, a FIFO).
[[nodiscard]] int mend_data_file();

// Refuses the data file for its over-long line at byte `offset`: a warning naming the file and
// the line's number, and ERRORLOG. Always 1.
[[nodiscard]] int refuse_long_line(long long offset);

// The final omega scan of a centring, appended to the centring file: the setting at the centre
// of the scan, n steps of step degrees counted tstep seconds each. Failures are silent; a
// record whose file could not be opened takes no sequence number.
void WRITE_OMEGASCAN_TOFILE(const core::Setting& ang, int n, float step, float tstep,
                            const control::ScanCounts& counts);

// Path of the data file (DATDIR + DATFILE) and of the centring file.
std::string data_file_path();
std::string centring_file_path();

// The centring file's records of this run.
struct CentringFile {
    int records = 0;  // records written to the centring file in this run
};

inline CentringFile centring_file{};

// Restores the start-up state (tests start each case from it).
inline void reset_centring_file() {
    centring_file = {};
}

}  // namespace measure
