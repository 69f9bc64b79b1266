/*
 * Turns a text stream into one reflection per call, looping past blank lines and reducing the
 * outcomes of the line reader and the number parser to one status.
 */
#include "measure/list_file.h"

#include <string>

#include "runtime/fixed_text.h"
#include "runtime/free_format.h"
#include "runtime/text_file.h"

namespace measure {

int read_list_reflection(std::istream& in, int& line, core::Hkl& h) {
    std::string text;
    while (true) {
        const int status = runtime::read_line(in, text);
        if (status == runtime::LINE_END) break;
        ++line;
        if (status == runtime::LINE_TOO_LONG) return LIST_LINE_LONG;
        if (status == runtime::LINE_FAILED) return LIST_LINE_BAD;
        if (runtime::trimmed(text).empty()) continue;
        // Parsed into a local, so a line failing at its second number cannot leave h half changed.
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
