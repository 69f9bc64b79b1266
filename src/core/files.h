// The program and data directories, the save file and the choice of data and list files.
#pragma once

#include <string>
#include <string_view>

#include "runtime/text_file.h"

namespace core {

// Finds the program directory and reads the save file. Status 0, or 1 when the executable's
// directory cannot be found.
[[nodiscard]] int SET_DIRECTORY();
// Rewrites "oldparm.sav" with the MAT base name and the data directory.
void WRITE_SAVEFILE();
// SET DATF: the choice of the reflection data file.
void SET_DATFILE();
// Chooses a reflection list file and leaves it open for reading in LIST_FILE.file; 1 when one
// was opened, else 0.
[[nodiscard]] int OPEN_LISTFILE();

// The reports of a file given by name that cannot serve (KIND is "DATA FILE", "MAT FILE", ...):
// " KIND NAME IS NOT A REGULAR FILE" (a directory, FIFO or device), and " KIND NAME LINE n IS
// TOO LONG" (a line beyond runtime::MAX_LINE: no text file of the program's). The name is whole;
// a long one goes on in the console's next line.
std::string not_regular_text(std::string_view kind, std::string_view name);
std::string long_line_text(std::string_view kind, std::string_view name, int line);

// The reflection list file and the choice of it.
struct ListFile {
    runtime::InputFile file;  // open from a successful OPEN_LISTFILE until its reader closes it
    int chosen = 0;  // 1 when the last choice succeeded: the next browser starts at that file
};

inline ListFile LIST_FILE{};

// Closes the list file and forgets the choice of one: the start-up state.
inline void reset_list_file() {
    LIST_FILE.file.close();
    LIST_FILE.chosen = 0;
}

}  // namespace core
