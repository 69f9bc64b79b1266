// Reading a text file line by line with a bound on the length of a line, so that a damaged
// file (a power loss's zeros, a binary file chosen by mistake) can neither fill the memory nor
// pass a line longer than any its reader expects.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace runtime {

// Results of read_bounded_line.
inline constexpr int LINE_READ = 0;
inline constexpr int LINE_AT_END = -1;   // the input holds no further line
inline constexpr int LINE_TOO_LONG = 2;  // the line holds more than the bound allows

// The next line of `in` into `line`, without its line end (LF, or CR LF written on another
// system); a last line without a line end is read too. A line of more than `max_bytes` bytes
// (its line end not counted) is not read whole: LINE_TOO_LONG, with at most `max_bytes` + 2 of
// its bytes consumed, so that a file with no line end is never read whole.
[[nodiscard]] int read_bounded_line(std::istream& in, std::size_t max_bytes, std::string& line);

}  // namespace runtime
