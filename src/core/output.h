// Console output, notices, warnings, errors and the two logs. Every text the program shows goes
// through these routines; console lines also go to the user log.
#pragma once

#include <string_view>

namespace core {

// The title of the program's message and question boxes.
inline constexpr std::string_view BOX_TITLE = "DRAVIX04";

// One console line (up to its last non-blank character), also in the user log. A text wider
// than the console's 80 columns goes on in further lines, broken before a blank where it has
// one, so that nothing is lost.
void WRITE_OUT(std::string_view text);
// Up to 255 characters as console lines of 80 columns at most, broken as WRITE_OUT breaks them.
void WRITE_OUT_LONG(std::string_view text);
// n empty console lines.
void WRITE_OUT_CR(int n);
// A notice: instrument log, user log, and one console line not cut at 80.
void MESSAGE(std::string_view text);
// A warning: banner and text in both logs and on the console in the warning style.
void WARNING(std::string_view text);
// An error: sets ABORT, banner and text in both logs, error box; nothing on the console.
void ERRORLOG(std::string_view text);
// One time-stamped entry in the instrument log "dravix.log".
void INSTLOG(std::string_view text);
// One line in the user log (data directory + MAT base name + ".LOG").
void USERLOG(std::string_view text);

}  // namespace core
