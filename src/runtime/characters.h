// Texts counted in characters. Names may hold letters beyond ASCII, kept as UTF-8, where one
// letter takes two to four bytes: a text cut to a field must end between two characters, never
// inside one, or the console, the logs and the window show half a letter.
#pragma once

#include <cstddef>
#include <string_view>

namespace runtime {

// The number of bytes of the character that starts at byte `at` of the text: a UTF-8 lead byte
// with the continuation bytes that follow it, as many as it announces; any other byte (ASCII,
// a stray continuation byte, a byte of another 8-bit code) is a character of its own.
constexpr std::size_t character_bytes(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t announced = lead >= 0xF0 && lead < 0xF8   ? 4
                                  : lead >= 0xE0 && lead < 0xF0 ? 3
                                  : lead >= 0xC0 && lead < 0xE0 ? 2
                                                                : 1;
    std::size_t n = 1;
    while (n < announced && at + n < text.size() &&
           (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) {
        ++n;
    }
    return n;
}

// The number of characters of the text.
constexpr std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += character_bytes(text, at)) ++count;
    return count;
}

// The first `n` characters of the text (the whole text when it has no more).
constexpr std::string_view leading_characters(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < n && at < text.size(); ++k) at += character_bytes(text, at);
    return text.substr(0, at);
}

// The longest start of the text of at most `bytes` bytes that ends between two characters: a
// text cut to a field of that many bytes.
constexpr std::string_view leading_bytes(std::string_view text, std::size_t bytes) {
    std::size_t at = 0;
    while (at < text.size() && at + character_bytes(text, at) <= bytes) {
        at += character_bytes(text, at);
    }
    return text.substr(0, at);
}

}  // namespace runtime
