// The listing of the scan and data-collection parameters shown before a collection.
#pragma once

namespace measure {

// What the listing is for: it shows the psi series and the shells only where they are used.
inline constexpr int LISTING_SHELLS = 1;       // shell collection (INTA), SHOW DATA, the dialog
inline constexpr int LISTING_REFLECTIONS = 2;  // typed and list collections (INTS, INTL)
inline constexpr int LISTING_PSI = 3;          // psi series (PSI)

void LISTSCAN(int mode);

}  // namespace measure
