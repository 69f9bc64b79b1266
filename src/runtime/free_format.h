// Free-format (list-directed) reading of typed lines and file records.
//
// Items are separated by blanks or commas; an empty item (two commas in a row) leaves its
// variable unchanged; a slash ends the list and leaves the remaining variables unchanged;
// r*v stands for r copies of v and r* for r empty items. Texts may be quoted.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "runtime/fixed_text.h"

namespace runtime {

// Status of a read: 0 complete (or ended by a slash), negative when the line ended before
// all items were read, positive on an item that cannot be converted.
inline constexpr int READ_OK = 0;
inline constexpr int READ_END = -1;
inline constexpr int READ_ERROR = 1;

// One variable to be filled by a free-format read.
class ListTarget {
  public:
    ListTarget(int& v) : target_(&v) {}             // NOLINT: targets convert from variables
    ListTarget(float& v) : target_(&v) {}           // NOLINT
    ListTarget(double& v) : target_(&v) {}          // NOLINT
    ListTarget(std::string& v) : target_(&v) {}     // NOLINT
    ListTarget(std::span<float> v) : target_(v) {}  // NOLINT: each element one item
    ListTarget(std::span<int> v) : target_(v) {}    // NOLINT: each element one item
    template <std::size_t N>
    ListTarget(FixedText<N>& v)  // NOLINT
        : target_(TextSink{
              &v, [](void* t, std::string_view s) { static_cast<FixedText<N>*>(t)->assign(s); }}) {}

    // Number of items this target takes.
    std::size_t count() const;
    // Stores item k of this target; false when the text cannot be converted.
    bool store(std::size_t k, std::string_view text) const;

  private:
    struct TextSink {
        void* text;
        void (*assign)(void*, std::string_view);
    };
    std::variant<int*, float*, double*, std::string*, std::span<float>, std::span<int>, TextSink>
        target_;
};

[[nodiscard]] int read_list(std::string_view line, std::initializer_list<ListTarget> targets);

}  // namespace runtime
