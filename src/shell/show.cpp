#include "shell/show.h"

#include <array>

#include "measure/listscan.h"
#include "runtime/fixed_text.h"
#include "shell/command_state.h"
#include "shell/output.h"
#include "shell/reports.h"
#include "shell/window.h"

namespace shell {

namespace {

void list_data_parameters() {
    measure::LISTSCAN(measure::LISTING_SHELLS);
}

bool holds(std::string_view line, std::string_view word) {
    return line.find(word) != std::string_view::npos;
}

struct Report {
    std::string_view word;  // found anywhere in the upper-cased line
    std::string_view also;  // a second word that must be found too, or none
    void (*report)();
};

// Tested in this order; the first that holds decides (so MATRIX shows the MAT file).
constexpr std::array<Report, 11> REPORTS{{
    {"TITLE", "", DISPLAY_TITLE},
    {"WAVE", "", DISPLAY_WAVE},
    {"CENT", "", DISPLAY_CENTER_PARMS},
    {"UB", "", DISPLAY_UB},
    {"MAT", "", PRINT_MATFILE},
    {"CELL", "", DISPLAY_CELL},
    {"TYPE", "DEV", DISPLAY_DEVICE_TYPES},
    {"DEV", "", DISPLAY_DEVICE},
    {"LIMIT", "", DISPLAY_LIMITS},
    {"DATF", "", DISPLAY_DATFILE},
    {"DATA", "", list_data_parameters},
}};

}  // namespace

void SHOW() {
    runtime::FixedText<80>& line = COMMAND_STATE.INPUT_LINE;
    if (runtime::trimmed(line.columns(1, 5)).empty()) {
        WRITE_OUT_CR(1);
        WRITE_OUT(" OPTIONS FOR THE SHOW COMMAND ARE: ");
        WRITE_OUT_CR(1);
        WRITE_OUT("TITLE  WAVE  CENTER  DEVICE  DATA  MATFILE  DATFILE  LOG  UB  DEV_TYPES LIMITS");
        return;
    }
    runtime::upper_case(line);
    for (const Report& r : REPORTS) {
        if (holds(line.view(), r.word) && (r.also.empty() || holds(line.view(), r.also))) {
            r.report();
            return;
        }
    }
    WRITE_OUT(" OPTION NOT RECOGNISED");
}

}  // namespace shell
