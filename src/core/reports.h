// Text reports of the shared records: the centring parameters, the wavelengths, the MAT file in
// use and the sample device, each a fixed block of console lines.
#pragma once

namespace core {

// The centring parameters, then the wavelengths.
void DISPLAY_CENTER_PARMS();
// " Mat File is: " and the MAT file name.
void PRINT_MATFILE();
// The wavelength, or the alpha1/alpha2 doublet with its intensity ratio.
void DISPLAY_WAVE();
// The sample device, the geometry mode and the chi and phi restrictions.
void DISPLAY_DEVICE();
// The chi and phi restrictions.
void DISPLAY_LIMITS();
// The table of sample devices with their default chi and phi ranges.
void DISPLAY_DEVICE_TYPES();

}  // namespace core
