/*
 * Calls the installed hooks; with none, saving does nothing and the index request returns 1.
 */
#include "core/shell_hooks.h"

namespace core {

void save_matfile() {
    if (shell_hooks.write_matfile != nullptr) shell_hooks.write_matfile();
}

int setting_indices(Setting ang, Hkl& h) {
    if (shell_hooks.setting_indices == nullptr) return 1;
    return shell_hooks.setting_indices(ang, h);
}

}  // namespace core
