/*
 * Puts the measure layer back by calling the separate resets of its records in turn; a new record
 * needs its call added here, or its values outlive the reset.
 */
#include "measure/records_reset.h"

#include "measure/centring.h"
#include "measure/datacol.h"
#include "measure/datacol_params.h"
#include "measure/intall.h"
#include "measure/profile.h"
#include "measure/recentring.h"
#include "measure/std_data.h"

namespace measure {

void reset_measure_records() {
    reset_datacol_params();
    reset_lastom();
    reset_collection_dialogue();
    reset_sequence_numbering();
    reset_profile_dialogue();
    reset_collection_point();
    reset_centring_dialogue();
    reset_recentring_dialogues();
    reset_centring_file();
}

}  // namespace measure
