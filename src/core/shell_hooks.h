// What the subsystems below the shell need from above them: the shell installs these routines
// at start-up, so that a crystal command can save the MAT file and the status panel can show
// the indices of a setting without the lower layers knowing the shell or the crystal.
#pragma once

#include "core/vectors.h"

namespace core {

struct ShellHooks {
    void (*write_matfile)() = nullptr;                 // rewrites the whole MAT file
    int (*setting_indices)(Setting&, Hkl&) = nullptr;  // HCALC: indices of a setting, 0 = ok
};

inline ShellHooks shell_hooks{};

// Restores the start-up state (tests start each case from it).
inline void reset_shell_hooks() {
    shell_hooks = {};
}

// The shell's WRITE_MATFILE: derives the cell from UB and rewrites the MAT file.
void save_matfile();

// The indices of a setting under the orientation matrix: 0 when UB gives them.
[[nodiscard]] int setting_indices(Setting ang, Hkl& h);

}  // namespace core
