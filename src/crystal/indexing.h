// Indexing with a known cell (the command INDC): the orientation matrix of a crystal whose cell
// is known and whose list reflections carry no trusted indices.
//
// Index triples are searched for two used list reflections that fit their observed 2theta and
// the angle between their observed directions; every fitting pair gives a trial matrix, and the
// trial that indexes most used reflections (the first that indexes all of them ends the search)
// becomes UB. The cell, the list and the MAT file are left alone: the next command that rewrites
// the MAT file saves the new matrix and derives the cell from it again.
#pragma once

#include <array>

#include "core/reflection_list.h"
#include "crystal/vectors.h"

namespace crystal {

// The command INDC, pending code 31. The keyword selects the used reflections and asks for the
// 2theta and angle tolerances (kept from one INDC to the next); the answer runs the search and
// prints every selected reflection under the final matrix. A search that finds no candidate or
// ends early leaves UB as it was before INDC. Tolerances outside the range that keeps the search
// meaningful are refused and asked for again; a search whose index limits, fitting indices,
// compared index pairs or trial matrices pass their bounds stops with its reason.
void INDXC();

// The threads of INDC's search over pairs of reflections: 0 (at start) one per core. The
// answer is the same for any number, and for fewer when the system refuses to start some (a
// process limit): the search runs on those that started, or on the calling thread alone.
void use_search_threads(int count);

// The bounds of time of INDC's search on the given number of threads: the index pairs it may
// compare and the trial matrices it may form, each about two minutes' work on any machine (times
// `share`, 1 but in benchmarks).
struct SearchBounds {
    long long pairs = 0;
    long long trials = 0;
};
SearchBounds search_bounds(int threads, double share = 1.0);

// What INDC keeps from the keyword to the answer, and its tolerances for the whole run.
struct IndcState {
    std::array<int, core::MAX_REFLECTIONS> IPOINT{};  // list numbers of the selected entries
    int NSEL = 0;                                     // number of selected entries
    float TOL_2THETA = 0.0F;                          // degrees; 0 until the first answer
    float TOL_ANGLE = 0.0F;                           // degrees between two directions
    Mat3 GSTAR{};                                     // reciprocal metric of the cell
    int THREADS = 0;           // threads of the search over pairs; 0: one per core
    double BOUND_SHARE = 1.0;  // share of the search's bounds of time (benchmarks shorten them)
};

inline IndcState INDC_STATE{};

// Restores the start-up state (tests start each case from it).
inline void reset_indc_state() {
    INDC_STATE = {};
}

}  // namespace crystal
