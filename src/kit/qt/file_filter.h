// The file browser's filter: the kit writes pattern and label pairs joined by "|"
// ("*.lst|List File|*.*|All Files"); the file dialog wants "List File (*.lst)" entries.
#pragma once

#include <QStringList>
#include <string_view>

namespace kit::qt {

// One dialog filter per pair; blanks around patterns and labels are dropped, several patterns
// of one pair may be separated by ";" and "*.*" stands for every file, as it did where the
// filters were written. A pattern without a label is its own label.
QStringList name_filters(std::string_view kit_filter);

}  // namespace kit::qt
