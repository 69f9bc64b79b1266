// The directory of the running executable.
#pragma once

#include <optional>
#include <string>

namespace runtime {

// The executable's directory with its final "/", or nothing when it cannot be found.
std::optional<std::string> executable_directory();

}  // namespace runtime
