#include "runtime/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace runtime {

static std::string fitted(std::string s, int w) {
    if (w <= 0) return {};
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Rounds a digit string (no sign, may hold one '.') at `keep` digits after the point, ties
// away from zero as Fortran output does; the input carries many more exact digits.
static std::string round_digits(const std::string& exact, std::size_t point, std::size_t keep) {
    std::string digits;  // all digits, point removed
    for (char c : exact) {
        if (c != '.') digits += c;
    }
    const std::size_t cut = point + keep;  // digits kept
    const bool up = cut < digits.size() && digits[cut] >= '5';
    std::string kept = digits.substr(0, cut);
    if (up) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) {
            kept.insert(0, 1, '1');
        } else {
            ++kept[i - 1];
        }
    }
    return kept;
}

// |value| with d decimals, ties away from zero.
static std::string fixed_magnitude(double value, int d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d + 40, std::fabs(value));
    const std::string exact = buf;
    const std::size_t point = exact.find('.');
    std::string kept = round_digits(exact, point, static_cast<std::size_t>(d));
    const std::size_t int_digits = kept.size() - static_cast<std::size_t>(d);
    std::string s = kept.substr(0, int_digits) + "." + kept.substr(int_digits);
    if (s.front() == '.') s.insert(0, 1, '0');
    return s;
}

std::string I0(long long value) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return {buf, res.ptr};
}

std::string I(long long value, int w) {
    return fitted(I0(value), w);
}

std::string I(long long value, int w, int m) {
    std::string digits = I0(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < m) {
        digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    }
    if (value < 0) digits.insert(0, 1, '-');
    return fitted(digits, w);
}

std::string F(double value, int w, int d) {
    if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(w), '*');
    std::string s = fixed_magnitude(value, d);
    if (d == 0) s.pop_back();  // the point is added back below, after the digits
    // A value that rounds to zero is written without a sign.
    if (value < 0.0 && s.find_first_not_of("0.") != std::string::npos) s.insert(0, 1, '-');
    if (d == 0) s += '.';
    // Without room for it, the zero before the point is left out: F4.3 writes 0.5 as ".500".
    if (static_cast<int>(s.size()) > w) {
        const std::size_t zero = s.front() == '-' ? 1 : 0;
        if (s.size() > zero + 1 && s[zero] == '0' && s[zero + 1] == '.') s.erase(zero, 1);
    }
    return fitted(s, w);
}

std::string E(double value, int w, int d) {
    if (!std::isfinite(value) || d < 1) return std::string(static_cast<std::size_t>(w), '*');
    // d significant digits, rounded ties away from zero, behind the point: 0.ddddE+xx.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*E", d + 40, std::fabs(value));
    const std::string sci = buf;
    const auto epos = sci.find('E');
    int exponent = std::stoi(sci.substr(epos + 1)) + (value != 0.0 ? 1 : 0);
    std::string digits = round_digits(sci.substr(0, epos), 0, static_cast<std::size_t>(d));
    if (digits.size() > static_cast<std::size_t>(d)) {  // 9.99.. rounded up to 10.0..
        digits.pop_back();
        ++exponent;
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    const std::string sign = value < 0.0 ? "-" : "";
    std::string s = sign + "0." + digits + exp;
    if (static_cast<int>(s.size()) > w) s = sign + "." + digits + exp;
    return fitted(s, w);
}

std::string A(std::string_view text, int w) {
    if (w <= 0) return {};
    if (static_cast<int>(text.size()) >= w) return std::string(text.substr(0, w));
    return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + std::string(text);
}

std::string X(int n) {
    return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
}

}  // namespace runtime
