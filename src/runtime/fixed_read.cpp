/*
 * Reads numbers from record columns: the columns are cut out, their blanks dropped, and the rest
 * goes to the number parser, whose status is passed on.
 */
#include "runtime/fixed_read.h"

#include <string>

#include "runtime/number_text.h"

namespace runtime {

std::string_view field_text(std::string_view line, int first, int w) {
    if (first < 1 || w < 1) return {};
    const auto start = static_cast<std::size_t>(first - 1);
    if (start >= line.size()) return {};
    // substr stops at the end of the line: columns 8 to 12 of a 10-character line give columns 8
    // to 10.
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
    const std::string s = packed(field_text(line, first, w));
    if (s.empty()) {
        value = 0;
        return READ_OK;
    }
    return parse_integer(s, value);
}

int read_real_field(std::string_view line, int first, int w, int d, float& value) {
    // Blanks go before `d` is applied: "1 25" with d = 2 becomes "125" and reads as 1.25.
    const std::string s = packed(field_text(line, first, w));
    if (s.empty()) {
        value = 0.0F;
        return READ_OK;
    }
    return parse_real(s, d, value);
}

}  // namespace runtime
