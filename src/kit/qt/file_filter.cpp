/*
 * Turns the kit's filter string into file dialog entries: name_filters walks the pairs, and
 * patterns rewrites the pattern list of each.
 */
#include "kit/qt/file_filter.h"

#include "kit/qt/text.h"

namespace kit::qt {

static QString patterns(const QString& kit_patterns) {
    QStringList result;
    for (const QString& p : kit_patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = p.trimmed();
        if (pattern.isEmpty()) continue;
        result << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    return result.join(QLatin1Char(' '));
}

QStringList name_filters(std::string_view kit_filter) {
    const QStringList parts = qt_text(kit_filter).split(QLatin1Char('|'));
    QStringList filters;
    // Even parts are patterns, odd ones labels: "*.c;*.h|Sources" becomes "Sources (*.c *.h)". A
    // last pattern may lack its label, hence the bounds test below.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString pattern = patterns(parts[i]);
        // A pair with a blank pattern is dropped, label and all.
        if (pattern.isEmpty()) continue;
        const QString label = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        filters << (label.isEmpty() ? pattern : label) + QStringLiteral(" (") + pattern +
                       QLatin1Char(')');
    }
    return filters;
}

}  // namespace kit::qt
