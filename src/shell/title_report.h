// The experiment title as SET TITLE and SHOW report it.
#pragma once

namespace shell {

// The experiment title, up to its first run of six blanks.
void DISPLAY_TITLE();

}  // namespace shell
