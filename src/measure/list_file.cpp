#include "measure/list_file.h"

#include <string>

#include "runtime/fixed_text.h"
#include "runtime/free_format.h"

namespace measure {

int read_list_reflection(std::istream& in, int& line, core::Hkl& h) {
    for (std::string text; std::getline(in, text);) {
        ++line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (runtime::trimmed(text).empty()) continue;
        core::Hkl read{};
        if (runtime::read_list(text, {std::span<float>(read.e)}) != runtime::READ_OK) {
            return LIST_LINE_BAD;
        }
        h = read;
        return LIST_LINE_READ;
    }
    return LIST_FILE_END;
}

}  // namespace measure
