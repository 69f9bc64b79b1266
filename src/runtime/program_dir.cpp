/*
 * Takes the executable's path from the link /proc/self/exe and cuts it after its last slash, so
 * that a file name can be appended directly.
 */
#include "runtime/program_dir.h"

#include <unistd.h>

#include <array>

namespace runtime {

std::optional<std::string> executable_directory() {
    std::array<char, 4096> buf{};
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::nullopt;
    std::string path(buf.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return path.substr(0, slash + 1);
}

}  // namespace runtime
