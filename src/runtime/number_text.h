// Numbers as typed in an input field or a free-format item, without blanks:
// integers (12, -12, +12) and reals (12, 12., -.5, 1.5E3, 1.5e-3, 1.5D3, 1.5Q3, and 1.5+3 or
// 1.5-3, an exponent given by its sign alone).
#pragma once

#include <string_view>

#include "runtime/read_status.h"

namespace runtime {

// An optional sign and one or more digits, within the range of int. READ_OK or READ_ERROR;
// `value` is unchanged on error.
[[nodiscard]] int parse_integer(std::string_view text, int& value);

// A real. Without a decimal point the last `implied_decimals` digits are decimals ("123" with 2
// reads 1.23, "123E1" 12.3); a typed point decides. The value is the one nearest to the decimal
// text. Infinity, NaN and values beyond the type's range are errors, so that no such value
// reaches a setting or a motor; values too small for the type read as zero. READ_OK or
// READ_ERROR; `value` is unchanged on error.
[[nodiscard]] int parse_real(std::string_view text, int implied_decimals, float& value);
[[nodiscard]] int parse_real(std::string_view text, int implied_decimals, double& value);

}  // namespace runtime
