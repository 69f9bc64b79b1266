// Text reports of the orientation matrix and the cell, each a fixed block of console lines.
#pragma once

namespace crystal {

// "Orientation Matrix:" and the rows of UB.
void DISPLAY_UB();
// " Cell   " with a, b, c, alpha, beta, gamma and the volume.
void DISPLAY_CELL();
// " Sigmas " with the standard deviations of the cell, in the layout of DISPLAY_CELL.
void DISPLAY_CELL_ESD();

}  // namespace crystal
