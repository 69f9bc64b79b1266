// Text reports of the settings and of the crystal's state, each a fixed block of console lines.
#pragma once

namespace shell {

// "Orientation Matrix:" and the rows of UB.
void DISPLAY_UB();
// " Cell   " with a, b, c, alpha, beta, gamma and the volume.
void DISPLAY_CELL();
// " Sigmas " with the standard deviations of the cell, in the layout of DISPLAY_CELL.
void DISPLAY_CELL_ESD();
// The centring parameters, then the wavelengths.
void DISPLAY_CENTER_PARMS();
// " Mat File is: " and the MAT file name.
void PRINT_MATFILE();
// The wavelength, or the alpha1/alpha2 doublet with its intensity ratio.
void DISPLAY_WAVE();
// The experiment title, up to its first run of six blanks.
void DISPLAY_TITLE();
// The sample device, the geometry mode and the chi and phi restrictions.
void DISPLAY_DEVICE();
// The chi and phi restrictions.
void DISPLAY_LIMITS();
// The table of sample devices with their default chi and phi ranges.
void DISPLAY_DEVICE_TYPES();

}  // namespace shell
