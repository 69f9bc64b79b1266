#include "core/typed_values.h"

#include "core/output.h"

namespace core {

static constexpr std::size_t LINE_WIDTH = 80;
static constexpr std::string_view NOT_READ = " Not read: ";
static constexpr std::string_view MORE = " ...";

std::string not_read_text(const std::vector<std::string>& values) {
    std::string text(NOT_READ);
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k > 0) text += ' ';
        text += values[k];
    }
    if (text.size() <= LINE_WIDTH) return text;
    std::size_t cut = text.rfind(' ', LINE_WIDTH - MORE.size());
    if (cut < NOT_READ.size()) {
        // One value longer than the line: cut within it, on the first byte of a character.
        cut = LINE_WIDTH - MORE.size();
        while (cut > NOT_READ.size() && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U)
            --cut;
    }
    return text.substr(0, cut) + std::string(MORE);
}

// Names the values beyond the targets on the console; true when there were any.
static bool said_values_beyond(std::string_view line,
                               std::initializer_list<runtime::ListTarget> targets) {
    const std::vector<std::string> beyond = runtime::values_beyond(line, targets);
    if (beyond.empty()) return false;
    WRITE_OUT(not_read_text(beyond));
    return true;
}

int read_typed(std::string_view line, std::initializer_list<runtime::ListTarget> targets) {
    if (said_values_beyond(line, targets)) return runtime::READ_ERROR;
    return runtime::read_list(line, targets);
}

int read_typed_given(std::string_view line, std::initializer_list<runtime::ListTarget> targets) {
    if (said_values_beyond(line, targets)) return runtime::READ_ERROR;
    return runtime::read_given(line, targets);
}

}  // namespace core
