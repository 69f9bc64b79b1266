// Reading numbers from fixed columns of a record (Fw.d, Iw). Columns beyond the end of the
// line count as blanks; blanks inside a field are ignored and a blank field reads as 0.
#pragma once

#include <string_view>

#include "runtime/read_status.h"

namespace runtime {

// Fw.d from columns first..first+w-1 (1-based): a typed decimal point decides; without one
// the last d digits are decimals (Fw.0: the digits are the whole number). An exponent may
// follow (E, D or a sign: "1.5E2", "15-1"). Status READ_OK or READ_ERROR (a field that is
// not a number: letters, a sign or a point alone, a value beyond the range of a real);
// `value` is unchanged on error.
[[nodiscard]] int read_real_field(std::string_view line, int first, int w, int d, float& value);
// Iw from columns first..first+w-1: an optional sign and digits.
[[nodiscard]] int read_int_field(std::string_view line, int first, int w, int& value);
// The text of columns first..first+w-1, cut short at the end of the line (empty when the line
// ends before column `first`).
std::string_view field_text(std::string_view line, int first, int w);

}  // namespace runtime
