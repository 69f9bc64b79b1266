// Replacing a state file whole: a crash or a full disk never leaves it half-written.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// Writes `content` to a temporary file in the same directory, flushes it to the disk and
// renames it over `path`. Status 0 on success, 1 when any step failed (the old file is then
// left as it was).
[[nodiscard]] int replace_file(const std::string& path, std::string_view content);

}  // namespace runtime
