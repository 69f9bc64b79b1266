/*
 * Keeps the run's directories and file names in FILE_NAMES: set at start-up from the executable's
 * directory and the save file, written back to that file, and changed through file dialogs.
 * SET_DIRECTORY has to run first, because the save file's path is built from PROGDIR and both
 * dialogs fall back on DATADIR. DATSET and LIST_FILE.chosen say whether an earlier choice stands,
 * and so where the next dialog starts. The data file is opened only as a test, while the list file
 * stays open in LIST_FILE for its reader.
 */
#include "core/files.h"

#include <cerrno>
#include <string>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/output.h"
#include "core/window.h"
#include "kit/kit.h"
#include "runtime/atomic_file.h"
#include "runtime/program_dir.h"

namespace core {

static constexpr std::string_view SAVE_FILE = "oldparm.sav";

// Sets a directory name with its final "/" and returns its length.
static int set_directory(runtime::FixedText<255>& field, std::string_view dir) {
    // The final "/" lets callers join directory and name directly: "/data" is stored as "/data/"
    // with length 6, "/data/" stays as it is, and an empty name becomes "/". The length is taken
    // from the field, so it describes what was stored.
    std::string d(dir);
    if (d.empty() || d.back() != '/') d += '/';
    field = d;
    return static_cast<int>(field.used_length());
}

static std::string progdir() {
    return std::string(FILE_NAMES.PROGDIR.trimmed());
}

// What a chosen name gives when it is opened for reading (and closed again at once).
static int opened_for_reading(const std::string& path) {
    runtime::InputFile file;
    return file.open(path);
}

// " KIND NAME", the start of both texts below, built by appending (GCC 12 at -O3 warns
// wrongly of overlapping copies in a chain of + that starts with a literal).
static std::string kind_and_name(std::string_view kind, std::string_view name) {
    std::string text(" ");
    text.append(kind).append(" ").append(name);
    return text;
}

std::string not_regular_text(std::string_view kind, std::string_view name) {
    return kind_and_name(kind, name).append(" IS NOT A REGULAR FILE");
}

std::string long_line_text(std::string_view kind, std::string_view name, int line) {
    return kind_and_name(kind, name)
        .append(" LINE ")
        .append(std::to_string(line))
        .append(" IS TOO LONG");
}

// Returns 1 only when the program's directory is not found or is too long, and then leaves
// FILE_NAMES untouched. A missing or incomplete save file is no failure: the defaults are set and
// 0 is returned.
int SET_DIRECTORY() {
    const auto dir = runtime::executable_directory();
    if (!dir || dir->size() > 255) {
        WRITE_OUT(" *****ERROR FINDING SYSTEM DIRECTORY NAME");
        return 1;
    }
    FILE_NAMES.LPROGDIR = set_directory(FILE_NAMES.PROGDIR, *dir);
    runtime::InputFile save;
    std::string matname;
    std::string datadir;
    // A save file that cannot be read, or that ends before its second line, gives the defaults.
    if (save.open(progdir() + std::string(SAVE_FILE)) == runtime::FILE_OPENED &&
        runtime::read_line(save.stream(), matname) == runtime::LINE_READ &&
        runtime::read_line(save.stream(), datadir) == runtime::LINE_READ &&
        !runtime::trimmed(matname).empty() && !runtime::trimmed(datadir).empty()) {
        FILE_NAMES.MATNAME = runtime::trimmed(matname);
        FILE_NAMES.LMAT = static_cast<int>(FILE_NAMES.MATNAME.used_length());
        FILE_NAMES.DATADIR = runtime::trimmed(datadir);
        FILE_NAMES.LDATADIR = static_cast<int>(FILE_NAMES.DATADIR.used_length());
        return 0;
    }
    FILE_NAMES.MATNAME = "DRAVIX_TEMP";
    // The length of the name above, to be changed together with it.
    FILE_NAMES.LMAT = 11;
    FILE_NAMES.DATADIR = FILE_NAMES.PROGDIR;
    FILE_NAMES.LDATADIR = FILE_NAMES.LPROGDIR;
    return 0;
}

void WRITE_SAVEFILE() {
    // MATNAME first, then DATADIR, one to a line: SET_DIRECTORY reads them back in this order.
    const std::string content = std::string(FILE_NAMES.MATNAME.trimmed()) + "\n" +
                                std::string(FILE_NAMES.DATADIR.trimmed()) + "\n";
    const int status = runtime::replace_file(progdir() + std::string(SAVE_FILE), content);
    // Copied at once, because building the warning text makes further calls that may change errno.
    const int cause = errno;
    if (status != runtime::REPLACE_OK) {
        WARNING(runtime::explained(
            "UNABLE TO WRITE THE SAVE FILE " + progdir() + std::string(SAVE_FILE), status, cause));
    }
}

// With DATSET at 1 the dialog starts from the present file and its directory, otherwise from
// DATADIR with no name.
void SET_DATFILE() {
    if (FILE_NAMES.DATSET != 1) {
        FILE_NAMES.DATDIR = FILE_NAMES.DATADIR;
        FILE_NAMES.LDATDIR = FILE_NAMES.LDATADIR;
    }
    const std::string start_file =
        FILE_NAMES.DATSET == 1 ? std::string(FILE_NAMES.DATFILE.trimmed()) : std::string();
    const kit::FileChoice choice =
        kit::gmFileBrowser(start_file, FILE_NAMES.DATDIR.trimmed(), "*.rfl|Reflection File",
                           "DRAVIX04: Open Dat File");
    // An empty name or one starting with a blank counts as no choice. The return comes before
    // DATSET is cleared, so an earlier data file stays chosen.
    if (choice.file.empty() || choice.file.front() == ' ') {
        COMMAND_STATE.INPUT_STATE = PENDING_NONE;
        return;
    }
    FILE_NAMES.LDATDIR = set_directory(FILE_NAMES.DATDIR, choice.directory);
    // The earlier choice ends here; DATSET returns to 1 only if the new name is accepted below.
    FILE_NAMES.DATSET = 0;
    // The name is cut at its first point: "run.2.rfl" becomes "run.rfl". Without a point find
    // gives npos and the whole name is kept, so "quartz" becomes "quartz.rfl".
    const std::string base = choice.file.substr(0, choice.file.find('.'));
    FILE_NAMES.DATFILE = base + ".rfl";
    FILE_NAMES.LDAT = static_cast<int>(FILE_NAMES.DATFILE.used_length());
    const std::string path =
        std::string(FILE_NAMES.DATDIR.trimmed()) + std::string(FILE_NAMES.DATFILE.trimmed());
    // A directory, FIFO or device is no data file: it is refused before anything is asked.
    const int found = opened_for_reading(path);
    if (found == runtime::FILE_NOT_REGULAR) {
        WARNING(not_regular_text("DATA FILE", FILE_NAMES.DATFILE.trimmed()));
    }
    // The order of the tests decides who is asked: a file that opens is accepted without a
    // question, one that is not regular is refused without a question, and any other result leaves
    // it to the operator. A yes only accepts the name; nothing is created here.
    if (found == runtime::FILE_OPENED ||
        (found != runtime::FILE_NOT_REGULAR &&
         kit::gmDisplayMessageBox(BOX_TITLE, "Do you wish to create a new data file?",
                                  kit::ICON_QUESTION, kit::BUTTONS_YES_NO) == kit::ANSWER_YES)) {
        FILE_NAMES.DATSET = 1;
        // the name whole: a cut one could be taken for another file's
        WRITE_OUT("SUCCESSFULLY OPENED DATA FILE: " + FILE_NAMES.DATFILE.str());
        WRITE_OUT_CR(1);
    } else {
        WRITE_OUT("NO DATA FILE CREATED");
        WRITE_OUT_CR(1);
        // A length of 0 marks that there is no data file. DATDIR still holds the chosen directory,
        // but with DATSET at 0 the next call sets it back to DATADIR.
        FILE_NAMES.LDAT = 0;
        FILE_NAMES.DATFILE.blank();
    }
    DISPLAY_DATFILE();
    COMMAND_STATE.INPUT_STATE = PENDING_NONE;
}

// Repeats the dialog until a file opens, which returns 1, or the operator gives up, which returns
// 0. A retry starts again in DATADIR with no name, because a failed pass leaves chosen at 0.
int OPEN_LISTFILE() {
    while (true) {
        if (LIST_FILE.chosen == 0) {
            FILE_NAMES.LISTDIR = FILE_NAMES.DATADIR;
            FILE_NAMES.LLISTDIR = FILE_NAMES.LDATADIR;
        }
        const std::string start_file =
            LIST_FILE.chosen == 1 ? std::string(FILE_NAMES.LISTFILE.trimmed()) : std::string();
        const kit::FileChoice choice =
            kit::gmFileBrowser(start_file, FILE_NAMES.LISTDIR.trimmed(),
                               "*.lst|List File|*.*|All Files", "DRAVIX04: Open List File");
        if (choice.file.empty() || choice.file.front() == ' ') {
            // Unlike in SET_DATFILE, leaving the dialog also ends an earlier choice.
            LIST_FILE.chosen = 0;
            return 0;
        }
        FILE_NAMES.LLISTDIR = set_directory(FILE_NAMES.LISTDIR, choice.directory);
        // Cleared before the open, so that a failure cannot leave the earlier file marked as
        // chosen under the new name.
        LIST_FILE.chosen = 0;
        FILE_NAMES.LISTFILE = runtime::trimmed(choice.file);
        const int opened = LIST_FILE.file.open(std::string(FILE_NAMES.LISTDIR.trimmed()) +
                                               std::string(FILE_NAMES.LISTFILE.trimmed()));
        if (opened == runtime::FILE_OPENED) {
            LIST_FILE.chosen = 1;
            WRITE_OUT("SUCCESSFULLY OPENED REFLECTION LIST FILE: " + FILE_NAMES.LISTFILE.str());
            WRITE_OUT_CR(1);
            return 1;
        }
        // The warning gives the reason, and the question below still follows, so another file can
        // be picked.
        if (opened == runtime::FILE_NOT_REGULAR) {
            WARNING(not_regular_text("LIST FILE", FILE_NAMES.LISTFILE.trimmed()));
        }
        if (kit::gmDisplayMessageBox(BOX_TITLE, "Error opening file: Do you want to try again?",
                                     kit::ICON_QUESTION, kit::BUTTONS_YES_NO) != kit::ANSWER_YES) {
            FILE_NAMES.LISTFILE.blank();
            return 0;
        }
    }
}

}  // namespace core
