#include "shell/title_report.h"

#include <string>

#include "core/output.h"
#include "measure/datacol_params.h"
#include "runtime/format.h"

namespace shell {

using runtime::F;
using runtime::I;

void DISPLAY_TITLE() {
    const std::string_view title = measure::DATACOL_PARAMS.TITLE.view();
    // The title ends at its first run of six blanks; at most 50 characters are shown.
    std::size_t length = title.find("      ");
    if (length == std::string_view::npos) length = title.size();
    if (length > 50) length = 50;
    if (length == 0) {
        core::WRITE_OUT("  No Experiment Title Is Set");
        return;
    }
    core::WRITE_OUT("   Experiment Title is: " + std::string(title.substr(0, length)));
}

}  // namespace shell
