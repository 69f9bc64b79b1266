#include "measure/intall.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/matfile_layout.h"
#include "core/output.h"
#include "core/shell_hooks.h"
#include "core/target_block.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "kit/kit.h"
#include "measure/datacol_params.h"
#include "measure/listscan.h"
#include "measure/scanref.h"
#include "measure/standards.h"
#include "measure/std_data.h"
#include "runtime/atomic_file.h"
#include "runtime/clock.h"
#include "runtime/format.h"
#include "runtime/free_format.h"
#include "runtime/text_file.h"

namespace measure {

namespace {

using core::WRITE_OUT;
using runtime::F;
using runtime::I;
using runtime::X;

using core::aborted;

// ---- the resume file beside the data file ----

bool data_file_chosen() {
    return core::FILE_NAMES.DATSET == 1;
}

std::string resume_path() {
    return data_file_path() + ".resume";
}

long long data_file_length() {
    struct stat st {};
    if (::stat(data_file_path().c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

void save_point() {
    if (!data_file_chosen()) return;
    // A resume file that cannot be written costs only the resumption after a crash.
    static_cast<void>(runtime::replace_file(resume_path(), resume_text(collection_point)));
}

// What the start of a collection finds of an earlier one.
enum PointFound { POINT_NONE, POINT_READ, POINT_DAMAGED };

// The resume file of the data file, when there is one; a damaged one is named on the console.
PointFound load_point() {
    // Opened so that nothing waits: a FIFO of the name is no resume file and is named as one that
    // cannot be read.
    runtime::InputFile file;
    const int opened = file.open(resume_path());
    if (opened == runtime::FILE_MISSING || opened == runtime::FILE_NO_OPEN) return POINT_NONE;
    CollectionPoint p;
    int line = 0;
    const int status =
        opened == runtime::FILE_OPENED ? read_resume(file.stream(), p, line) : RESUME_DAMAGED;
    if (status == RESUME_READ) {
        p.datafile = data_file_path();
        collection_point = p;
        return POINT_READ;
    }
    // The name on a line of its own: each line fits the console's 80 columns.
    WRITE_OUT(" Resume file of " + std::string(core::FILE_NAMES.DATFILE.trimmed()));
    if (status == RESUME_LONG_LINE) {
        WRITE_OUT(" cannot be read: its line " + std::to_string(line) + " is longer than " +
                  std::to_string(RESUME_LINE_BYTES) + " bytes; the data file decides");
    } else {
        WRITE_OUT(" cannot be read: the data file decides");
    }
    return POINT_DAMAGED;
}

// The psi position (1-based) of a record's psi in the series.
int psi_position(const PsiSeries& series, float psi) {
    if (series.positions == 1 || series.increment == 0.0F) return 1;
    const double j = std::round((static_cast<double>(psi) - series.first) / series.increment);
    return static_cast<int>(std::clamp(j, 0.0, static_cast<double>(series.positions))) + 1;
}

// The data file's whole records (a torn tail cut off first).
struct DataFileState {
    std::vector<DataRecord> records;
    long long length = 0;
};

// False when a torn tail could not be mended or a line inside the records is longer than any
// of a data file (ABORT set).
bool read_data_file(DataFileState& f) {
    if (!data_file_chosen()) return true;
    if (mend_data_file() != 0) return false;
    runtime::InputFile file;
    if (file.open(data_file_path()) != runtime::FILE_OPENED) return true;
    const std::string text{std::istreambuf_iterator<char>(file.stream()),
                           std::istreambuf_iterator<char>()};
    DataFileRecords r = read_data_records(text);
    if (r.long_line >= 0) return refuse_long_line(r.long_line) == 0;
    f.records = std::move(r.records);
    f.length = static_cast<long long>(text.size());
    return true;
}

const DataRecord* last_ordinary(const DataFileState& f) {
    for (auto r = f.records.rbegin(); r != f.records.rend(); ++r) {
        if (r->istd == 0) return &*r;
    }
    return nullptr;
}

// The psi positions of the reflection in hand whose records the data file holds after the
// point was taken up: the next position to measure follows the last of them.
void recover_from_data_file(const DataFileState& f, const PsiSeries& series) {
    if (collection_point.offset < 0) return;
    collection_point.psi_next = 1;
    for (const DataRecord& r : f.records) {
        if (r.begin < collection_point.offset || r.istd != 0 || r.hkl != collection_point.hkl)
            continue;
        collection_point.psi_next =
            std::max(collection_point.psi_next, psi_position(series, r.psi) + 1);
    }
}

// The chosen shell that holds the indices (by the present matrix); 0 when none does.
int shell_of(const IndexTriple& hkl) {
    DatacolParams& d = DATACOL_PARAMS;
    const int held = d.ISHELL;
    int found = 0;
    for (int i = 1; i <= 10 && found == 0; ++i) {
        d.ISHELL = i;
        if (d.SHELLON[i - 1] == 1 && INSHELL(hkl) == 0) found = i;
    }
    d.ISHELL = held;
    return found;
}

// A point after the data file's last reflection, when that lies in a chosen shell: the
// collection goes on after it. False when there is none.
bool point_after_last_record(const DataFileState& f, const PsiSeries& series) {
    const DataRecord* last = last_ordinary(f);
    if (last == nullptr) return false;
    const int shell = shell_of(last->hkl);
    if (shell == 0) return false;
    collection_point = {};
    collection_point.shell = shell;
    collection_point.hkl = last->hkl;
    collection_point.datafile = data_file_path();
    collection_point.offset = last->begin;
    collection_point.settings = collection_settings();
    recover_from_data_file(f, series);
    WRITE_OUT(" Collection goes on after the data file's last reflection" + I(last->hkl[0], 4) +
              I(last->hkl[1], 4) + I(last->hkl[2], 4));
    return true;
}

// The first shell after shell `after` whose collect flag is 1; 0 when there is none.
int next_shell(int after) {
    for (int i = after + 1; i <= 10; ++i) {
        if (DATACOL_PARAMS.SHELLON[i - 1] == 1) return i;
    }
    return 0;
}

bool reflection_wanted(const IndexTriple& hkl, bool header);

// The reflections of a shell's walk that are measured, in the walk's order.
std::vector<IndexTriple> shell_walk(int shell) {
    DatacolParams& d = DATACOL_PARAMS;
    const int held = d.ISHELL;
    d.ISHELL = shell;
    SETINDEX();
    std::vector<IndexTriple> walk;
    IndexTriple hkl = d.HKLSTART;
    do {
        if (reflection_wanted(hkl, false)) walk.push_back(hkl);
    } while (advance_in_shell(hkl));
    d.ISHELL = held;
    return walk;
}

// The first number of the point that the data file contradicts (its name in the resume file);
// empty when the data file bears the point out. The records at or after the point's offset are
// those written since the point was taken.
std::string disagreement(const DataFileState& f) {
    const CollectionPoint& p = collection_point;
    const auto at_offset = [&](const DataRecord& r) {
        return r.begin == p.offset || r.end == p.offset;
    };
    if (p.offset < 0 || (p.offset != 0 && p.offset != f.length &&
                         std::none_of(f.records.begin(), f.records.end(), at_offset))) {
        return "offset";
    }
    if (p.shell < 1 || DATACOL_PARAMS.SHELLON[p.shell - 1] != 1) return "shell";
    const DataRecord* before = nullptr;      // the last record before the offset
    const DataRecord* reflection = nullptr;  // the last ordinary one
    bool written_since = false;              // ordinary records at or after the offset
    for (const DataRecord& r : f.records) {
        if (r.begin < p.offset) {
            before = &r;
            if (r.istd == 0) reflection = &r;
        } else if (r.istd == 0) {
            if (p.at_start == 1) return "at_start";
            if (r.hkl != p.hkl) return "hkl";
            written_since = true;
        }
    }
    if (p.at_start == 1 ? reflection != nullptr : !written_since || p.complete == 1) {
        const std::vector<IndexTriple> walk = shell_walk(p.shell);
        const auto last = reflection == nullptr
                              ? walk.end()
                              : std::find(walk.begin(), walk.end(), reflection->hkl);
        // At the start of a shell, no reflection of it has been written.
        if (p.at_start == 1 && last != walk.end()) return "at_start";
        // The reflection in hand is the walk's next after the last one written before it.
        const auto next = last == walk.end() ? walk.begin() : last + 1;
        if (p.at_start == 0 && !written_since && (next == walk.end() || *next != p.hkl)) {
            return "hkl";
        }
        // A complete collection ends in the walk's last reflection of the last chosen shell.
        const DataRecord* final_one = last_ordinary(f);
        if (p.complete == 1 && (next_shell(p.shell) != 0 || walk.empty() || final_one == nullptr ||
                                final_one->hkl != walk.back())) {
            return "complete";
        }
    }
    if (before != nullptr && p.iseq != before->seq + 1) return "iseq";
    return {};
}

// The point that the data file bears out, or none. A point of the same data file (or, after a
// failure, of the file that a new empty data file follows) that the data file contradicts, or a
// resume file that cannot be read, gives way to the data file's last reflection.
void settle_point(const DataFileState& f, const PsiSeries& series) {
    const std::string name(core::FILE_NAMES.DATFILE.trimmed());
    PointFound found = collection_point.shell != 0 ? POINT_READ : POINT_NONE;
    bool borrowed = false;  // the point of the data file that a new one follows
    if (data_file_chosen() && collection_point.datafile != data_file_path()) {
        // A new data file with no records goes on with the point of the old one (a full disk).
        const bool follows = collection_point.shell != 0 && f.records.empty();
        if (!follows) collection_point = {};
        const PointFound on_disk = load_point();
        if (on_disk != POINT_NONE || !follows) found = on_disk;
        borrowed = follows && on_disk == POINT_NONE;
        if (borrowed) collection_point.offset = -1;
    }
    if (!data_file_chosen()) collection_point.offset = -1;
    if (found == POINT_READ && collection_point.settings != collection_settings()) {
        collection_point = {};
        found = POINT_NONE;
    }
    if (found == POINT_READ &&
        (collection_point.psi_next > series.positions + 1 || collection_point.offset > f.length)) {
        WRITE_OUT(" Resume point lies beyond the data file");
        WRITE_OUT(" " + name + ": the data file decides");
        found = POINT_DAMAGED;
    }
    if (found == POINT_READ && data_file_chosen() && !borrowed) {
        const std::string key = disagreement(f);
        if (!key.empty()) {
            WRITE_OUT(" Resume point (" + key +
                      ") disagrees with the data file: the data file decides");
            found = POINT_DAMAGED;
        }
    }
    if (found == POINT_DAMAGED) {
        collection_point = {};
        static_cast<void>(point_after_last_record(f, series));
        return;
    }
    if (found == POINT_READ && collection_point.at_start == 0) recover_from_data_file(f, series);
}

// Sequence numbers go on from the data file's last.
void number_from_data_file(const DataFileState& f) {
    DatacolParams& d = DATACOL_PARAMS;
    if (!f.records.empty()) {
        d.ISEQ = std::clamp(f.records.back().seq, 0, MAX_SEQUENCE) + 1;
    } else {
        d.ISEQ = std::max(d.ISEQ, std::min(collection_point.iseq, MAX_SEQUENCE));
    }
    SETISEQ();
}

// The reflection in hand as the place to go on from in the walk: its slowest index within the
// shell's range. A faster index before the start of its range (the ranges follow the matrix)
// goes on at that start. False when it lies outside.
bool resume_place(IndexTriple& hkl, bool& resumed) {
    const DatacolParams& d = DATACOL_PARAMS;
    const int f = d.INCORD[0] - 1;
    const int m = d.INCORD[1] - 1;
    const int s = d.INCORD[2] - 1;
    if (IRNGCHK(hkl, s + 1) < 0) return false;
    SETINDEXFAST(hkl[s]);
    resumed = true;
    if (hkl[m] < d.HKLSTART[m]) {
        hkl[m] = d.HKLSTART[m];
        hkl[f] = d.HKLSTART[f];
        resumed = false;
    } else if (hkl[f] < d.HKLSTART[f]) {
        hkl[f] = d.HKLSTART[f];
        resumed = false;
    }
    return true;
}

// Whether the data file holds ordinary reflections of shell ISHELL.
bool file_holds_shell(const DataFileState& f) {
    for (const DataRecord& r : f.records) {
        if (r.istd == 0 && INSHELL(r.hkl) == 0) return true;
    }
    return false;
}

// The operator's leave to start shell ISHELL again into a data file that holds its reflections
// (the end of the input is No).
bool start_again_allowed(const DataFileState& f) {
    if (!file_holds_shell(f)) return true;
    const std::string question = "Data file " + std::string(core::FILE_NAMES.DATFILE.trimmed()) +
                                 " already holds reflections of shell " +
                                 std::to_string(DATACOL_PARAMS.ISHELL) +
                                 ": collect the shell again into it?";
    // Yes measures the shell again: Enter answers No.
    if (kit::gmDisplayMessageBox(core::BOX_TITLE, question, kit::ICON_QUESTION,
                                 kit::BUTTONS_YES_NO | kit::DEFAULT_NO) == kit::ANSWER_YES) {
        return true;
    }
    WRITE_OUT(" Shell" + I(DATACOL_PARAMS.ISHELL, 3) + " not collected again");
    return false;
}

// The reflection at the indices is taken up: the data file length and ISEQ now mark where
// its records will begin.
void take_up(const IndexTriple& hkl) {
    collection_point.at_start = 0;
    collection_point.hkl = hkl;
    collection_point.psi_next = 1;
    collection_point.datafile = data_file_path();
    collection_point.offset = data_file_chosen() ? std::max(data_file_length(), 0LL) : -1;
    collection_point.iseq = DATACOL_PARAMS.ISEQ;
    save_point();
}

// The point at the start of a shell.
void at_shell_start(int shell) {
    CollectionPoint p;
    p.settings = collection_settings();
    p.shell = shell;
    p.at_start = 1;
    p.datafile = data_file_path();
    p.offset = data_file_chosen() ? std::max(data_file_length(), 0LL) : -1;
    p.iseq = DATACOL_PARAMS.ISEQ;
    collection_point = p;
    save_point();
}

// ---- shells ----

void shell_line() {
    const DatacolParams& d = DATACOL_PARAMS;
    const std::array<float, 2>& s = d.SHELLTH[d.ISHELL - 1];
    WRITE_OUT("  SHELL NO " + I(d.ISHELL, 2) + " FROM " + F(s[0], 5, 2) + " TO " + F(s[1], 5, 2) +
              " TWO-THETA" + " STARTED ON " + runtime::date_text(runtime::now()));
}

void restart_warning(int shell) {
    core::WARNING(" Initial reflection not in shell " + I(shell, 2) +
                  " So starting at beginning of shell " + I(shell, 2));
}

// Where this collection starts: the reflection in hand when the point holds and that
// reflection lies in its shell's walk; else the start of the point's shell or of the first
// chosen one (with a warning when a reflection in hand lies outside, or the last collection was
// complete, once the start has been agreed to; asked for first when the data file holds that
// shell's reflections). Sets ISHELL, ISEQ,
// the ranges and the indices to start from, and whether the reflection in hand is resumed.
// False when the collection is not to run.
bool start_point(int first, const PsiSeries& series, IndexTriple& start, bool& resumed) {
    DatacolParams& d = DATACOL_PARAMS;
    DataFileState f;
    if (!read_data_file(f)) return false;
    settle_point(f, series);
    number_from_data_file(f);
    // A data file numbered to the field's end takes no further record.
    if (check_sequence_numbers(1) != 0) return false;
    const bool open = collection_point.shell != 0 && collection_point.complete == 0 &&
                      d.SHELLON[collection_point.shell - 1] == 1;
    d.ISHELL = open ? collection_point.shell : first;
    SETINDEX();
    resumed = false;
    start = collection_point.hkl;
    if (open && collection_point.at_start == 0 && resume_place(start, resumed)) return true;
    const bool resumed_start = open && collection_point.at_start == 1;
    SETINDEX();
    // Asked first: the warning says that the shell starts again, so it follows the leave to.
    if (!resumed_start && data_file_chosen() && !start_again_allowed(f)) return false;
    if (collection_point.shell != 0 &&
        (collection_point.complete != 0 || collection_point.at_start == 0)) {
        restart_warning(d.ISHELL);
    }
    at_shell_start(d.ISHELL);
    start = d.HKLSTART;
    return true;
}

// ---- the walk ----

// Whether the reflection at the indices is to be measured, with its setting in TANG.
bool reflection_wanted(const IndexTriple& hkl, bool header) {
    if (INSHELL(hkl) != 0) return false;
    const float option = DATACOL_PARAMS.DSCAN[7];
    if (option > 0.5F) {
        const int allowed = ALLOWED();
        if (allowed == 1 && option > 1.5F) return false;
        if (allowed == 0 && option < 1.5F) return false;
    }
    if (header) header_if_due();
    core::Vec3 x;
    x.e = DATACOL_PARAMS.XPHI;
    return crystal::CALCA(x, core::TARGET_BLOCK.TANG) == 0;
}

bool standards_stop() {
    return STANDARD() == STANDARDS_LOST || aborted();
}

// The present shell from the indices on. False when the collection must stop.
bool collect_shell(const PsiSeries& series, IndexTriple hkl, bool resumed) {
    while (true) {
        if (reflection_wanted(hkl, true)) {
            if (!resumed) take_up(hkl);
            if (collection_point.psi_next <= series.positions) {
                DATACOL_PARAMS.ISTD = 0;
                measure_psi_series(series, collection_point.psi_next);
                if (aborted()) return false;
                if (standards_due() && standards_stop()) return false;
            }
        }
        resumed = false;
        if (!advance_in_shell(hkl)) return true;
    }
}

// The point moves to the start of the next chosen shell, or marks the collection complete.
int move_to_next_shell() {
    DatacolParams& d = DATACOL_PARAMS;
    const int next = next_shell(d.ISHELL);
    if (next == 0) {
        collection_point.complete = 1;
        save_point();
        return 0;
    }
    d.ISHELL = next;
    SETINDEX();
    at_shell_start(next);
    return next;
}

void banner() {
    core::WRITE_OUT_CR(1);
    WRITE_OUT(std::string(78, '*'));
    WRITE_OUT(X(10) + std::string(DATACOL_PARAMS.TITLE.view()));
    shell_line();
    PRINTHEADER();
}

}  // namespace

std::string collection_settings() {
    const DatacolParams& d = DATACOL_PARAMS;
    using core::matfile_field;
    std::string s;
    for (int q : d.QUAD) s += matfile_field(core::HKLORD_LAYOUT[0], q);
    for (int q : d.INCORD) s += matfile_field(core::HKLORD_LAYOUT[0], q);
    for (int i = 0; i < 10; ++i) {
        s += matfile_field(core::SHELL_LAYOUT[1], d.SHELLTH[i][0]) +
             matfile_field(core::SHELL_LAYOUT[2], d.SHELLTH[i][1]) +
             matfile_field(core::SHELL_LAYOUT[3], d.SHELLON[i]);
    }
    // psi positions, symmetry option, psi increment, psi scans on
    for (const int e : {2, 8, 9, 12}) {
        s += matfile_field(core::DSCAN2_LAYOUT[e - 1], d.DSCAN[e - 1]);
    }
    return s + " " + std::string(core::FILE_NAMES.MATNAME.trimmed());
}

std::string resume_text(const CollectionPoint& p) {
    std::string s = "INTA RESUME POINT\n";
    s += "shell " + std::to_string(p.shell) + "\n";
    s += "at_start " + std::to_string(p.at_start) + "\n";
    s += "hkl " + std::to_string(p.hkl[0]) + " " + std::to_string(p.hkl[1]) + " " +
         std::to_string(p.hkl[2]) + "\n";
    s += "psi_next " + std::to_string(p.psi_next) + "\n";
    s += "complete " + std::to_string(p.complete) + "\n";
    s += "offset " + std::to_string(p.offset) + "\n";
    s += "iseq " + std::to_string(p.iseq) + "\n";
    s += "settings " + p.settings + "\n";
    return s + "end\n";
}

namespace {

// The keys of the resume file, each given once.
constexpr std::array<std::string_view, 8> RESUME_KEYS{"shell",    "at_start", "hkl",  "psi_next",
                                                      "complete", "offset",   "iseq", "settings"};

// One line's value into the point; false when it is no number or out of its range.
bool read_resume_value(std::size_t key, const std::string& rest, CollectionPoint& p) {
    const auto in = [](int v, int low, int high) { return v >= low && v <= high; };
    double offset = 0.0;
    switch (key) {
        case 0:
            return runtime::read_list(rest, {p.shell}) == runtime::READ_OK && in(p.shell, 0, 10);
        case 1:
            return runtime::read_list(rest, {p.at_start}) == runtime::READ_OK &&
                   in(p.at_start, 0, 1);
        case 2:
            return runtime::read_list(rest, {std::span<int>(p.hkl)}) == runtime::READ_OK &&
                   std::all_of(p.hkl.begin(), p.hkl.end(),
                               [&](int v) { return in(v, -MAX_INDEX, MAX_INDEX); });
        case 3:
            // the psi series is checked against the point's settings when it is used
            return runtime::read_list(rest, {p.psi_next}) == runtime::READ_OK &&
                   in(p.psi_next, 1, std::numeric_limits<int>::max());
        case 4:
            return runtime::read_list(rest, {p.complete}) == runtime::READ_OK &&
                   in(p.complete, 0, 1);
        case 5:
            if (runtime::read_list(rest, {offset}) != runtime::READ_OK) return false;
            if (!(offset >= -1.0 && offset < 1.0e15) || offset != std::trunc(offset)) return false;
            p.offset = static_cast<long long>(offset);
            return true;
        case 6:
            return runtime::read_list(rest, {p.iseq}) == runtime::READ_OK &&
                   in(p.iseq, 0, MAX_SEQUENCE);
        default:
            p.settings = rest;
            return true;
    }
}

}  // namespace

int read_resume(std::istream& in, CollectionPoint& p, int& line_number) {
    std::string line;
    line_number = 0;
    // The next line, counted; false at the end of the file.
    int status = runtime::LINE_READ;
    const auto next_line = [&]() {
        status = runtime::read_line(in, line, RESUME_LINE_BYTES);
        if (status != runtime::LINE_END) ++line_number;
        return status == runtime::LINE_READ;
    };
    const auto damaged = [&]() {
        return status == runtime::LINE_TOO_LONG ? RESUME_LONG_LINE : RESUME_DAMAGED;
    };
    if (!next_line() || line != "INTA RESUME POINT") return damaged();
    std::array<bool, RESUME_KEYS.size()> given{};
    bool ended = false;  // a file cut short lacks its end line
    while (!ended && next_line()) {
        ended = line == "end";
        if (ended) continue;
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) return RESUME_DAMAGED;
        const auto key = std::find(RESUME_KEYS.begin(), RESUME_KEYS.end(),
                                   std::string_view(line).substr(0, blank));
        if (key == RESUME_KEYS.end()) return RESUME_DAMAGED;
        const auto k = static_cast<std::size_t>(key - RESUME_KEYS.begin());
        if (given[k] || !read_resume_value(k, line.substr(blank + 1), p)) return RESUME_DAMAGED;
        given[k] = true;
    }
    if (!ended) return damaged();
    const bool whole = in.peek() == std::char_traits<char>::eof() &&
                       std::all_of(given.begin(), given.end(), [](bool g) { return g; }) &&
                       (p.shell != 0 || p.at_start == 0);
    return whole ? RESUME_READ : RESUME_DAMAGED;
}

bool read_resume_text(const std::string& text, CollectionPoint& p) {
    std::istringstream in(text);
    int line = 0;
    return read_resume(in, p, line) == RESUME_READ;
}

void INTALL() {
    DatacolParams& d = DATACOL_PARAMS;
    SETISEQ();
    for (int i = 0; i < 6; ++i) d.QUADR[i] = static_cast<float>(d.QUAD[i]);
    const int first = next_shell(0);
    if (first == 0) {
        WRITE_OUT("No shells selected: no data to be collected!");
        return;
    }
    if (!index_order_valid()) {
        WRITE_OUT(" Index order must name h, k and l once each: no data collected");
        return;
    }
    const PsiSeries series = psi_series();
    IndexTriple start{};
    bool resumed = false;
    if (!start_point(first, series, start, resumed)) return;
    banner();
    if (standards_stop()) return;
    while (true) {
        if (!collect_shell(series, start, resumed)) return;
        const int next = move_to_next_shell();
        if (standards_stop()) return;
        if (next == 0) break;
        start = d.HKLSTART;
        resumed = false;
        shell_line();
        PRINTHEADER();
    }
    end_of_data(0);
}

void RUN_INTALL() {
    if (start_collection_command(core::PENDING_INTA, LISTING_SHELLS)) return;
    if (!confirmed()) return;
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    INTALL();
}

}  // namespace measure
