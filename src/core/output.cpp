#include "core/output.h"

#include <string>
#include <vector>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/gui_block.h"
#include "kit/kit.h"
#include "runtime/characters.h"
#include "runtime/clock.h"
#include "runtime/fixed_text.h"
#include "runtime/text_file.h"

namespace core {

static constexpr std::string_view WARNING_BANNER = " **********WARNING**********";
static constexpr std::string_view ERROR_BANNER = " **********ERROR**********";
// The console's width in columns.
static constexpr std::size_t CONSOLE_COLUMNS = 80;

// Texts are handed over as fixed texts of at most this many characters.
static std::string_view cut(std::string_view text, std::size_t n) {
    return runtime::leading_characters(text, n);
}

// The console lines of a text (up to its last non-blank character). A text that fits the
// console's columns is one line as it stands; a longer one goes on in further lines rather than
// losing its end: each line ends before the last blank that lets it fit, the next line beginning
// with that blank (and any that follow it) as a free-format line does, and a word wider than the
// console (a long path) is cut at the last column.
static std::vector<std::string_view> console_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::string_view rest = runtime::trimmed(text);
    while (runtime::character_count(rest) > CONSOLE_COLUMNS) {
        const std::string_view full = runtime::leading_characters(rest, CONSOLE_COLUMNS);
        // a blank just after the last column ends a full line too
        std::size_t end = rest.rfind(' ', full.size());
        std::string_view line = end == std::string_view::npos
                                    ? std::string_view{}
                                    : runtime::trimmed(rest.substr(0, end));
        if (line.empty()) {
            line = full;
            end = full.size();
        }
        lines.push_back(line);
        rest.remove_prefix(end);
    }
    lines.push_back(rest);
    return lines;
}

// Appends lines to a log, opening and closing it for this one entry; a log that cannot be
// opened is skipped without a word. The user log is named after the MAT file: a FIFO or
// directory of that name is no log and is skipped too.
static void append_to(const std::string& path, std::initializer_list<std::string_view> lines) {
    std::string entry;
    for (std::string_view line : lines) (entry += line) += '\n';
    static_cast<void>(runtime::append_text(path, entry));
}

static std::string instrument_log_path() {
    return std::string(FILE_NAMES.PROGDIR.trimmed()) + "dravix.log";
}

static std::string user_log_path() {
    return std::string(FILE_NAMES.DATADIR.trimmed()) + std::string(FILE_NAMES.MATNAME.trimmed()) +
           ".LOG";
}

void INSTLOG(std::string_view text) {
    const runtime::LocalTime t = runtime::now();
    const std::string stamp = runtime::date_text(t) + "  :" + runtime::time_text(t);
    append_to(instrument_log_path(), {"", stamp, runtime::trimmed(cut(text, 255))});
}

void USERLOG(std::string_view text) {
    append_to(user_log_path(), {runtime::trimmed(cut(text, 255))});
}

void WRITE_OUT(std::string_view text) {
    for (const std::string_view line : console_lines(text)) {
        kit::gmSetTextSetting(GUI_BLOCK.console, line);
        USERLOG(line);
    }
}

void WRITE_OUT_LONG(std::string_view text) {
    WRITE_OUT(cut(text, 255));
}

void WRITE_OUT_CR(int n) {
    for (int i = 0; i < n; ++i) WRITE_OUT("");
}

void MESSAGE(std::string_view text) {
    const std::string_view used = runtime::trimmed(cut(text, 255));
    INSTLOG(used);
    USERLOG(used);
    kit::gmSetTextSetting(GUI_BLOCK.console, used);
}

void WARNING(std::string_view text) {
    const std::string_view used = cut(text, 255);
    INSTLOG(WARNING_BANNER);
    INSTLOG(used);
    kit::gmSetWarningStyle(GUI_BLOCK.console, true);
    WRITE_OUT(WARNING_BANNER);
    WRITE_OUT_LONG(used);
    kit::gmSetWarningStyle(GUI_BLOCK.console, false);
}

void ERRORLOG(std::string_view text) {
    const std::string_view used = cut(text, 255);
    COMMAND_STATE.ABORT = 1;
    INSTLOG(ERROR_BANNER);
    INSTLOG(used);
    USERLOG(ERROR_BANNER);
    USERLOG(used);
    kit::gmDisplayErrorBox(BOX_TITLE, runtime::trimmed(used));
}

}  // namespace core
