#include <cmath>
#include <string>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/files.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/target_block.h"
#include "core/window.h"
#include "measure/datacol.h"
#include "measure/datacol_params.h"
#include "measure/list_file.h"
#include "measure/listscan.h"
#include "measure/scanref.h"
#include "measure/standards.h"
#include "runtime/clock.h"
#include "runtime/format.h"

namespace measure {

namespace {

using core::WRITE_OUT;
using core::WRITE_OUT_CR;
using runtime::F;
using runtime::X;

using core::aborted;

void end_command() {
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

void ask(std::string_view question) {
    core::SET_PROMPT(question);
}

// Where the list collection takes its reflections from.
struct ListSource {
    int from_file = 0;
    int line = 0;       // lines of the file read so far
    int entry = 0;      // entries of the reflection list passed so far
    core::Hkl first{};  // the file's first reflection, in hand before the first standards
    core::Hkl last{};   // the indices of the last line read (the standards use HKLNOW)
};

// The next reflection into HKLNOW: LIST_LINE_READ, LIST_FILE_END (no more), LIST_LINE_BAD or
// LIST_LINE_LONG.
int next_reflection(ListSource& src) {
    if (src.from_file != 0) {
        const int status = read_list_reflection(core::LIST_FILE.file.stream(), src.line, src.last);
        if (status == LIST_LINE_READ) core::TARGET_BLOCK.HKLNOW = src.last;
        return status;
    }
    const core::ReflectionList& list = core::REFLECTION_LIST;
    while (src.entry < list.NREF) {
        const int i = src.entry++;
        if (list.USE[i] != 1) continue;
        core::TARGET_BLOCK.HKLNOW = list.HKL[i];
        return LIST_LINE_READ;
    }
    return LIST_FILE_END;
}

bool matches(const core::Hkl& a, const core::Hkl& b) {
    for (int i = 1; i <= 3; ++i) {
        if (std::fabs(a(i) - b(i)) > 0.01F) return false;
    }
    return true;
}

// Reads the file up to the typed first reflection (the first line when it is 0, 0, 0).
int find_first(ListSource& src) {
    const core::Hkl typed = core::TARGET_BLOCK.HKLNOW;
    const bool first_line = typed == core::Hkl{};
    while (true) {
        const int status = next_reflection(src);
        if (status != LIST_LINE_READ) return status;
        if (first_line || matches(core::TARGET_BLOCK.HKLNOW, typed)) return LIST_LINE_READ;
    }
}

// The collection stops at a list file line that cannot be taken: `status` LIST_LINE_BAD, or
// LIST_LINE_LONG (no line of a list file: a binary chosen by mistake), which is named first.
void list_file_error(const ListSource& src, int status) {
    if (status == LIST_LINE_LONG) {
        WRITE_OUT(core::long_line_text("LIST FILE", core::FILE_NAMES.LISTFILE.trimmed(), src.line));
    }
    const core::Hkl& h = src.last;
    core::WARNING("DATA COLLECTION STOPPED BY ERROR IN LIST FILE: LAST REFLECTION READ WAS: " +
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
    if (src.from_file != 0) core::TARGET_BLOCK.HKLNOW = src.first;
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
    if (status != LIST_FILE_END) return list_file_error(src, status);
    if (STANDARD() == STANDARDS_LOST || aborted()) return;
    end_of_data(1);
}

}  // namespace

void INTLIST(int listflag) {
    ListSource src;
    src.from_file = listflag;
    src.last = core::TARGET_BLOCK.HKLNOW;  // the typed first reflection
    if (listflag == 1) {
        const int status = find_first(src);
        if (status == LIST_FILE_END) {
            end_of_data_line(1);
            return;
        }
        if (status != LIST_LINE_READ) return list_file_error(src, status);
        src.first = core::TARGET_BLOCK.HKLNOW;
    }
    SETISEQ();
    if (check_sequence_numbers(1) != 0) return;
    collect_list(src);
}

void RUN_INTLIST() {
    if (start_collection_command(core::PENDING_INTL, LISTING_REFLECTIONS)) {
        collection_dialogue.intl_step = INTL_CONFIRM;
        return;
    }
    if (collection_dialogue.intl_step == INTL_CONFIRM) {
        if (!confirmed()) return;
        collection_dialogue.intl_step = INTL_FILE;
        return ask("Open file with reflection list <y/n><N>?");
    }
    if (collection_dialogue.intl_step == INTL_FILE) {
        const Answer a = read_answer();
        if (a == ANSWER_UNREADABLE) return ask(INPUT_ERROR);
        if (a == ANSWER_YES && core::OPEN_LISTFILE() == 1) {
            collection_dialogue.intl_step = INTL_FIRST;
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
    core::LIST_FILE.file.close();
}

}  // namespace measure
