// Directories and file names of the run.
#pragma once

#include "runtime/fixed_text.h"

namespace core {

struct FileNames {
    int LPROGDIR = 0;                    // used length of PROGDIR
    int LDATADIR = 0;                    // used length of DATADIR
    int LMAT = 0;                        // used length of MATNAME
    int LDAT = 0;                        // used length of DATFILE; 0 = no data file
    int MATOPEN = 0;                     // 1 once a MAT file has been opened in this run
    int LDATDIR = 0;                     // used length of DATDIR
    int DATSET = 0;                      // 1 = a data file has been chosen
    int LLISTDIR = 0;                    // used length of LISTDIR
    runtime::FixedText<255> PROGDIR{};   // executable's directory, with its final "/"
    runtime::FixedText<255> DATADIR{};   // data directory (MAT file, user log), final "/"
    runtime::FixedText<255> MATNAME{};   // MAT base name, no directory or extension
    runtime::FixedText<255> DATFILE{};   // reflection data file name with ".rfl"
    runtime::FixedText<255> DATDIR{};    // directory of the data file, final "/"
    runtime::FixedText<255> LISTFILE{};  // reflection list file name, no directory
    runtime::FixedText<255> LISTDIR{};   // directory of the list file, final "/"
};

inline FileNames FILE_NAMES{};

// Restores the start-up state (tests start each case from it).
inline void reset_file_names() {
    FILE_NAMES = {};
}

}  // namespace core
