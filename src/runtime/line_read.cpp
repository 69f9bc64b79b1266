#include "runtime/line_read.h"

namespace runtime {

int read_bounded_line(std::istream& in, std::size_t max_bytes, std::string& line) {
    line.clear();
    // One byte more than the bound: the CR of a CR LF line end that the bound does not count.
    const std::size_t room = max_bytes + 1;
    bool any = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        any = true;
        if (c == '\n') break;
        if (line.size() == room) return LINE_TOO_LONG;
        line.push_back(static_cast<char>(c));
    }
    if (!any) return LINE_AT_END;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() > max_bytes ? LINE_TOO_LONG : LINE_READ;
}

}  // namespace runtime
