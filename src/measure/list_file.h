// The reflection list file of the list collection: a text file made by the user, one
// reflection a line, h, k and l as three numbers in free format (more numbers are ignored).
#pragma once

#include <istream>

#include "core/vectors.h"

namespace measure {

// Results of read_list_reflection.
inline constexpr int LIST_LINE_READ = 0;
inline constexpr int LIST_FILE_END = 1;
inline constexpr int LIST_LINE_BAD = 2;   // fewer than three numbers, one that is no number, or
                                          // a line that cannot be read
inline constexpr int LIST_LINE_LONG = 3;  // longer than any list line (runtime::MAX_LINE)

// Reads the next reflection from the list file into h. Blank lines are passed over; line
// counts the lines read so far (the number of a bad or long line when it is returned). A bad
// line leaves h as it was.
[[nodiscard]] int read_list_reflection(std::istream& in, int& line, core::Hkl& h);

}  // namespace measure
