// The fixed-pitch font of the console, the fields and the plot: asked for as such, so that the
// tables keep their columns whatever fonts a machine has.
#pragma once

#include <QFont>

namespace kit::qt {

// A fixed-pitch font of the given size (points; 0 keeps the font's own size).
QFont fixed_pitch_font(int point_size = 0);

// The same font of the named family, when this machine has that family in fixed pitch.
QFont fixed_pitch_font(const QString& family, int point_size);

}  // namespace kit::qt
