#include "measure/intall.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/output.h"
#include "core/target_block.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "measure/datacol_params.h"
#include "measure/listscan.h"
#include "measure/scanref.h"
#include "measure/standards.h"
#include "measure/std_data.h"
#include "runtime/atomic_file.h"
#include "runtime/clock.h"
#include "runtime/format.h"
#include "runtime/free_format.h"

namespace measure {

namespace {

using core::WRITE_OUT;
using runtime::F;
using runtime::I;
using runtime::X;

CollectionPoint point;  // where the shell collection stands, for the run

using core::aborted;

// ---- the point's validity ----

CollectionPoint validity_now() {
    CollectionPoint p;
    p.ub = crystal::CRYSTAL_BLOCK.UB;
    p.quad = DATACOL_PARAMS.QUAD;
    p.incord = DATACOL_PARAMS.INCORD;
    p.psi = psi_series();
    p.matname = std::string(core::FILE_NAMES.MATNAME.trimmed());
    return p;
}

bool same_validity(const CollectionPoint& a, const CollectionPoint& b) {
    return a.ub == b.ub && a.quad == b.quad && a.incord == b.incord &&
           a.psi.positions == b.psi.positions && a.psi.first == b.psi.first &&
           a.psi.increment == b.psi.increment && a.matname == b.matname;
}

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
    static_cast<void>(runtime::replace_file(resume_path(), resume_text(point)));
}

void load_point() {
    if (!data_file_chosen()) return;
    std::ifstream in(resume_path(), std::ios::binary);
    if (!in) return;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CollectionPoint p;
    if (!read_resume_text(text, p)) return;
    p.datafile = data_file_path();
    point = p;
}

// A whole number of the record's columns first..last (1-based).
int column_int(const std::string& line, std::size_t first, std::size_t last) {
    int v = 0;
    runtime::FixedText<12> field(line.size() >= last ? line.substr(first - 1, last - first + 1)
                                                     : "");
    if (runtime::read_list(field.view(), {v}) != runtime::READ_OK) return 0;
    return v;
}

// The records of the data file written after the point was taken up, before the program was
// stopped: the psi positions of the reflection in hand already measured, and the sequence
// number to go on from.
void recover_from_data_file() {
    if (!data_file_chosen() || point.offset < 0) return;
    std::ifstream in(data_file_path(), std::ios::binary);
    in.seekg(point.offset);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 98 || line[0] != 'R') continue;
        const int seq = column_int(line, 2, 7);
        point.iseq = std::max(point.iseq, seq + 1);
        const IndexTriple hkl{column_int(line, 8, 11), column_int(line, 12, 15),
                              column_int(line, 16, 19)};
        if (column_int(line, 94, 97) != 0 || hkl != point.hkl) continue;
        float psi = 0.0F;
        if (runtime::read_list(line.substr(19, 10), {psi}) != runtime::READ_OK) continue;
        const int j =
            point.psi.positions == 1 || point.psi.increment == 0.0F
                ? 1
                : static_cast<int>(std::lround((psi - point.psi.first) / point.psi.increment)) + 1;
        point.psi_next = std::max(point.psi_next, j + 1);
    }
    DATACOL_PARAMS.ISEQ = std::max(DATACOL_PARAMS.ISEQ, point.iseq);
}

// The reflection at the indices is taken up: the data file length and ISEQ now mark where
// its records will begin.
void take_up(const IndexTriple& hkl) {
    point.at_start = 0;
    point.hkl = hkl;
    point.psi_next = 1;
    point.datafile = data_file_path();
    point.offset = data_file_chosen() ? std::max(data_file_length(), 0LL) : -1;
    point.iseq = DATACOL_PARAMS.ISEQ;
    save_point();
}

// The point at the start of a shell.
void at_shell_start(int shell) {
    CollectionPoint p = validity_now();
    p.shell = shell;
    p.at_start = 1;
    p.datafile = data_file_path();
    p.offset = data_file_chosen() ? std::max(data_file_length(), 0LL) : -1;
    p.iseq = DATACOL_PARAMS.ISEQ;
    point = p;
    save_point();
}

// ---- shells ----

// The first shell after shell `after` whose collect flag is 1; 0 when there is none.
int next_shell(int after) {
    for (int i = after + 1; i <= 10; ++i) {
        if (DATACOL_PARAMS.SHELLON[i - 1] == 1) return i;
    }
    return 0;
}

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

// Where this collection starts: the reflection in hand when the point is valid and that
// reflection lies in its shell; else the start of the point's shell or of the first chosen one
// (with a warning when a reflection in hand lies outside, or the last collection was complete).
// Sets ISHELL, the ranges and the indices to start from; true when the reflection in hand is
// resumed.
bool start_point(int first, IndexTriple& start) {
    DatacolParams& d = DATACOL_PARAMS;
    if (point.shell == 0) load_point();
    if (point.shell != 0 && !same_validity(point, validity_now())) point = {};
    // Another data file chosen since (after a full disk, say): the point holds, but the old
    // file's length says nothing of the new one.
    if (point.datafile != data_file_path() || !data_file_chosen()) point.offset = -1;
    // The data file is shorter than when the point was taken: it is not the file of the point.
    if (point.shell != 0 && point.offset >= 0 && data_file_length() < point.offset) point = {};
    recover_from_data_file();
    const bool open = point.shell != 0 && point.complete == 0;
    d.ISHELL = open && d.SHELLON[point.shell - 1] == 1 ? point.shell : first;
    SETINDEX();
    if (open && point.at_start == 0 && point.shell == d.ISHELL && INSHELL(point.hkl) == 0) {
        SETINDEXFAST(point.hkl[d.INCORD[2] - 1]);
        start = point.hkl;
        return true;
    }
    if (point.shell != 0 && (point.complete != 0 || point.at_start == 0)) {
        restart_warning(d.ISHELL);
    }
    at_shell_start(d.ISHELL);
    start = d.HKLSTART;
    return false;
}

// ---- the walk ----

// Whether the reflection at the indices is to be measured, with its setting in TANG.
bool reflection_wanted(const IndexTriple& hkl) {
    if (INSHELL(hkl) != 0) return false;
    const float option = DATACOL_PARAMS.DSCAN[7];
    if (option > 0.5F) {
        const int allowed = ALLOWED();
        if (allowed == 1 && option > 1.5F) return false;
        if (allowed == 0 && option < 1.5F) return false;
    }
    header_if_due();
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
        if (reflection_wanted(hkl)) {
            if (!resumed) take_up(hkl);
            if (point.psi_next <= series.positions) {
                DATACOL_PARAMS.ISTD = 0;
                measure_psi_series(series, point.psi_next);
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
        point.complete = 1;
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

void append_float(std::string& s, float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
    s.push_back(' ');
}

}  // namespace

CollectionPoint& collection_point() {
    return point;
}

void reset_collection_point() {
    point = {};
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
    s += "ub ";
    for (float v : p.ub.e) append_float(s, v);
    s += "\nquad";
    for (int q : p.quad) (s += ' ') += std::to_string(q);
    s += "\nincord";
    for (int q : p.incord) (s += ' ') += std::to_string(q);
    s += "\npsi " + std::to_string(p.psi.positions) + " ";
    append_float(s, p.psi.first);
    append_float(s, p.psi.increment);
    s += "\nmat " + p.matname + "\n";
    return s;
}

bool read_resume_text(const std::string& text, CollectionPoint& p) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != "INTA RESUME POINT") return false;
    int fields = 0;
    while (std::getline(in, line)) {
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        int status = runtime::READ_OK;
        double offset = 0.0;
        if (key == "shell") status = runtime::read_list(rest, {p.shell});
        if (key == "at_start") status = runtime::read_list(rest, {p.at_start});
        if (key == "hkl") status = runtime::read_list(rest, {std::span<int>(p.hkl)});
        if (key == "psi_next") status = runtime::read_list(rest, {p.psi_next});
        if (key == "complete") status = runtime::read_list(rest, {p.complete});
        if (key == "offset") {
            status = runtime::read_list(rest, {offset});
            if (!(offset >= -1.0 && offset < 1.0e18)) return false;
            p.offset = static_cast<long long>(offset);
        }
        if (key == "iseq") status = runtime::read_list(rest, {p.iseq});
        if (key == "ub") status = runtime::read_list(rest, {std::span<float>(p.ub.e)});
        if (key == "quad") status = runtime::read_list(rest, {std::span<int>(p.quad)});
        if (key == "incord") status = runtime::read_list(rest, {std::span<int>(p.incord)});
        if (key == "psi") {
            status = runtime::read_list(rest, {p.psi.positions, p.psi.first, p.psi.increment});
        }
        if (key == "mat") p.matname = rest;
        if (status != runtime::READ_OK) return false;
        ++fields;
    }
    const auto index_ok = [](int v) { return v >= -MAX_INDEX - 1 && v <= MAX_INDEX + 1; };
    return fields == 12 && p.shell >= 0 && p.shell <= 10 && index_ok(p.hkl[0]) &&
           index_ok(p.hkl[1]) && index_ok(p.hkl[2]) && p.psi_next >= 1;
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
    IndexTriple start{};
    bool resumed = start_point(first, start);
    const PsiSeries series = psi_series();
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
