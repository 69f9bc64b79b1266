/*
 * Passes the reset on to reset_cleaned_targets, the one record reset here.
 */
#include "runtime/records_reset.h"

#include "runtime/atomic_file.h"

namespace runtime {

void reset_runtime_records() {
    reset_cleaned_targets();
}

}  // namespace runtime
