#include "core/matfile_layout.h"

#include <cmath>
#include <string>

#include "runtime/format.h"

namespace core {

namespace {

// A value its field holds so that the reader gets it back: finite, and not asterisks.
bool fits(double value, const std::string& text) {
    return std::isfinite(value) && text.find('*') == std::string::npos;
}

}  // namespace

std::string matfile_field(MatField f, double value) {
    if (f.d != MAT_INTEGER) {
        // The reader takes the written point, so fewer decimals read back as written.
        return f.sheds_decimals ? runtime::F_shedding(value, f.w, f.d)
                                : runtime::F(value, f.w, f.d);
    }
    // Beyond the range of the integers no field is wide enough.
    if (std::fabs(value) >= 1.0e18) return std::string(static_cast<std::size_t>(f.w), '*');
    return runtime::I(std::isfinite(value) ? static_cast<long long>(value) : 0, f.w);
}

bool matfile_field_holds(MatField f, double value) {
    return fits(value, matfile_field(f, value));
}

namespace {

// Whether every value is a finite number that fits its field of the layout.
bool fields_hold(std::span<const MatField> layout, std::span<const float> values) {
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (!matfile_field_holds(layout[k], values[k])) return false;
    }
    return true;
}

}  // namespace

bool matfile_holds(const Mat3& ub, std::span<const float> cell) {
    for (int i = 1; i <= 3; ++i) {
        if (!fields_hold(UB_LAYOUT, std::array<float, 3>{ub(i, 1), ub(i, 2), ub(i, 3)})) {
            return false;
        }
    }
    return cell.empty() || fields_hold(CELL_LAYOUT, cell);
}

}  // namespace core
