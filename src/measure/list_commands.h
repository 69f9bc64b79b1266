// The reflection list commands: listing, typed entries, sorting, deleting, the USE flags and
// the indices of the entries. Each is a command handler working on INPUT_LINE: a keyword line
// with arguments (columns 1 to 5 of INPUT_LINE not all blank) is acted on at once, the keyword
// alone asks its question, and an empty answer ends the question mode.
#pragma once

namespace measure {

// LIST: the whole list, one line per entry, or "LIST IS EMPTY".
void DISPLAY_LIST();
// INH: appends the reflection of typed indices at its calculated setting.
void INSERT_HKL();
// INA: appends typed setting angles with the indices they give under UB.
void INSERT_ANGLES();
// IND: appends typed indices with typed setting angles.
void INSERT_HKL_ANGLES();
// SORT: orders the entries by 2theta, ascending.
void SORT_LIST();
// DEL: deletes the entries named by list numbers and ranges.
void DELETE_LIST();
// USE: sets the USE flags of the entries named.
void USE_LIST();
// OMIT: clears the USE flags of the entries named.
void OMIT_LIST();
// INDL: indexes the list by hand or from UB, or clears its indices.
void INDEX_LIST();

}  // namespace measure
