#include "runtime/format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace runtime {

namespace {

std::string asterisks(int w) {
    return std::string(w > 0 ? static_cast<std::size_t>(w) : 0, '*');
}

// The text right-justified in w columns, or w asterisks when it is wider.
std::string fitted(std::string s, int w) {
    if (w <= 0) return {};
    if (static_cast<int>(s.size()) > w) return asterisks(w);
    s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
    return s;
}

// Infinity and NaN as the Fortran run-time writes them.
std::string non_finite(double value, int w) {
    if (std::isnan(value)) return fitted("NaN", w);
    const bool negative = std::signbit(value);
    const int full = negative ? 9 : 8;  // "-Infinity", "Infinity"
    std::string text = w >= full ? "Infinity" : "Inf";
    if (negative) text.insert(0, 1, '-');
    return fitted(text, w);
}

// Number of decimals of the exact decimal expansion of a finite magnitude: with
// magnitude = m x 2^(e-53), m an integer, as many as the lowest set bit of m lies below the
// point. The last of them is a 5.
int exact_decimals(double magnitude) {
    int e = 0;
    const double f = std::frexp(magnitude, &e);
    const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
    const int lowest_bit = m == 0 ? 0 : e - 53 + std::countr_zero(m);
    return lowest_bit < 0 ? -lowest_bit : 0;
}

// A finite magnitude written with the given decimals, correctly rounded: its digits, the
// first `whole` of them before the point (a magnitude below 1 has the single whole digit 0).
struct Decimal {
    std::string digits;
    std::size_t whole = 0;
};

Decimal decimal_digits(double magnitude, int decimals) {
    char buf[1500];  // 309 whole digits and 1074 decimals at most
    const auto res =
        std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, decimals);
    Decimal d;
    d.digits.reserve(static_cast<std::size_t>(res.ptr - buf));
    for (const char* p = buf; p != res.ptr; ++p) {
        if (*p == '.') {
            d.whole = d.digits.size();
        } else {
            d.digits += *p;
        }
    }
    if (decimals == 0) d.whole = d.digits.size();
    return d;
}

// The first `keep` digits, rounded on the next one, ties away from zero; a carry out of the
// first digit makes the result one digit longer ("9996" kept to 3 is "1000").
std::string rounded(const std::string& digits, std::size_t keep) {
    std::string kept = digits.substr(0, keep);
    kept.resize(keep, '0');
    if (keep >= digits.size() || digits[keep] < '5') return kept;
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
        kept.insert(0, 1, '1');
    } else {
        ++kept[i - 1];
    }
    return kept;
}

bool all_zeros(std::string_view digits) {
    return digits.find_first_not_of('0') == std::string_view::npos;
}

// The exponent of Ew.d: "E+04", or "+104" beyond 99; empty beyond 999.
std::string exponent_text(int exponent) {
    const char sign = exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    if (magnitude > 999) return {};
    if (magnitude > 99) return sign + std::to_string(magnitude);
    return std::string{'E', sign, static_cast<char>('0' + magnitude / 10),
                       static_cast<char>('0' + magnitude % 10)};
}

// A number right-justified in w columns: the sign, the digits before the point, the point, the
// decimals and the exponent. An empty whole part is written as a 0 when there is room for it.
std::string number_field(bool negative, std::string_view whole, std::string_view decimals,
                         std::string_view exponent, int w) {
    const std::size_t bare =
        (negative ? 1 : 0) + whole.size() + 1 + decimals.size() + exponent.size();
    const bool zero = whole.empty() && bare < static_cast<std::size_t>(w);
    const std::size_t size = bare + (zero ? 1 : 0);
    if (size > static_cast<std::size_t>(w)) return asterisks(w);
    std::string s(static_cast<std::size_t>(w) - size, ' ');
    if (negative) s += '-';
    if (zero) s += '0';
    s += whole;
    s += '.';
    s += decimals;
    s += exponent;
    return s;
}

}  // namespace

std::string I0(long long value) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return {buf, res.ptr};
}

std::string I(long long value, int w) {
    return I(value, w, 1);
}

std::string I(long long value, int w, int m) {
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    std::string s;
    if (magnitude != 0 || m > 0) {
        char buf[32];
        const auto res = std::to_chars(buf, buf + sizeof buf, magnitude);
        s.assign(buf, res.ptr);
    }
    if (static_cast<int>(s.size()) < m) s.insert(0, static_cast<std::size_t>(m) - s.size(), '0');
    if (value < 0) s.insert(0, 1, '-');
    return fitted(s, w);
}

std::string F(double value, int w, int d) {
    if (w <= 0) return {};
    if (d < 0) return asterisks(w);
    if (!std::isfinite(value)) return non_finite(value, w);
    // Rounded to d decimals the value is correct except on an exact tie, which has d + 1
    // exact decimals: then those are written and the tie is rounded away from zero here.
    const double magnitude = std::fabs(value);
    const int exact = exact_decimals(magnitude);
    const Decimal x = decimal_digits(magnitude, exact == d + 1 ? exact : d);
    const std::string kept = rounded(x.digits, x.whole + static_cast<std::size_t>(d));
    const std::size_t whole = kept.size() - static_cast<std::size_t>(d);
    // Leading zeros of the whole part are dropped; Fw.0 keeps one, as a field needs a digit.
    const std::string_view digits = kept;
    std::size_t first = std::min(digits.find_first_not_of('0'), whole);
    if (first == whole && d == 0) first = whole - 1;
    const bool negative = value < 0.0 && !all_zeros(digits);
    return number_field(negative, digits.substr(first, whole - first), digits.substr(whole), "", w);
}

std::string F_shedding(double value, int w, int d) {
    std::string text = F(value, w, d);
    if (!std::isfinite(value)) return text;
    for (int fewer = d - 1; fewer >= 1 && text.find('*') != std::string::npos; --fewer) {
        text = F(value, w, fewer);
    }
    return text;
}

std::string E(double value, int w, int d) {
    if (w <= 0) return {};
    if (d < 1) return asterisks(w);
    if (!std::isfinite(value)) return non_finite(value, w);
    const double magnitude = std::fabs(value);
    const Decimal x = decimal_digits(magnitude, exact_decimals(magnitude));
    const std::size_t first = x.digits.find_first_not_of('0');
    std::string mantissa(static_cast<std::size_t>(d), '0');
    int exponent = 0;
    if (first != std::string::npos) {
        mantissa = rounded(x.digits.substr(first), static_cast<std::size_t>(d));
        exponent = static_cast<int>(x.whole) - static_cast<int>(first);
        if (mantissa.size() > static_cast<std::size_t>(d)) {  // 0.99996 rounded up to 0.1000E+01
            mantissa.pop_back();
            ++exponent;
        }
    }
    const std::string exp = exponent_text(exponent);
    if (exp.empty()) return asterisks(w);
    const bool negative = value < 0.0 && first != std::string::npos;
    return number_field(negative, "", mantissa, exp, w);
}

std::string A(std::string_view text, int w) {
    if (w <= 0) return {};
    if (static_cast<int>(text.size()) >= w) return std::string(text.substr(0, w));
    return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + std::string(text);
}

std::string X(int n) {
    return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
}

double finite_or_wide(double value) {
    return std::isfinite(value) ? value : TOO_WIDE;
}

}  // namespace runtime
