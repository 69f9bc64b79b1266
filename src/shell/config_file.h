// The instrument configuration file "DIFPROF.DAT" in the program directory.
#pragma once

namespace shell {

// Reads the configuration into the shared records. Status 0, or 1 when start-up must end (the
// reason has been reported on the console or through ERRORLOG).
[[nodiscard]] int READ_DIFPROF();

}  // namespace shell
