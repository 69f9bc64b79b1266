#include "serial/records_reset.h"

namespace serial {

// The serial layer keeps no records: its open ports are handles, closed by their own close.
void reset_serial_records() {}

}  // namespace serial
