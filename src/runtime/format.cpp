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

std::string I0(long long value) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return {buf, res.ptr};
}

std::string I(long long value, int w) { return fitted(I0(value), w); }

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
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d, value);
    std::string s = buf;
    // A value that rounds to zero is written without a sign.
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    if (d == 0) s += '.';
    // Without room for it, the zero before the point is left out: F4.3 writes 0.5 as ".500".
    if (static_cast<int>(s.size()) > w) {
        const bool negative = s.front() == '-';
        const std::size_t zero = negative ? 1 : 0;
        if (s.size() > zero + 1 && s[zero] == '0' && s[zero + 1] == '.') s.erase(zero, 1);
    }
    return fitted(s, w);
}

std::string E(double value, int w, int d) {
    if (!std::isfinite(value) || d < 1) return std::string(static_cast<std::size_t>(w), '*');
    // d significant digits, correctly rounded, then shifted behind the point: 0.ddddE+xx.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", d - 1, std::fabs(value));
    const std::string sci = buf;
    const auto epos = sci.find('E');
    std::string digits;
    for (char c : sci.substr(0, epos)) {
        if (c != '.') digits += c;
    }
    int exponent = std::stoi(sci.substr(epos + 1)) + (value != 0.0 ? 1 : 0);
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

std::string X(int n) { return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' '); }

}  // namespace runtime
