// The scan plot of the real layout: the counts of the last step scan as squares over a labelled
// axis, the setting, scan type, rounded indices and peak of the scan, and the overlays of the
// centring (fitted curve, centre marker) in the same scale. The scale lives in GUI_BLOCK.
// In the virtual mode there is no scan panel and every routine here does nothing.
#pragma once

#include <span>

#include "core/vectors.h"

namespace core {

// Colour indices of the plot.
inline constexpr int PLOT_COLOUR_AXIS = 1;    // axis, ticks, labels and marker
inline constexpr int PLOT_COLOUR_POINTS = 2;  // measured points
inline constexpr int PLOT_COLOUR_FIT = 5;     // fitted curve of the centring

// Draws a new scan: the first n of the step positions x (degrees) and counts y, measured at
// the setting ang with the scan-type code type (1 omega/2theta, 2 omega, 3 chi, 4 phi,
// 5 2theta). Sets the scale for the overlays that follow.
void PLOTSCAN(const Setting& ang, std::span<const float> x, std::span<const float> y, int n,
              int type);
// The points as filled squares in the colour index given.
void PLOT_DATA_SYMBOL(std::span<const float> x, std::span<const float> y, int n, int colour);
// A polyline through the points in the colour index given, held within the frame.
void PLOT_DATA_LINE(std::span<const float> x, std::span<const float> y, int n, int colour);
// A vertical marker at the abscissa xm (degrees), labelled with it; nothing outside the scan.
void PLOT_MARKER(float xm);

}  // namespace core
