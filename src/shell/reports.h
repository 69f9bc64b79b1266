// The text reports of the settings and the crystal's state.
#pragma once

namespace shell {

// Two empty lines and the cell: " Cell   ", a, b, c as 3F10.5, the angles as 3F8.3 and the
// volume as F10.4.
void DISPLAY_CELL();

}  // namespace shell
