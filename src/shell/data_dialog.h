// The data-collection parameter dialog of SET DATA: four tabs (scans, index limits, 2theta
// shells, standards) over DATA COLLECTION settings and the space-group symbol. Radio buttons
// and check boxes act on the records the moment they are clicked; the edit fields are read
// when OK closes the dialog, after which the space group is rebuilt and the settings listed.
#pragma once

#include <string>

#include "kit/dialog.h"

namespace shell {

// Template ids: the frame and its four pages.
inline constexpr int DLG_FRAME = 101;
inline constexpr int DLG_SCANS = 102;
inline constexpr int DLG_INDEX = 103;
inline constexpr int DLG_SHELLS = 104;
inline constexpr int DLG_STANDARDS = 105;

// The dialog as SET DATA opens it: its pages and controls, the callbacks on the records and the
// test of OK, every control filled from the records.
kit::Dialog make_data_dialog();

// Builds, runs and frees the dialog; with OK, reads its edit fields.
void RUN_DATA_DIALOG();
// Fills every control from the records.
void SET_VALUES_TO_DISPLAY(kit::Dialog& dialog);
// Reads the edit fields into the records, rebuilds the space group and lists the settings.
void READ_DATA_DIALOG(const kit::Dialog& dialog);
// Why OK may not take the edit fields: a value that the MAT file cannot hold, or one that would
// make a later scan divide by zero. "" when OK may close the dialog.
std::string data_dialog_refusal(const kit::Dialog& dialog);

}  // namespace shell
