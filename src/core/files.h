// The program and data directories, the save file and the choice of data and list files.
#pragma once

#include <fstream>

namespace core {

// Finds the program directory and reads the save file. Status 0, or 1 when the executable's
// directory cannot be found.
[[nodiscard]] int SET_DIRECTORY();
// Rewrites "oldparm.sav" with the MAT base name and the data directory.
void WRITE_SAVEFILE();
// SET DATF: the choice of the reflection data file.
void SET_DATFILE();
// Chooses a reflection list file and leaves it open for reading in LIST_FILE; 1 when one was
// opened, else 0.
[[nodiscard]] int OPEN_LISTFILE();

// The reflection list file, open from a successful OPEN_LISTFILE until its reader closes it.
inline std::ifstream LIST_FILE;

}  // namespace core
