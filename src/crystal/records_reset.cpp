/*
 * Puts the crystal layer's shared state back to start-up values by delegating to the reset beside
 * each record.
 */
#include "crystal/records_reset.h"

#include "crystal/com_command.h"
#include "crystal/crystal_block.h"
#include "crystal/crystal_commands.h"
#include "crystal/indexing.h"
#include "crystal/space_group.h"
#include "crystal/symgen.h"
#include "crystal/transform.h"
#include "crystal/tth_refinement.h"

namespace crystal {

// A record left out here would carry its values into the next test case; afterwards
// SPACE_GROUP.NOPS is 0, as before any build.
void reset_crystal_records() {
    reset_crystal_block();
    reset_space_group();
    reset_symgen_ops();
    reset_om_dialogue();
    reset_com_dialogue();
    reset_tran_dialogue();
    reset_tlsq_dialogue();
    reset_indc_state();
}

}  // namespace crystal
