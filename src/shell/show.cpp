/*
 * Answers a one-line command by scanning the input line for option words and calling the first
 * matching report in a table. Nothing is kept between calls, so unlike SET there is no dialogue to
 * continue.
 */
#include "shell/show.h"

#include <array>

#include "core/command_state.h"
#include "core/output.h"
#include "core/reports.h"
#include "core/window.h"
#include "crystal/cell_report.h"
#include "measure/listscan.h"
#include "runtime/fixed_text.h"
#include "shell/title_report.h"

namespace shell {

namespace {

// Gives LISTSCAN, which takes an argument, the parameterless form that the table's function
// pointers require.
void list_data_parameters() {
    measure::LISTSCAN(measure::LISTING_SHELLS);
}

bool holds(std::string_view line, std::string_view word) {
    return line.find(word) != std::string_view::npos;
}

// One row of the lookup table; an empty second word means the first alone is enough.
struct Report {
    std::string_view word;  // found anywhere in the upper-cased line
    std::string_view also;  // a second word that must be found too, or none
    void (*report)();
};

// Tested in this order; the first that holds decides (so MATRIX shows the MAT file).
constexpr std::array<Report, 11> REPORTS{{
    {"TITLE", "", DISPLAY_TITLE},
    {"WAVE", "", core::DISPLAY_WAVE},
    {"CENT", "", core::DISPLAY_CENTER_PARMS},
    {"UB", "", crystal::DISPLAY_UB},
    {"MAT", "", core::PRINT_MATFILE},
    {"CELL", "", crystal::DISPLAY_CELL},
    {"TYPE", "DEV", core::DISPLAY_DEVICE_TYPES},
    {"DEV", "", core::DISPLAY_DEVICE},
    {"LIMIT", "", core::DISPLAY_LIMITS},
    {"DATF", "", core::DISPLAY_DATFILE},
    {"DATA", "", list_data_parameters},
}};

}  // namespace

void SHOW() {
    runtime::FixedText<80>& line = core::COMMAND_STATE.INPUT_LINE;
    if (runtime::trimmed(line.columns(1, 5)).empty()) {
        core::WRITE_OUT_CR(1);
        core::WRITE_OUT(" OPTIONS FOR THE SHOW COMMAND ARE: ");
        core::WRITE_OUT_CR(1);
        core::WRITE_OUT(
            "TITLE  WAVE  CENTER  DEVICE  DATA  MATFILE  DATFILE  LOG  UB  DEV_TYPES LIMITS");
        return;
    }
    // The table's words are in capitals and the search is case-sensitive, so the shared input line
    // is converted in place first.
    runtime::upper_case(line);
    // The order settles overlaps: DEV_TYPES contains both TYPE and DEV and must meet the two-word
    // row before the plain DEV row, which would otherwise show the current device instead.
    for (const Report& r : REPORTS) {
        if (holds(line.view(), r.word) && (r.also.empty() || holds(line.view(), r.also))) {
            r.report();
            return;
        }
    }
    core::WRITE_OUT(" OPTION NOT RECOGNISED");
}

}  // namespace shell
