#include "core/shell_hooks.h"

namespace core {

void WRITE_MATFILE() {
    if (SHELL_HOOKS.write_matfile != nullptr) SHELL_HOOKS.write_matfile();
}

int setting_indices(Setting ang, Hkl& h) {
    if (SHELL_HOOKS.setting_indices == nullptr) return 1;
    return SHELL_HOOKS.setting_indices(ang, h);
}

}  // namespace core
