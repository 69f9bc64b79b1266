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
// Chooses a reflection list file and leaves it open for reading in LIST_FILE.stream; 1 when one
// was opened, else 0.
[[nodiscard]] int OPEN_LISTFILE();

// The reflection list file and the choice of it.
struct ListFile {
    std::ifstream stream;  // open from a successful OPEN_LISTFILE until its reader closes it
    int chosen = 0;        // 1 when the last choice succeeded: the next browser starts at that file
};

inline ListFile LIST_FILE{};

// Closes the list file and forgets the choice of one: the start-up state.
inline void reset_list_file() {
    if (LIST_FILE.stream.is_open()) LIST_FILE.stream.close();
    LIST_FILE.stream.clear();
    LIST_FILE.chosen = 0;
}

}  // namespace core
