// The shell data collection (INTA): every reflection of the chosen shells of 2theta in the
// chosen quadrants and index order, filtered by the space group, with psi series and standards,
// and its resumption where an interrupted collection stopped.
//
// Where the collection stands (shell, indices, next psi position) is kept for the run and, when
// a data file is chosen, in a resume file beside it (the data file's name + ".resume"), written
// whole whenever a reflection is taken up, so that a program started again after a crash
// resumes too. The data file is the record of what was measured: the resume point only helps
// find the place, every number read from it is range-checked, and where it disagrees with the
// data file (a point that cannot be read, a data file shorter than the point, an offset off a
// record boundary, records since the offset of another reflection, a reflection that is not the
// walk's next after the last written, a start of the shell or a completion the file does not
// bear out, another sequence number) the collection goes on after the data file's last
// reflection, with a message naming the number. Sequence numbers go on from the data file's
// last. The point holds through a new orientation matrix of the same crystal (the walk goes in
// index order) and through the rounding of the MAT file; a change of the quadrants, the index
// order, the shells, the symmetry option, the psi settings or the MAT file starts a new
// collection. A shell started again into a data file that holds its reflections is asked for.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "measure/datacol.h"
#include "measure/shell_index.h"

namespace measure {

// The front end of INTA: works on INPUT_LINE and INPUT_STATE.
void RUN_INTALL();

// The collection: returns when done, stopped by the standards, or with ABORT set.
void INTALL();

// Where the shell collection stands and what that is valid for.
struct CollectionPoint {
    int shell = 0;          // shell of the point, 1 to 10; 0 = no point (start afresh)
    int at_start = 0;       // 1: at the start of the shell, no reflection taken up yet
    IndexTriple hkl{};      // the reflection in hand
    int psi_next = 1;       // its next psi position to measure (past the last: all measured)
    int complete = 0;       // 1 after a completed collection: the next one starts afresh
    long long offset = -1;  // data file length when the reflection in hand was taken up
    std::string datafile;   // the data file that offset belongs to (not in the resume file)
    int iseq = 0;           // ISEQ then
    // What the point is valid for: the collection's settings as the MAT file stores them.
    std::string settings;
};

// The settings that make a collection, as the MAT file stores them: quadrants, index order,
// shells, symmetry option, psi settings, and the MAT file's name.
std::string collection_settings();

// Where the shell collection stands, for the run (and in the resume file).
inline CollectionPoint collection_point{};

// Forgets the point: the start-up state (tests start each case from it).
inline void reset_collection_point() {
    collection_point = {};
}

// The resume file's text of a point, and the point from such a text: false when it cannot be
// read or a number lies outside its range.
std::string resume_text(const CollectionPoint& p);
bool read_resume_text(const std::string& text, CollectionPoint& p);

// No line of a resume file is longer than this (the settings and the MAT file's name).
inline constexpr std::size_t RESUME_LINE_BYTES = 1024;

// Results of read_resume.
inline constexpr int RESUME_READ = 0;
inline constexpr int RESUME_DAMAGED = 1;    // it cannot be read or a number is out of range
inline constexpr int RESUME_LONG_LINE = 2;  // a line is longer than RESUME_LINE_BYTES

// The point from a resume file, read line by line with each line bounded; `line` gives the
// number of the over-long line.
[[nodiscard]] int read_resume(std::istream& in, CollectionPoint& p, int& line);

}  // namespace measure
