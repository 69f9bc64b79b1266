// Fixed-width output fields: every console line, log entry and file record is built from these.
// A value too wide for its field is written as that many asterisks. Reals are rounded from
// their exact binary value, ties away from zero (2.25 in F6.1 is "   2.3"); a value that rounds
// to zero is written without a minus sign. Infinity and NaN are written as the Fortran
// run-time writes them ("Inf" or "Infinity", "NaN", right-justified), asterisks when the field
// is too narrow even for that.
#pragma once

#include <limits>
#include <string>
#include <string_view>

namespace runtime {

// A value too wide for any field: written as asterisks whatever the field.
inline constexpr float TOO_WIDE = std::numeric_limits<float>::max();

// The value itself when it is finite, else TOO_WIDE: a result that is no number is shown as
// asterisks, never as Infinity or NaN.
double finite_or_wide(double value);

// Iw: an integer right-justified in w columns.
std::string I(long long value, int w);
// Iw.m: at least m digits, zero-filled (Iw.0 writes the value 0 as w blanks).
std::string I(long long value, int w, int m);
// Fw.d: a real right-justified in w columns with d decimals (Fw.0 ends in the point: "12.").
// Without room for it the zero before the point is left out: 0.5 in F4.3 is ".500".
std::string F(double value, int w, int d);
// Fw.d, or for a finite value too wide for d decimals the same w columns with fewer decimals
// (at least one), so that a reader of Fw.d, taking the written point, gets the value back.
std::string F_shedding(double value, int w, int d);
// Ew.d: a real in exponent form, 0.ddddE+xx with d digits, right-justified in w columns; an
// exponent beyond 99 is written as 0.dddd+xxx. The zero before the point is left out without
// room for it.
std::string E(double value, int w, int d);
// Aw: a text in w columns, right-justified when shorter, its first w characters when longer.
std::string A(std::string_view text, int w);
// nX: n blanks.
std::string X(int n);

// The digits of an integer in its minimal width (a field of width 0).
std::string I0(long long value);

}  // namespace runtime
