#include "runtime/fixed_read.h"

#include <charconv>
#include <cmath>
#include <string>

#include "runtime/free_format.h"

namespace runtime {

std::string_view field_text(std::string_view line, int first, int w) {
    const auto start = static_cast<std::size_t>(first - 1);
    if (start >= line.size()) return {};
    return line.substr(start, static_cast<std::size_t>(w));
}

// The field without its blanks (blanks are null in formatted input).
static std::string packed(std::string_view field) {
    std::string s;
    for (char c : field) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') s += c;
    }
    return s;
}

int read_int_field(std::string_view line, int first, int w, int& value) {
    std::string s = packed(field_text(line, first, w));
    if (s.empty()) {
        value = 0;
        return READ_OK;
    }
    if (s.front() == '+') s.erase(0, 1);
    int v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || res.ec != std::errc{} || res.ptr != s.data() + s.size()) return READ_ERROR;
    value = v;
    return READ_OK;
}

int read_real_field(std::string_view line, int first, int w, int d, float& value) {
    std::string s = packed(field_text(line, first, w));
    if (s.empty()) {
        value = 0.0F;
        return READ_OK;
    }
    if (s.front() == '+') s.erase(0, 1);
    // Split off an exponent (E, D or a sign after the first character).
    std::size_t exp_at = std::string::npos;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || (i > 0 && (c == '+' || c == '-'))) {
            exp_at = i;
            break;
        }
    }
    std::string mantissa = s.substr(0, exp_at);
    std::string exponent;
    if (exp_at != std::string::npos) {
        exponent = s.substr(exp_at);
        if (exponent[0] != '+' && exponent[0] != '-') exponent.erase(0, 1);
        if (!exponent.empty() && exponent[0] == '+') exponent.erase(0, 1);
        if (exponent.empty()) return READ_ERROR;
    }
    int scale = 0;
    if (mantissa.find('.') == std::string::npos) scale = -d;  // implied decimals
    if (!exponent.empty()) {
        int e = 0;
        const auto r = std::from_chars(exponent.data(), exponent.data() + exponent.size(), e);
        if (r.ec != std::errc{} || r.ptr != exponent.data() + exponent.size()) return READ_ERROR;
        scale += e;
    }
    // Convert the decimal text exactly once, so the value is the nearest float.
    std::string text = mantissa + "E" + std::to_string(scale);
    if (mantissa.empty() || mantissa == "-" || mantissa == "." || mantissa == "-.") {
        return READ_ERROR;
    }
    float v = 0.0F;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc{} || res.ptr != text.data() + text.size()) return READ_ERROR;
    value = v;
    return READ_OK;
}

}  // namespace runtime
