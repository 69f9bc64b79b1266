// Reading numbers from fixed columns of a record (Fw.d, Iw). Columns beyond the end of the
// line count as blanks; blanks inside a field are ignored and a blank field reads as 0.
#pragma once

#include <string_view>

namespace runtime {

// Fw.d from columns first..first+w-1 (1-based): a typed decimal point decides; without one
// the last d digits are decimals (Fw.0: the digits are the whole number). Status 0 or
// READ_ERROR; `value` is unchanged on error.
[[nodiscard]] int read_real_field(std::string_view line, int first, int w, int d, float& value);
// Iw from columns first..first+w-1.
[[nodiscard]] int read_int_field(std::string_view line, int first, int w, int& value);
// The text of columns first..first+w-1, blank-filled past the end of the line.
std::string_view field_text(std::string_view line, int first, int w);

}  // namespace runtime
