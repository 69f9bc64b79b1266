#include "kit/qt/fixed_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace kit::qt {

// The family is resolved once: the font database is slow to ask, and the answer stays. A family
// is taken when the database knows it as fixed-pitch and the font it gives is one; the
// database is asked first, so that no font is loaded in vain.
static QFont resolved_fixed_font() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // The platform's own fixed font, when it is one (the offscreen platform names none).
    if (QFontDatabase::isFixedPitch(font.family()) && QFontInfo(font).fixedPitch()) return font;
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::isFixedPitch(family)) continue;
        font.setFamily(family);
        if (QFontInfo(font).fixedPitch()) return font;
    }
    return font;
}

QFont fixed_pitch_font(int point_size) {
    static const QFont base = resolved_fixed_font();
    QFont font = base;
    if (point_size > 0) font.setPointSize(point_size);
    return font;
}

QFont fixed_pitch_font(const QString& family, int point_size) {
    QFont font = fixed_pitch_font(point_size);
    if (!QFontDatabase::hasFamily(family) || !QFontDatabase::isFixedPitch(family)) return font;
    font.setFamily(family);
    return QFontInfo(font).fixedPitch() ? font : fixed_pitch_font(point_size);
}

}  // namespace kit::qt
