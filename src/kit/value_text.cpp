#include "kit/value_text.h"

#include <cmath>

#include "runtime/format.h"

namespace kit {

std::string shown_value(double value, int chars, int decimals) {
    if (decimals > 0) return runtime::F(value, chars, decimals);
    // Beyond this a rounded value no longer fits any field.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) {
        return std::string(static_cast<std::size_t>(chars), '*');
    }
    return runtime::I(std::llround(value), chars);
}

}  // namespace kit
