#include "runtime/number_text.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace runtime {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Number of digits at the start of s.
std::size_t digit_run(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && is_digit(s[n])) ++n;
    return n;
}

bool is_sign(char c) {
    return c == '+' || c == '-';
}

// Far beyond the range of any real: larger typed exponents are held at this size.
constexpr long long EXPONENT_LIMIT = 1'000'000;

// A real split into its parts: value = sign x mantissa x 10^exponent.
struct RealText {
    bool negative = false;
    std::string_view mantissa;  // digits with at most one point, at least one digit
    long long exponent = 0;     // typed exponent less the implied decimals
};

// The exponent after the mantissa: a letter E, D or Q with an optional sign, or a sign alone,
// then one or more digits. False when the text is anything else.
bool split_exponent(std::string_view s, long long& exponent) {
    if (std::string_view("EeDdQq").find(s.front()) != std::string_view::npos) {
        s.remove_prefix(1);
    } else if (!is_sign(s.front())) {
        return false;
    }
    bool negative = false;
    if (!s.empty() && is_sign(s.front())) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || digit_run(s) != s.size()) return false;
    exponent = 0;
    for (char c : s) exponent = std::min(exponent * 10 + (c - '0'), EXPONENT_LIMIT);
    if (negative) exponent = -exponent;
    return true;
}

bool split_real(std::string_view s, int implied_decimals, RealText& real) {
    if (!s.empty() && is_sign(s.front())) {
        real.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const std::size_t whole = digit_run(s);
    std::size_t length = whole;
    std::size_t fraction = 0;
    const bool point = length < s.size() && s[length] == '.';
    if (point) {
        fraction = digit_run(s.substr(length + 1));
        length += 1 + fraction;
    }
    if (whole + fraction == 0) return false;
    real.mantissa = s.substr(0, length);
    long long exponent = 0;
    if (length < s.size() && !split_exponent(s.substr(length), exponent)) return false;
    real.exponent = exponent - (point ? 0 : implied_decimals);
    return true;
}

// The power of ten of the first non-zero digit (the mantissa holds one).
long long leading_power(const RealText& real) {
    const std::string_view m = real.mantissa;
    const std::size_t point = std::min(m.find('.'), m.size());
    const std::size_t first = m.find_first_not_of("0.");
    const long long index = static_cast<long long>(first) - (first > point ? 1 : 0);
    return static_cast<long long>(point) - 1 - index + real.exponent;
}

template <class Real>
int converted(std::string_view text, int implied_decimals, Real& value) {
    RealText real;
    if (!split_real(text, implied_decimals, real)) return READ_ERROR;
    // One conversion of the whole decimal text, so the result is the nearest value.
    std::string decimal(real.mantissa);
    if (real.exponent != 0) {
        decimal += 'e';
        decimal += std::to_string(real.exponent);
    }
    Real v{};
    const char* last = decimal.data() + decimal.size();
    const auto res = std::from_chars(decimal.data(), last, v);
    if (res.ec == std::errc::result_out_of_range) {
        if (leading_power(real) >= 0) return READ_ERROR;  // beyond the largest value
        v = 0;                                            // below the smallest: zero
    } else if (res.ec != std::errc{} || res.ptr != last) {
        return READ_ERROR;
    }
    value = real.negative ? -v : v;
    return READ_OK;
}

}  // namespace

int parse_integer(std::string_view text, int& value) {
    std::string_view digits = text;
    if (!digits.empty() && is_sign(digits.front())) digits.remove_prefix(1);
    if (digits.empty() || digit_run(digits) != digits.size()) return READ_ERROR;
    if (text.front() == '+') text.remove_prefix(1);  // from_chars takes a minus sign only
    int v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc{}) return READ_ERROR;  // beyond the range of int
    value = v;
    return READ_OK;
}

int parse_real(std::string_view text, int implied_decimals, float& value) {
    return converted(text, implied_decimals, value);
}

int parse_real(std::string_view text, int implied_decimals, double& value) {
    return converted(text, implied_decimals, value);
}

}  // namespace runtime
