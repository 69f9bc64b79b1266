// State and data files never left half-written by a crash or a full disk: a state file is
// replaced whole and stays what it was (the target of its links, its mode); a data file grows by
// whole records.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// Results of replace_file and lock_file.
inline constexpr int REPLACE_OK = 0;
inline constexpr int REPLACE_FAILED = 1;       // a step of the writing failed
inline constexpr int REPLACE_READ_ONLY = 2;    // the file has no write permission
inline constexpr int REPLACE_HARD_LINKED = 3;  // the file has other names (hard links)
inline constexpr int REPLACE_LINK_LOOP = 4;    // its symbolic links never reach a file
inline constexpr int REPLACE_NO_ACCESS = 5;    // a directory on its path refuses access
inline constexpr int LOCK_IN_USE = 6;          // another program holds the file's lock
inline constexpr int REPLACE_NOT_REGULAR = 7;  // a directory, FIFO or device, no file

// An exclusive hold on a state file, for as long as one program works with it: an open
// descriptor of the file with its flock. fd is -1 when nothing is held.
struct FileLock {
    int fd = -1;
};

// Writes `content` to a temporary file beside the file that `path` names (through its symbolic
// links), flushes it to the disk and renames it over that file with the old file's mode. The
// stale temporary files of that file left by a run that was killed are removed first (once per
// run). A file without write permission, or with other hard links (which a rename would split
// off), is not replaced. The old file is left as it was unless the status is REPLACE_OK, and
// after REPLACE_FAILED errno holds the cause (no space left, a file too large, ...), or 0 when no
// system call failed. When `lock` holds this file, the hold passes to the new file.
[[nodiscard]] int replace_file(const std::string& path, std::string_view content,
                               FileLock* lock = nullptr);

// A warning's text with the reason why a replacement or a lock failed, when there is more to
// say than that it failed: "TEXT: REASON", or TEXT alone. The reason of REPLACE_FAILED is the
// system's words for `error`, the errno that the failure left (none for 0).
std::string explained(std::string_view text, int status, int error = 0);

// Forgets which files' stale temporaries were removed: the next replacement of each looks again.
void reset_cleaned_targets();

// The file that `path` names, through its symbolic links; REPLACE_OK (a file that does not
// exist yet included), REPLACE_LINK_LOOP or REPLACE_NO_ACCESS.
[[nodiscard]] int link_target(const std::string& path, std::string& target);

// Takes the exclusive hold on an existing file: REPLACE_OK (also when `lock` holds it already),
// LOCK_IN_USE when another program holds it, or the status of link_target; REPLACE_NOT_REGULAR
// for anything but a regular file, REPLACE_FAILED when it cannot be opened. A hold on another file
// is released once the new one is taken.
[[nodiscard]] int lock_file(const std::string& path, FileLock& lock);

// Writes `content` to a new file beside the file that `path` names: its name and `suffix`, or,
// when that exists, its name, `suffix` and 2, 3, ...; never over an existing file. The name
// made, with its directory, in `copy`. REPLACE_OK or REPLACE_FAILED.
[[nodiscard]] int keep_copy(const std::string& path, std::string_view suffix,
                            std::string_view content, std::string& copy);

// Gives up the hold.
void release_lock(FileLock& lock);

// Results of append_whole.
inline constexpr int APPEND_DONE = 0;
inline constexpr int APPEND_NO_OPEN = 1;  // the file could neither be opened nor created
inline constexpr int APPEND_FAILED = 2;   // a write or the flush failed; the file is as before

// Appends `record` to the file at `path` whole or not at all. A file that does not exist yet is
// created holding `header` before the record, and an empty file gets `header` too; anything but
// a regular file is not opened (APPEND_NO_OPEN). The bytes go out at once and are flushed to the
// disk; when any step fails the file is cut back to its length before the call (a file created
// by the call is removed), so it always ends with its last whole record.
[[nodiscard]] int append_whole(const std::string& path, std::string_view header,
                               std::string_view record);

}  // namespace runtime
