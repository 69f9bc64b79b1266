#include "measure/datacol.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "control/moves.h"
#include "core/command_state.h"
#include "core/file_names.h"
#include "core/output.h"
#include "core/softlimits.h"
#include "core/target_block.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "crystal/geometry.h"
#include "measure/datacol_params.h"
#include "measure/listscan.h"
#include "measure/scanref.h"
#include "measure/std_data.h"
#include "runtime/fixed_text.h"
#include "runtime/format.h"
#include "runtime/free_format.h"

namespace measure {

namespace {

using core::COMMAND_STATE;
using core::WRITE_OUT;
using core::WRITE_OUT_CR;
using runtime::F;
using runtime::I;
using runtime::X;

constexpr int MAX_PSI_REFLECTIONS = 30;

using core::aborted;

// |h| + |k| + |l| of HKLNOW cut to an integer is 0: the typed indices end the input. (The sum
// is compared, not converted: typed indices may be far beyond any integer's range.)
bool indices_end_input() {
    const core::Hkl& h = core::TARGET_BLOCK.HKLNOW;
    return std::fabs(h(1)) + std::fabs(h(2)) + std::fabs(h(3)) < 1.0F;
}

// Psi values beyond this do not fit the data file's psi field (F10.4).
constexpr float MAX_PSI = 99999.0F;

// The psi positions of a range: the integer part of (maximum - minimum + step) / step.
double psi_positions(const std::array<float, 3>& r) {
    return std::floor((static_cast<double>(r[1]) - r[0] + r[2]) / r[2]);
}

// Whether `count` more records keep the sequence numbers within the data file's I6 field.
bool numbers_fit(double count) {
    return static_cast<double>(DATACOL_PARAMS.ISEQ) - 1.0 + count <= MAX_SEQUENCE;
}

// A psi range to measure: a step above 0, minimum and maximum apart and within MAX_PSI, at most
// one turn from minimum to maximum (psi repeats itself beyond), and positions whose sequence
// numbers fit the data file's field.
bool psi_range_valid(const std::array<float, 3>& r) {
    if (!(r[2] > 0.0F) || r[0] == r[1]) return false;
    if (!(std::fabs(r[0]) <= MAX_PSI && std::fabs(r[1]) <= MAX_PSI)) return false;
    if (static_cast<double>(r[1]) - r[0] > 360.0) return false;
    return numbers_fit(std::max(psi_positions(r), 0.0));
}

void ask(std::string_view question) {
    core::SET_PROMPT(question);
}

void end_command() {
    COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

// Drives to TANG and measures there; a scan that cannot be made is refused before the drive.
void drive_and_scan() {
    if (check_scan(core::TARGET_BLOCK.TANG(1)) != 0) return;
    control::DRIVEP();
    if (aborted()) return;
    static_cast<void>(SCANREF());
}

}  // namespace

bool read_indices() {
    core::Hkl& h = core::TARGET_BLOCK.HKLNOW;
    h = {};
    return core::read_typed(COMMAND_STATE.INPUT_LINE.view(), {std::span<float>(h.e)}) <= 0;
}

bool setting_of_hklnow() {
    const core::Vec3 x = crystal::CALPHI(core::TARGET_BLOCK.HKLNOW);
    DATACOL_PARAMS.XPHI = x.e;
    return crystal::CALCA(x, core::TARGET_BLOCK.TANG) == 0;
}

Answer read_answer() {
    runtime::FixedText<1> c;
    if (runtime::read_list(COMMAND_STATE.INPUT_LINE.view(), {c}) > 0) return ANSWER_UNREADABLE;
    return c(1) == 'Y' || c(1) == 'y' ? ANSWER_YES : ANSWER_NO;
}

bool start_collection_command(int pending_code, int listing) {
    core::CommandState& cs = COMMAND_STATE;
    if (cs.INPUT_STATE != core::PENDING_NONE) return false;
    cs.INPUT_STATE = pending_code;
    LISTSCAN(listing);
    ask(CONTINUE_QUESTION);
    return true;
}

bool confirmed() {
    const Answer a = read_answer();
    if (a == ANSWER_UNREADABLE) ask(INPUT_ERROR);
    if (a == ANSWER_NO) end_command();
    return a == ANSWER_YES;
}

void PRINTHEADER() {
    WRITE_OUT_CR(1);
    WRITE_OUT(" SEQ" + X(4) + "H" + X(3) + "K" + X(3) + "L" + " 2TH  " + X(1) + "OMEGA" + X(5) +
              "CHI" + X(5) + "PHI" + "    PSI    INT   SIGI FLAG TIME");
    WRITE_OUT_CR(1);
    DATACOL_PARAMS.IHDRSEQ = DATACOL_PARAMS.ISEQ;
}

void header_if_due() {
    if (DATACOL_PARAMS.ISEQ - DATACOL_PARAMS.IHDRSEQ > 60) PRINTHEADER();
}

void SETISEQ() {
    // The first collection of the run, and the first into another data file, number on from
    // the data file's last record (1 in a new file), so that no number comes twice in one file.
    DatacolParams& d = DATACOL_PARAMS;
    const std::string file = core::FILE_NAMES.DATSET == 1 ? data_file_path() : std::string();
    const bool changed = !file.empty() && file != sequence_numbering.datafile;
    sequence_numbering.datafile = file;
    if (d.ISEQ != 0 && !changed) return;
    const int iseq = last_sequence_number() + 1;
    if (d.ISEQ != 0) {
        d.STDSEQ += iseq - d.ISEQ;
        d.IHDRSEQ += iseq - d.ISEQ;
    }
    d.ISEQ = iseq;
}

PsiSeries psi_series() {
    const DatacolParams& d = DATACOL_PARAMS;
    PsiSeries s;
    if (std::lround(d.DSCAN[11]) == 0) return s;
    s.positions = static_cast<int>(d.DSCAN[1]);
    s.increment = d.DSCAN[8];
    s.first = -static_cast<float>((s.positions - 1) / 2) * s.increment;
    return s;
}

void measure_psi_series(const PsiSeries& series, int& next) {
    DatacolParams& d = DATACOL_PARAMS;
    // The series is refused whole when its sequence numbers would not fit the data file.
    if (check_sequence_numbers(static_cast<long long>(series.positions) - next + 1) != 0) return;
    if (series.positions == 1) {
        if (next > 1) return;
        d.PSINOW = 0.0F;
        drive_and_scan();
        if (aborted()) return;
        next = 2;
        return;
    }
    const core::Setting base = core::TARGET_BLOCK.TANG;
    const core::Mat3 r0 = crystal::PSIMAT(base);
    for (; next <= series.positions; ++next) {
        d.PSINOW = series.first + static_cast<float>(next - 1) * series.increment;
        core::Setting a = base;
        if (crystal::PSIANG(r0, d.PSINOW, a) != 0) continue;
        core::TARGET_BLOCK.TANG = a;
        drive_and_scan();
        if (aborted()) return;
    }
}

void end_of_data_line(int blank_lines) {
    WRITE_OUT_CR(blank_lines);
    WRITE_OUT(X(30) + "****END OF DATA****");
}

void end_of_data(int blank_lines) {
    core::Setting zero{};
    if (core::SOFTLIMITS(zero) == core::LIMITS_ALLOWED) {
        core::TARGET_BLOCK.TANG = zero;
        control::DRIVEP();
        if (aborted()) return;
    } else {
        WRITE_OUT(" Zero setting outside the limits: circles not driven");
    }
    end_of_data_line(blank_lines);
}

// ---- INTS ----

void INTEGR() {
    DatacolParams& d = DATACOL_PARAMS;
    if (!setting_of_hklnow()) {
        WRITE_OUT("      Reflection Inaccessable");
        return;
    }
    d.PSINOW = 0.0F;
    d.ISTD = 0;
    drive_and_scan();
}

void RUN_INTEGR() {
    if (start_collection_command(core::PENDING_INTS, LISTING_REFLECTIONS)) {
        collection_dialogue.ints_step = INTS_CONFIRM;
        return;
    }
    if (collection_dialogue.ints_step == INTS_CONFIRM) {
        if (!confirmed()) return;
        SETISEQ();
        if (check_sequence_numbers(1) != 0) return end_command();
        PRINTHEADER();
        collection_dialogue.ints_step = INTS_INDICES;
        return ask(" Input indices:");
    }
    if (!read_indices()) return ask(INPUT_ERROR);
    if (indices_end_input()) return end_command();
    INTEGR();
    if (aborted()) return end_command();
    ask(" Input indices:");
}

// ---- PSI ----

namespace {

void measure_psi_reflections() {
    PRINTHEADER();
    for (const core::Hkl& h : collection_dialogue.psi_reflections) {
        core::TARGET_BLOCK.HKLNOW = h;
        PSISCAN(collection_dialogue.psi_range[0], collection_dialogue.psi_range[1],
                collection_dialogue.psi_range[2]);
        if (aborted()) return;
    }
}

}  // namespace

void PSISCAN(float psimin, float psimax, float psistep) {
    DatacolParams& d = DATACOL_PARAMS;
    if (!setting_of_hklnow()) return;
    d.ISTD = 0;
    const core::Setting base = core::TARGET_BLOCK.TANG;
    const core::Mat3 r0 = crystal::PSIMAT(base);
    const int positions = static_cast<int>((psimax - psimin + psistep) / psistep);
    d.PSINOW = psimin;
    for (int j = 1; j <= positions; ++j) {
        header_if_due();
        core::Setting a = base;
        if (crystal::PSIANG(r0, d.PSINOW, a) == 0) {
            core::TARGET_BLOCK.TANG = a;
            drive_and_scan();
            if (aborted()) return;
        }
        d.PSINOW += psistep;
    }
}

void RUN_PSI() {
    const core::CommandState& cs = COMMAND_STATE;
    if (start_collection_command(core::PENDING_PSI, LISTING_PSI)) {
        collection_dialogue.psi_step = PSI_CONFIRM;
        return;
    }
    if (collection_dialogue.psi_step == PSI_CONFIRM) {
        if (!confirmed()) return;
        SETISEQ();
        collection_dialogue.psi_step = PSI_RANGE;
        return ask("Input psi min,max,step: ");
    }
    if (collection_dialogue.psi_step == PSI_RANGE) {
        std::array<float, 3> r{};
        if (core::read_typed(cs.INPUT_LINE.view(), {std::span<float>(r)}) > 0) {
            return ask(INPUT_ERROR);
        }
        if (!psi_range_valid(r)) return ask("Invalid input, try again:");
        collection_dialogue.psi_range = r;
        collection_dialogue.psi_reflections.clear();
        collection_dialogue.psi_step = PSI_INDICES;
        collection_dialogue.psi_indices_prompt = " Input indices (<cr> to end):";
        return ask(collection_dialogue.psi_indices_prompt);
    }
    if (!read_indices()) {
        collection_dialogue.psi_indices_prompt = INPUT_ERROR;
        return ask(collection_dialogue.psi_indices_prompt);
    }
    if (!indices_end_input()) {
        // A further series whose sequence numbers would not fit the data file is refused.
        const double series = std::max(psi_positions(collection_dialogue.psi_range), 0.0);
        if (!numbers_fit(series *
                         static_cast<double>(collection_dialogue.psi_reflections.size() + 1))) {
            return ask("Invalid input, try again:");
        }
        collection_dialogue.psi_reflections.push_back(core::TARGET_BLOCK.HKLNOW);
        if (static_cast<int>(collection_dialogue.psi_reflections.size()) < MAX_PSI_REFLECTIONS) {
            return ask(collection_dialogue.psi_indices_prompt);
        }
    }
    end_command();
    measure_psi_reflections();
}

}  // namespace measure
