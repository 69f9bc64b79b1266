#include "kit/records_reset.h"

namespace kit {

// The kit keeps no records: its one state is the backend, chosen by the program's main.
void reset_kit_records() {}

}  // namespace kit
