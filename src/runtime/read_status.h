// Status of a read from a typed line or a file record.
#pragma once

namespace runtime {

// 0 complete (or ended by a slash), negative when the line ended before all items were read,
// positive on an item that cannot be converted.
inline constexpr int READ_OK = 0;
inline constexpr int READ_END = -1;
inline constexpr int READ_ERROR = 1;

}  // namespace runtime
