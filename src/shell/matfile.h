// The MAT file: the one state file of a crystal (title, cell and orientation matrix,
// wavelengths, centring parameters, sample device, reflection list, space group and
// data-collection settings), as labelled text records in the data directory.
#pragma once

#include <string>

#include "core/matfile_layout.h"
#include "runtime/atomic_file.h"

namespace shell {

// The MAT file of the crystal in use: data directory + base name + ".mat".
std::string matfile_path();

// Picks or creates the MAT file through the file browser, reads it, reports it and remembers
// it in the save file; ends the SET option (INPUT_STATE 0). The chosen file is held for this
// program: one that another program holds, a link loop or a refused access is reported and the
// browser opens again.
void MATFILE();

// Derives the cell from UB and rewrites the whole MAT file from the shared records. Nothing is
// written (and a warning is given) while no MAT file has been opened in this run, when the file
// does not exist, or when a value does not fit its field; a failed or refused write (a
// read-only or hard-linked file) is reported and leaves the old file whole.
void WRITE_MATFILE();

// Loads the MAT file record by record into the shared records: 0 when read to its end, 1 when
// the file cannot be opened or holds a line too long for any MAT file (reported; nothing is
// taken from it). Bad records are reported and passed over; nothing is cleared. A
// file that was damaged or incomplete (a record it could not read, a missing record, fewer or
// more list entries than its count) is reported and its original kept beside it as
// NAME.mat.damaged (or .damaged2, ...); 1 when no such copy can be made.
[[nodiscard]] int READ_MATFILE();

// The hold on the MAT file in use: one program at a time works with a crystal's file.
struct MatFileHold {
    runtime::FileLock lock;  // held from the choice of the file to the choice of another
};

inline MatFileHold mat_file_hold{};

// Gives up the hold: the start-up state (tests start each case from it).
inline void reset_mat_file_hold() {
    runtime::release_lock(mat_file_hold.lock);
}

}  // namespace shell
