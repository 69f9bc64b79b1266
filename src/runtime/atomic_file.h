// State and data files never left half-written by a crash or a full disk: a state file is
// replaced whole, a data file grows by whole records.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// Writes `content` to a temporary file in the same directory, flushes it to the disk and
// renames it over `path`. Status 0 on success, 1 when any step failed (the old file is then
// left as it was).
[[nodiscard]] int replace_file(const std::string& path, std::string_view content);

// Results of append_whole.
inline constexpr int APPEND_DONE = 0;
inline constexpr int APPEND_NO_OPEN = 1;  // the file could neither be opened nor created
inline constexpr int APPEND_FAILED = 2;   // a write or the flush failed; the file is as before

// Appends `record` to the file at `path` whole or not at all. A file that does not exist yet is
// created holding `header` before the record. The bytes go out at once and are flushed to the
// disk; when any step fails the file is cut back to its length before the call (a file created
// by the call is removed), so it always ends with its last whole record.
[[nodiscard]] int append_whole(const std::string& path, std::string_view header,
                               std::string_view record);

}  // namespace runtime
