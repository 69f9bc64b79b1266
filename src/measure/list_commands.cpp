#include "measure/list_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/command_state.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/shell_hooks.h"
#include "core/softlimits.h"
#include "core/target_block.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "crystal/geometry.h"
#include "runtime/format.h"

namespace measure {

namespace {

using core::COMMAND_STATE;
using core::Hkl;
using core::Setting;
using runtime::F;
using runtime::I;

constexpr std::string_view INH_PROMPT = "INH: Enter h,k,l>";
constexpr std::string_view INA_PROMPT = "INA: Enter angles>";
constexpr std::string_view IND_PROMPT = "IND: Enter hkl & angles>";
constexpr std::string_view DEL_PROMPT = "DEL: Enter List Nos>";
constexpr std::string_view USE_PROMPT = "USE: Enter List Nos>";
constexpr std::string_view OMIT_PROMPT = "OMIT: Enter List Nos>";
constexpr std::string_view INDL_CHOICE_PROMPT = "INDL: Enter Choice>";
constexpr std::string_view INDL_HKL_PROMPT = "INDL: Enter List no & hkl>";
constexpr std::string_view READ_ERROR_PROMPT = "Error reading your input - try again:";
constexpr std::string_view TOO_HIGH_PROMPT = "Input exceeds max list number - try again:";
constexpr std::string_view OUT_OF_BOUNDS = " REFLECTION OUT-OF-BOUNDS";
constexpr std::string_view LIST_FULL = "REFLECTION LIST FULL";

// List numbers and ranges: up to 60 integers, an unread item counting as 0 (the end).
using ListNumbers = std::array<int, core::MAX_REFLECTIONS>;

core::ReflectionList& list() {
    return core::REFLECTION_LIST;
}

std::string_view typed_line() {
    return COMMAND_STATE.INPUT_LINE.view();
}

// A line counts as empty when its first five columns are blank, whatever follows: the same
// test whether it came behind the keyword or as an answer.
bool line_is_empty() {
    return !core::has_arguments();
}

void end_question_mode() {
    COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

// The empty line of a command with a question: the keyword alone enters question mode (true:
// the caller returns at once), an empty answer ends it (false).
bool enter_or_end_question(int code, std::string_view prompt) {
    if (COMMAND_STATE.INPUT_STATE == core::PENDING_NONE) {
        COMMAND_STATE.INPUT_STATE = code;
        core::SET_PROMPT(prompt);
        return true;
    }
    end_question_mode();
    return false;
}

// After one line: the question again while in question mode, else the list.
void ask_again_or_list(int code, std::string_view prompt) {
    if (COMMAND_STATE.INPUT_STATE == code) {
        core::SET_PROMPT(prompt);
    } else {
        DISPLAY_LIST();
    }
}

float sum_of_magnitudes(std::span<const float> v) {
    float s = 0.0F;
    for (float x : v) s += std::fabs(x);
    return s;
}

bool list_is_full() {
    if (list().NREF < core::MAX_REFLECTIONS) return false;
    core::WRITE_OUT(LIST_FULL);
    return true;
}

// A typed setting the list cannot take: outside the software limits (said so), or the list
// full. The limit test may fold chi and phi by whole turns.
bool cannot_take(Setting& ang) {
    if (core::SOFTLIMITS(ang) != core::LIMITS_ALLOWED) {
        core::WRITE_OUT(OUT_OF_BOUNDS);
        return true;
    }
    return list_is_full();
}

// Appends a typed entry (REF 0, used, no intensity) and saves the list.
void append_entry(const Hkl& h, const Setting& ang) {
    core::ReflectionList& r = list();
    const auto n = static_cast<std::size_t>(r.NREF);
    r.HKL[n] = h;
    r.ANG[n] = ang;
    r.USE[n] = 1;
    r.REF[n] = core::KIND_TYPED;
    r.INTENSITY[n] = 0;
    ++r.NREF;
    core::save_matfile();
}

// Indices of a setting under UB; false (with the invalid-matrix line) when UB cannot give them.
bool indices_of(Setting ang, Hkl& h) {
    if (crystal::HCALC(ang, h) == 0) return true;
    core::WRITE_OUT(crystal::INVALID_UB_TEXT);
    return false;
}

// INH, one line: the typed indices go to HKLNOW and their setting to TANG. A line that cannot
// be read is ignored and leaves HKLNOW as it was.
void insert_typed_indices() {
    Hkl& h = core::TARGET_BLOCK.HKLNOW;
    const Hkl before = h;
    if (core::read_typed(typed_line(), {std::span<float>(h.e)}) != runtime::READ_OK) {
        h = before;
        return;
    }
    if (sum_of_magnitudes(h.e) <= 0.001F) {
        end_question_mode();
        return;
    }
    Setting& tang = core::TARGET_BLOCK.TANG;
    if (crystal::CALCA(crystal::CALPHI(h), tang) != 0) {
        core::WRITE_OUT(OUT_OF_BOUNDS);
        return;
    }
    if (list_is_full()) return;
    append_entry(h, tang);
}

// INA, one line: typed angles, refused outside the limits, appended with their indices.
void insert_typed_angles() {
    Setting ang;
    if (core::read_typed(typed_line(), {std::span<float>(ang.e)}) != runtime::READ_OK) return;
    if (sum_of_magnitudes(ang.e) < 0.01F) {
        end_question_mode();
        return;
    }
    if (cannot_take(ang)) return;
    Hkl& h = core::TARGET_BLOCK.HKLNOW;
    (void)indices_of(ang, h);  // a matrix without indices leaves them 0 and says so
    append_entry(h, ang);
}

// The indices the setting gives under UB, shown when they differ from the typed ones by more
// than 0.3 summed over h, k and l.
void show_calculated_indices(const Setting& ang, const Hkl& typed) {
    Hkl calc;
    if (!indices_of(ang, calc)) return;
    float off = 0.0F;
    for (int k = 1; k <= 3; ++k) off += std::fabs(calc(k) - typed(k));
    if (off <= 0.3F) return;
    std::string line = " CALC REFLECTION INDICES WERE: ";
    for (int k = 1; k <= 3; ++k) line += F(calc(k), 6, 3);
    core::WRITE_OUT(line);
    core::WRITE_OUT_CR(1);
}

// IND, one line: typed indices (into HKLNOW) and typed angles, appended as typed; indices that
// the angles do not reproduce under UB are shown.
void insert_typed_indices_and_angles() {
    Hkl& h = core::TARGET_BLOCK.HKLNOW;
    const Hkl before = h;
    Setting ang;
    if (core::read_typed(typed_line(), {std::span<float>(h.e), std::span<float>(ang.e)}) !=
        runtime::READ_OK) {
        h = before;
        return;
    }
    // The indices' magnitudes, cut to an integer, must not be 0: a sum below 1 ends the mode.
    if (sum_of_magnitudes(ang.e) < 0.01F || sum_of_magnitudes(h.e) < 1.0F) {
        end_question_mode();
        return;
    }
    if (cannot_take(ang)) return;
    append_entry(h, ang);
    show_calculated_indices(ang, h);
}

void exchange_entries(std::size_t a, std::size_t b) {
    core::ReflectionList& r = list();
    std::swap(r.HKL[a], r.HKL[b]);
    std::swap(r.ANG[a], r.ANG[b]);
    std::swap(r.REF[a], r.REF[b]);
    std::swap(r.USE[a], r.USE[b]);
    std::swap(r.INTENSITY[a], r.INTENSITY[b]);
}

// The entries DEL names. Only the first NREF typed numbers are looked at, up to a 0; a range
// -m after a number n names n + 1 to m; a range without a start names nothing. Each entry is
// named at most once, however often it is typed, and numbers outside 1..NREF name nothing.
std::array<bool, core::MAX_REFLECTIONS> entries_to_delete(const ListNumbers& typed) {
    const int nref = list().NREF;
    std::array<bool, core::MAX_REFLECTIONS> doomed{};
    const auto name = [&](long long first, long long last) {
        for (long long i = std::max(first, 1LL); i <= std::min(last, static_cast<long long>(nref));
             ++i) {
            doomed[static_cast<std::size_t>(i - 1)] = true;
        }
    };
    name(typed[0], typed[0]);
    for (int p = 2; p <= nref; ++p) {
        const int v = typed[static_cast<std::size_t>(p - 1)];
        if (v == 0) break;
        if (v > 0) {
            name(v, v);
            continue;
        }
        const int start = typed[static_cast<std::size_t>(p - 2)];
        if (start > 0) name(static_cast<long long>(start) + 1, -static_cast<long long>(v));
    }
    return doomed;
}

// Removes the entries marked, the later ones moving down in order.
void remove_entries(const std::array<bool, core::MAX_REFLECTIONS>& doomed) {
    core::ReflectionList& r = list();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(r.NREF); ++i) {
        if (doomed[i]) continue;
        if (kept != i) {
            r.HKL[kept] = r.HKL[i];
            r.ANG[kept] = r.ANG[i];
            r.REF[kept] = r.REF[i];
            r.USE[kept] = r.USE[i];
            r.INTENSITY[kept] = r.INTENSITY[i];
        }
        ++kept;
    }
    r.NREF = static_cast<int>(kept);
}

// The prompt that refuses a USE or OMIT line, or nothing for a line that may be applied: every
// number within the list, and each range (a negative number) after a number that starts it.
std::string_view refusal_of(const ListNumbers& typed) {
    const long long nref = list().NREF;
    for (int v : typed) {
        if (v > nref || v < -nref) return TOO_HIGH_PROMPT;
    }
    for (std::size_t p = 0; p < typed.size() && typed[p] != 0; ++p) {
        if (typed[p] < 0 && (p == 0 || typed[p - 1] < 0)) return READ_ERROR_PROMPT;
    }
    return {};
}

// Sets the USE flag of the entries named by the first `count` numbers, up to a 0.
void apply_flags(const ListNumbers& typed, std::size_t count, int flag) {
    core::ReflectionList& r = list();
    for (std::size_t p = 0; p < count && typed[p] != 0; ++p) {
        const int v = typed[p];
        const int first = v > 0 ? v : typed[p - 1];
        const int last = v > 0 ? v : -v;
        for (int i = first; i <= last; ++i) r.USE[static_cast<std::size_t>(i - 1)] = flag;
    }
}

// USE and OMIT: one line of list numbers sets the flags of the entries named.
void set_use_flags(int code, std::string_view prompt, int flag, std::size_t count) {
    if (line_is_empty()) {
        if (!enter_or_end_question(code, prompt)) DISPLAY_LIST();
        return;
    }
    ListNumbers typed{};
    if (core::read_typed(typed_line(), {std::span<int>(typed)}) > 0) {
        core::SET_PROMPT(READ_ERROR_PROMPT);
        return;
    }
    if (const std::string_view refusal = refusal_of(typed); !refusal.empty()) {
        core::SET_PROMPT(refusal);
        return;
    }
    apply_flags(typed, count, flag);
    core::save_matfile();
    ask_again_or_list(code, prompt);
}

// INDL code 14: "N h k l" sets the indices of entry N; N = 0 ends the mode.
void index_one_entry() {
    int n = 0;
    std::array<int, 3> hkl{};
    const int status = core::read_typed(typed_line(), {n, std::span<int>(hkl)});
    if (status > 0) return;
    if (n == 0) {
        end_question_mode();
        return;
    }
    if (status < 0) return;
    core::ReflectionList& r = list();
    if (n > r.NREF) {
        core::WRITE_OUT("ONLY " + I(r.NREF, 3) + " REFLECTIONS IN LIST");
        return;
    }
    if (n < 0) return;
    for (int k = 1; k <= 3; ++k)
        r.HKL[static_cast<std::size_t>(n - 1)](k) = static_cast<float>(hkl[k - 1]);
}

// INDL choice 2: every entry indexed from its angles under UB, unrounded; nothing changes when
// UB cannot give indices.
void index_by_ub() {
    core::ReflectionList& r = list();
    std::array<Hkl, core::MAX_REFLECTIONS> h{};
    for (std::size_t i = 0; i < static_cast<std::size_t>(r.NREF); ++i) {
        if (!indices_of(r.ANG[i], h[i])) return;
    }
    std::copy_n(h.begin(), r.NREF, r.HKL.begin());
}

// INDL choices: 1 manual indexing, 2 index by UB, 3 clear the indices; another value ends.
void apply_choice() {
    int choice = 0;
    if (core::read_typed(typed_line(), {choice}) > 0) return;
    end_question_mode();
    if (choice == 1) {
        COMMAND_STATE.INPUT_STATE = core::PENDING_INDL_HKL;
    } else if (choice == 2) {
        index_by_ub();
    } else if (choice == 3) {
        std::fill_n(list().HKL.begin(), list().NREF, Hkl{});
    }
}

}  // namespace

void DISPLAY_LIST() {
    const core::ReflectionList& r = list();
    core::WRITE_OUT_CR(1);
    if (r.NREF == 0) {
        core::WRITE_OUT("LIST IS EMPTY");
        return;
    }
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT(std::string(" NO     H     K     L    TTH      OMEGA     CHI      ") +
                    "PHI   REF  USE INTENSITY");
    for (int i = 1; i <= r.NREF; ++i) {
        const auto n = static_cast<std::size_t>(i - 1);
        std::string row = I(i, 3);
        for (int k = 1; k <= 3; ++k) row += F(r.HKL[n](k), 6, 1);
        for (int k = 1; k <= 4; ++k) row += F(r.ANG[n](k), 9, 3);
        row += I(r.REF[n], 5) + I(r.USE[n], 5) + I(r.INTENSITY[n], 9);
        core::WRITE_OUT(row);
    }
    core::WRITE_OUT_CR(1);
}

// The question mode INH, INA and IND share: a typed line is inserted, an empty one asks or ends.
static void insert_command(int code, std::string_view prompt, void (*insert)()) {
    if (line_is_empty()) {
        if (enter_or_end_question(code, prompt)) return;
    } else {
        insert();
    }
    ask_again_or_list(code, prompt);
}

void INSERT_HKL() {
    insert_command(core::PENDING_INH, INH_PROMPT, insert_typed_indices);
}

void INSERT_ANGLES() {
    insert_command(core::PENDING_INA, INA_PROMPT, insert_typed_angles);
}

void INSERT_HKL_ANGLES() {
    insert_command(core::PENDING_IND, IND_PROMPT, insert_typed_indices_and_angles);
}

// The exchange procedure fixes where entries of equal 2theta end up: they are never exchanged
// with each other directly.
void SORT_LIST() {
    core::ReflectionList& r = list();
    const auto n = static_cast<std::size_t>(r.NREF);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (r.ANG[j](1) < r.ANG[i](1)) {
                exchange_entries(i, j);
                j = i;  // scan again from the entry after i
            }
        }
    }
    core::save_matfile();
    DISPLAY_LIST();
}

void DELETE_LIST() {
    if (line_is_empty()) {
        (void)enter_or_end_question(core::PENDING_DEL,
                                    DEL_PROMPT);  // an empty answer prints nothing
        return;
    }
    ListNumbers typed{};
    if (core::read_typed(typed_line(), {std::span<int>(typed)}) > 0) {
        end_question_mode();
        return;
    }
    // A first number that is not positive does nothing; DEL keeps waiting for its numbers.
    if (typed[0] <= 0) return;
    remove_entries(entries_to_delete(typed));
    end_question_mode();
    core::save_matfile();
    DISPLAY_LIST();
}

void USE_LIST() {
    set_use_flags(core::PENDING_USE, USE_PROMPT, 1, core::MAX_REFLECTIONS);
}

void OMIT_LIST() {
    set_use_flags(core::PENDING_OMIT, OMIT_PROMPT, 0, static_cast<std::size_t>(list().NREF));
}

void INDEX_LIST() {
    int& state = COMMAND_STATE.INPUT_STATE;
    if (line_is_empty()) {
        if (state == core::PENDING_NONE) {
            core::WRITE_OUT(std::string("INDL choices: 1 = Manual Indexing,") +
                            " 2 = Index by UB, 3 = Clear Indeces");
            state = core::PENDING_INDL_CHOICE;
        } else {
            end_question_mode();
        }
    } else if (state == core::PENDING_INDL_HKL) {
        index_one_entry();
    } else {
        apply_choice();
    }
    if (state == core::PENDING_INDL_CHOICE) {
        core::SET_PROMPT(INDL_CHOICE_PROMPT);
    } else if (state == core::PENDING_INDL_HKL) {
        core::SET_PROMPT(INDL_HKL_PROMPT);
    } else {
        core::save_matfile();
        DISPLAY_LIST();
    }
}

}  // namespace measure
