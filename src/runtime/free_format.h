// Free-format (list-directed) reading of typed lines and file records.
//
// Items are separated by blanks or commas (a comma with blanks around it is one separator); an
// empty item (a comma at the start of the line or two commas in a row) leaves its variable
// unchanged; a slash ends the list and leaves the remaining variables unchanged; r*v stands
// for r copies of v and r* for r empty items. Texts may be quoted with ' or " (a doubled quote
// stands for itself, a quoted text may hold blanks, commas and slashes); an unquoted text ends
// at a blank, a comma or a slash. Numbers are read as number_text.h describes; a quoted item
// is never a number. Items are taken in order, as the variables ask for them: the rest of the
// line is not looked at.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/fixed_text.h"
#include "runtime/read_status.h"

namespace runtime {

// One variable, or one array of variables, to be filled by a free-format read.
class ListTarget {
  public:
    ListTarget(int& v) : target_(std::span<int>(&v, 1)) {}        // NOLINT: targets convert
    ListTarget(float& v) : target_(std::span<float>(&v, 1)) {}    // NOLINT  from variables
    ListTarget(double& v) : target_(std::span<double>(&v, 1)) {}  // NOLINT
    ListTarget(std::string& v) : target_(&v) {}                   // NOLINT
    ListTarget(std::span<int> v) : target_(v) {}                  // NOLINT: each element
    ListTarget(std::span<float> v) : target_(v) {}                // NOLINT  one item
    ListTarget(std::span<double> v) : target_(v) {}               // NOLINT
    template <std::size_t N>
    ListTarget(FixedText<N>& v)  // NOLINT
        : target_(TextSink{
              &v, [](void* t, std::string_view s) { static_cast<FixedText<N>*>(t)->assign(s); }}) {}

    // Number of items this target takes.
    std::size_t count() const;
    // Whether this target is a text (which takes quoted items too).
    bool takes_text() const;
    // Stores item k of this target; false when the text cannot be converted (the variable is
    // then unchanged).
    bool store(std::size_t k, std::string_view text) const;

  private:
    struct TextSink {
        void* text;
        void (*assign)(void*, std::string_view);
    };
    std::variant<std::span<int>, std::span<float>, std::span<double>, std::string*, TextSink>
        target_;
};

// Reads the targets in order from the line. READ_OK when every target got its item or an empty
// item, or a slash ended the list; READ_END when the line ended first; READ_ERROR on an item
// that cannot be converted (or a repeat count of 0). Targets read before the end or the error
// keep their new values.
[[nodiscard]] int read_list(std::string_view line, std::initializer_list<ListTarget> targets);

// Reads the targets as read_list does, for values that a command cannot do without (a motion,
// a position, a count, a limit): an empty item or a slash before the last target leaves that
// value untyped, and the read then ends with READ_END as a line that ends early does.
[[nodiscard]] int read_given(std::string_view line, std::initializer_list<ListTarget> targets);

// The values that a read of these targets leaves at the end of the line, each as typed (a
// quoted text without its quotes): none when the line, a slash or an item that is not well
// formed comes before the targets have taken their items. An item that is not well formed
// after them is given with the rest of the line from it. Empty items are no values.
std::vector<std::string> values_beyond(std::string_view line,
                                       std::initializer_list<ListTarget> targets);

}  // namespace runtime
