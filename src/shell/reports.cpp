/*
 * Prints the cell as stored, without deriving it from UB first.
 */
#include "shell/reports.h"

#include <string>

#include "crystal/crystal_block.h"
#include "runtime/format.h"
#include "shell/output.h"

namespace shell {

void DISPLAY_CELL() {
    const auto& cell = crystal::CRYSTAL_BLOCK.CELL;
    // The line fills 72 columns: 8 of label, 3 x 10, 3 x 8, then 10.
    std::string line = " Cell   ";
    for (std::size_t k = 0; k < 3; ++k) line += runtime::F(cell[k], 10, 5);
    for (std::size_t k = 3; k < 6; ++k) line += runtime::F(cell[k], 8, 3);
    line += runtime::F(cell[6], 10, 4);
    WRITE_OUT_CR(2);
    WRITE_OUT(line);
}

}  // namespace shell
