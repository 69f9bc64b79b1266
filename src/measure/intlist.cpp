#include <cmath>
#include <string>

#include "control/target_block.h"
#include "measure/datacol.h"
#include "measure/datacol_params.h"
#include "measure/list_file.h"
#include "measure/listscan.h"
#include "measure/reflection_list.h"
#include "measure/scanref.h"
#include "measure/standards.h"
#include "runtime/clock.h"
#include "runtime/format.h"
#include "shell/command_state.h"
#include "shell/files.h"
#include "shell/output.h"
#include "shell/window.h"

namespace measure {

namespace {

using runtime::F;
using runtime::X;
using shell::WRITE_OUT;
using shell::WRITE_OUT_CR;

using shell::aborted;

void end_command() {
    shell::COMMAND_STATE.INPUT_STATE = shell::PENDING_NONE;
}

void ask(std::string_view question) {
    shell::SET_PROMPT(question);
}

enum IntlStep { INTL_CONFIRM, INTL_FILE, INTL_FIRST };
int intl_step = INTL_CONFIRM;

// Where the list collection takes its reflections from.
struct ListSource {
    int from_file = 0;
    int line = 0;          // lines of the file read so far
    int entry = 0;         // entries of the reflection list passed so far
    crystal::Hkl first{};  // the file's first reflection, in hand before the first standards
    crystal::Hkl last{};   // the indices of the last line read (the standards use HKLNOW)
};

// The next reflection into HKLNOW: LIST_LINE_READ, LIST_FILE_END (no more) or LIST_LINE_BAD.
int next_reflection(ListSource& src) {
    if (src.from_file != 0) {
        const int status = read_list_reflection(shell::LIST_FILE, src.line, src.last);
        if (status == LIST_LINE_READ) control::TARGET_BLOCK.HKLNOW = src.last;
        return status;
    }
    const ReflectionList& list = REFLECTION_LIST;
    while (src.entry < list.NREF) {
        const int i = src.entry++;
        if (list.USE[i] != 1) continue;
        control::TARGET_BLOCK.HKLNOW = list.HKL[i];
        return LIST_LINE_READ;
    }
    return LIST_FILE_END;
}

bool matches(const crystal::Hkl& a, const crystal::Hkl& b) {
    for (int i = 1; i <= 3; ++i) {
        if (std::fabs(a(i) - b(i)) > 0.01F) return false;
    }
    return true;
}

// Reads the file up to the typed first reflection (the first line when it is 0, 0, 0).
int find_first(ListSource& src) {
    const crystal::Hkl typed = control::TARGET_BLOCK.HKLNOW;
    const bool first_line = typed == crystal::Hkl{};
    while (true) {
        const int status = next_reflection(src);
        if (status != LIST_LINE_READ) return status;
        if (first_line || matches(control::TARGET_BLOCK.HKLNOW, typed)) return LIST_LINE_READ;
    }
}

void list_file_error(const ListSource& src) {
    const crystal::Hkl& h = src.last;
    shell::WARNING("DATA COLLECTION STOPPED BY ERROR IN LIST FILE: LAST REFLECTION READ WAS: " +
                   F(h(1), 7, 2) + F(h(2), 7, 2) + F(h(3), 7, 2) + " (LINE " +
                   runtime::I0(src.line) + ")");
    end_of_data(1);
}

void list_banner() {
    WRITE_OUT_CR(2);
    WRITE_OUT(std::string(50, '*'));
    WRITE_OUT(X(10) + std::string(DATACOL_PARAMS.TITLE.view()));
    WRITE_OUT(X(10) + "LIST-BASED DATA COLLECTION STARTED ON " +
              runtime::date_text(runtime::now()));
    PRINTHEADER();
}

// The collection from its first reflection (in hand for a file) to its end.
void collect_list(ListSource& src) {
    const PsiSeries series = psi_series();
    list_banner();
    if (STANDARD() == STANDARDS_LOST || aborted()) return;
    // The standards have used HKLNOW meanwhile: the file's first reflection is put back.
    if (src.from_file != 0) control::TARGET_BLOCK.HKLNOW = src.first;
    int status = src.from_file != 0 ? LIST_LINE_READ : next_reflection(src);
    for (; status == LIST_LINE_READ; status = next_reflection(src)) {
        header_if_due();
        if (!setting_of_hklnow()) continue;
        DATACOL_PARAMS.ISTD = 0;
        int next = 1;
        measure_psi_series(series, next);
        if (aborted()) return;
        if (standards_due() && (STANDARD() == STANDARDS_LOST || aborted())) return;
    }
    if (status == LIST_LINE_BAD) return list_file_error(src);
    if (STANDARD() == STANDARDS_LOST || aborted()) return;
    end_of_data(1);
}

}  // namespace

void INTLIST(int listflag) {
    ListSource src;
    src.from_file = listflag;
    src.last = control::TARGET_BLOCK.HKLNOW;  // the typed first reflection
    if (listflag == 1) {
        const int status = find_first(src);
        if (status == LIST_FILE_END) {
            end_of_data_line(1);
            return;
        }
        if (status == LIST_LINE_BAD) return list_file_error(src);
        src.first = control::TARGET_BLOCK.HKLNOW;
    }
    SETISEQ();
    if (check_sequence_numbers(1) != 0) return;
    collect_list(src);
}

void RUN_INTLIST() {
    if (start_collection_command(shell::PENDING_INTL, LISTING_REFLECTIONS)) {
        intl_step = INTL_CONFIRM;
        return;
    }
    if (intl_step == INTL_CONFIRM) {
        if (!confirmed()) return;
        intl_step = INTL_FILE;
        return ask("Open file with reflection list <y/n><N>?");
    }
    if (intl_step == INTL_FILE) {
        const Answer a = read_answer();
        if (a == ANSWER_UNREADABLE) return ask(INPUT_ERROR);
        if (a == ANSWER_YES && shell::OPEN_LISTFILE() == 1) {
            intl_step = INTL_FIRST;
            return ask("Input Indices of first reflection:");
        }
        end_command();
        WRITE_OUT("REFLECTIONS WILL BE TAKEN FROM CENTERING LIST");
        INTLIST(0);
        return;
    }
    if (!read_indices()) return ask(INPUT_ERROR);
    end_command();
    INTLIST(1);
    // The list file is closed however the collection ended.
    if (shell::LIST_FILE.is_open()) shell::LIST_FILE.close();
}

}  // namespace measure
