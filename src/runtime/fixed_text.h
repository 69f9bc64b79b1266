// Fixed-length, blank-padded texts as the records hold them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/characters.h"

namespace runtime {

// The text up to its last non-blank character.
constexpr std::string_view trimmed(std::string_view s) {
    const auto end = s.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

// A text of exactly N characters, blank-filled on the right; longer assignments are cut between
// two letters, so that a letter of a name that would not fit whole is left out.
template <std::size_t N>
class FixedText {
  public:
    constexpr FixedText() { chars_.fill(' '); }
    constexpr FixedText(std::string_view s) { assign(s); }  // NOLINT: texts convert freely

    constexpr void assign(std::string_view s) {
        chars_.fill(' ');
        const std::string_view kept = leading_bytes(s, N);
        std::copy_n(kept.begin(), kept.size(), chars_.begin());
    }
    constexpr FixedText& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    constexpr void blank() { chars_.fill(' '); }

    // All N characters, blanks included.
    constexpr std::string_view view() const { return {chars_.data(), N}; }
    // Up to the last non-blank character.
    constexpr std::string_view trimmed() const { return runtime::trimmed(view()); }
    // Number of characters up to the last non-blank one.
    constexpr std::size_t used_length() const { return trimmed().size(); }
    constexpr bool is_blank() const { return used_length() == 0; }
    std::string str() const { return std::string(trimmed()); }

    // 1-based character access, as column numbers are counted.
    constexpr char& operator()(std::size_t col) { return chars_[col - 1]; }
    constexpr char operator()(std::size_t col) const { return chars_[col - 1]; }
    // Columns first..last (1-based, inclusive), cut at column N; empty when first is 0, past
    // N or after last.
    constexpr std::string_view columns(std::size_t first, std::size_t last) const {
        if (first < 1 || first > N || first > last) return {};
        return view().substr(first - 1, std::min(last, N) - first + 1);
    }

    static constexpr std::size_t size() { return N; }
    friend constexpr bool operator==(const FixedText&, const FixedText&) = default;

  private:
    std::array<char, N> chars_{};
};

// The letters a to z of the text in upper case; other characters stay as they are.
template <std::size_t N>
constexpr void upper_case(FixedText<N>& text) {
    for (std::size_t col = 1; col <= N; ++col) {
        if (text(col) >= 'a' && text(col) <= 'z')
            text(col) = static_cast<char>(text(col) - 'a' + 'A');
    }
}

}  // namespace runtime
