// The free-format read of a line the operator typed in answer to a prompt: the values the prompt
// asks for, and no more.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/free_format.h"

namespace core {

// Reads the targets from a typed line as runtime::read_list does, but a line that holds more
// values than the targets take is not read at all: the console names the values beyond them
// (" Not read: 8 5 90 90 90"), no target is changed and the status is READ_ERROR, so that the
// prompt treats the line as one it cannot read. A cell typed with decimal commas,
// "8,5 8,5 8,5 90 90 90", is so refused instead of taken as a cell with angles of 5 and 8
// degrees.
[[nodiscard]] int read_typed(std::string_view line,
                             std::initializer_list<runtime::ListTarget> targets);
// The same for values that a command cannot do without, read as runtime::read_given reads them.
[[nodiscard]] int read_typed_given(std::string_view line,
                                   std::initializer_list<runtime::ListTarget> targets);

// " Not read: " and the values, cut after a whole value with " ..." where they would pass 80
// columns.
std::string not_read_text(const std::vector<std::string>& values);

}  // namespace core
