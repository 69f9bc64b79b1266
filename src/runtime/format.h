// Fixed-width output fields: every console line, log entry and file record is built from these.
// A value too wide for its field is written as that many asterisks.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

// Iw: an integer right-justified in w columns.
std::string I(long long value, int w);
// Iw.m: at least m digits, zero-filled.
std::string I(long long value, int w, int m);
// Fw.d: a real right-justified in w columns with d decimals (Fw.0 ends in the point: "12.").
std::string F(double value, int w, int d);
// Ew.d: a real in exponent form, 0.ddddE+xx, right-justified in w columns.
std::string E(double value, int w, int d);
// Aw: a text in w columns, right-justified when shorter, its first w characters when longer.
std::string A(std::string_view text, int w);
// nX: n blanks.
std::string X(int n);

// The digits of an integer in its minimal width (a field of width 0).
std::string I0(long long value);

}  // namespace runtime
