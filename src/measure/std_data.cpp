#include "measure/std_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <vector>

#include "core/file_names.h"
#include "core/files.h"
#include "core/output.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "measure/datacol_params.h"
#include "runtime/atomic_file.h"
#include "runtime/fixed_read.h"
#include "runtime/fixed_text.h"
#include "runtime/format.h"

namespace measure {

namespace {

using runtime::F;
using runtime::I;

// Lines of the header; columns of an R line; counts on a whole S line and their width.
constexpr int HEADER_LINES = 10;
constexpr std::size_t R_LINE_WIDTH = 98;
constexpr int COUNTS_PER_LINE = 10;
constexpr std::size_t COUNT_WIDTH = 8;
// The tail of a data file read before every record: many times the longest record. A tail
// without a whole record is searched further back in pieces of this size.
constexpr long long TAIL_BYTES = 65536;
// The longest record: an R line and twenty full S lines, each ended by CR LF.
constexpr long long RECORD_BYTES =
    (R_LINE_WIDTH + 2) + 20 * (1 + COUNT_WIDTH * COUNTS_PER_LINE + 2);
// No line of a data file is longer than this (its line end not counted).
constexpr std::size_t DATA_LINE_BYTES = 256;
// The most bytes after the last whole record that are cut and kept beside the file.
constexpr long long TORN_BYTES = 64LL * 1024 * 1024;

void line(std::string& text, std::string_view s) {
    text.append(s);
    text.push_back('\n');
}

std::string centring_title() {
    const std::string title =
        "REFLECTIONS CENTERED WITH " + std::string(core::FILE_NAMES.MATNAME.trimmed()) + ".MAT";
    return title.substr(0, 60);
}

// Both files get the crystal's cell and matrix in their header.
std::string header_of(std::string_view title) {
    std::string h;
    const crystal::CrystalBlock& c = crystal::CRYSTAL_BLOCK;
    WRITE_HEADER_STDDATA(h, c.CELL, c.UB, 1.0F, title);
    return h;
}

// The line that starts at `at`, without its line end (LF, or CR LF from another system), and
// the offset of the next line; false when the text ends before its line end.
bool line_at(std::string_view text, std::size_t at, std::string_view& line, std::size_t& next) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    next = end + 1;
    return true;
}

// The whole record whose R line starts at `at`: its fields, and the offset past it in `next`.
bool record_at(std::string_view text, std::size_t at, DataRecord& r, std::size_t& next) {
    std::string_view l;
    if (!line_at(text, at, l, next) || l.size() != R_LINE_WIDTH || l[0] != 'R') return false;
    int steps = 0;
    const bool read = runtime::read_int_field(l, 2, 6, r.seq) == runtime::READ_OK &&
                      runtime::read_int_field(l, 8, 4, r.hkl[0]) == runtime::READ_OK &&
                      runtime::read_int_field(l, 12, 4, r.hkl[1]) == runtime::READ_OK &&
                      runtime::read_int_field(l, 16, 4, r.hkl[2]) == runtime::READ_OK &&
                      runtime::read_real_field(l, 20, 10, 4, r.psi) == runtime::READ_OK &&
                      runtime::read_int_field(l, 70, 4, steps) == runtime::READ_OK &&
                      runtime::read_int_field(l, 94, 4, r.istd) == runtime::READ_OK;
    if (!read || steps < 0 || steps > control::MAXSCAN) return false;
    for (int first = 0; first < steps; first += COUNTS_PER_LINE) {
        const int counts = std::min(COUNTS_PER_LINE, steps - first);
        if (!line_at(text, next, l, next) || l.size() != 1 + COUNT_WIDTH * counts || l[0] != 'S') {
            return false;
        }
    }
    return true;
}

// The offset past the header at the start of the text; 0 when it is not whole.
std::size_t header_end(std::string_view text) {
    std::size_t at = 0;
    std::string_view l;
    for (int i = 1; i <= HEADER_LINES; ++i) {
        if (!line_at(text, at, l, at) || l.empty()) return 0;
        if (i == 1 && l != "H") return 0;
    }
    return l == "DATA" ? at : 0;
}

std::string read_bytes(const std::string& path, long long from, long long to) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    std::string text(static_cast<std::size_t>(to - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

DataFileRecords read_data_records(std::string_view text, long long base) {
    DataFileRecords out;
    std::size_t at = 0;
    if (base == 0) {
        at = header_end(text);
        if (at == 0) return out;
    } else {
        // A piece of the tail: its first line may be the end of an earlier one.
        at = text.find('\n');
        at = at == std::string_view::npos ? text.size() : at + 1;
    }
    // Before a whole record, so inside the file's records, whatever its beginning was.
    const bool long_first_line = base > 0 && at > DATA_LINE_BYTES + 2;
    out.whole_end = base + static_cast<long long>(at);
    while (at < text.size()) {
        DataRecord r;
        std::size_t next = 0;
        if (record_at(text, at, r, next)) {
            r.begin = base + static_cast<long long>(at);
            r.end = base + static_cast<long long>(next);
            out.records.push_back(r);
            out.whole_end = r.end;
            at = next;
            continue;
        }
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break;
        // the line end, LF or CR LF, is not counted
        if (end - at > DATA_LINE_BYTES + 1 && out.long_line < 0) {
            out.long_line = base + static_cast<long long>(at);
        }
        at = end + 1;
    }
    if (long_first_line && !out.records.empty()) out.long_line = base;
    // An over-long line after the last whole record belongs to a torn tail.
    if (out.long_line >= out.whole_end) out.long_line = -1;
    return out;
}

namespace {

// The last whole records of the data file, where the tail read begins, and the file's length.
struct DataFileTail {
    long long size = 0;  // the file's length
    long long base = 0;  // offset of the first byte read
    DataFileRecords records;
};

// The whole records of the piece [from, to) of the data file.
DataFileRecords records_between(const std::string& path, long long from, long long to) {
    return read_data_records(read_bytes(path, from, to), from);
}

// The data file's tail; none when there is no such file. The last TAIL_BYTES are read; when
// they hold no whole record (a power loss leaves zeros of any length), the file is searched
// back piece by piece until one is found or its header is reached, so that the tail's whole
// records end where the last whole record of the file ends. Each piece reaches a record's
// length into the next, so that no record is lost between two pieces.
std::optional<DataFileTail> read_tail() {
    const std::string path = data_file_path();
    struct stat st {};
    // Only a regular file has a tail: a FIFO would hold the program in the reading.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    DataFileTail t;
    t.size = st.st_size;
    t.base = std::max(t.size - TAIL_BYTES, 0LL);
    t.records = records_between(path, t.base, t.size);
    while (t.base > 0 && t.records.records.empty() && t.records.long_line < 0) {
        const long long end = std::min(t.size, t.base + RECORD_BYTES);
        t.base = std::max(t.base - TAIL_BYTES, 0LL);
        t.records = records_between(path, t.base, end);
    }
    return t;
}

// The number of the line of the data file that holds the byte at `offset` (counted from 1).
long long line_number_at(const std::string& path, long long offset) {
    std::ifstream in(path, std::ios::binary);
    long long line = 1;
    std::string piece(static_cast<std::size_t>(TAIL_BYTES), '\0');
    for (long long at = 0; at < offset && in;) {
        const long long want = std::min(TAIL_BYTES, offset - at);
        in.read(piece.data(), static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in.gcount());
        line += std::count(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got), '\n');
        at += static_cast<long long>(got);
        if (got == 0) break;
    }
    return line;
}

// The lines of a message about the data file, each within the console's 80 columns: the
// first, which names the file, as a warning, the others on the console and in the
// instrument log.
void warn_about_data_file(std::string_view first, const std::vector<std::string>& more) {
    core::WARNING(first);
    for (const std::string& l : more) {
        core::INSTLOG(l);
        core::WRITE_OUT(l);
    }
}

}  // namespace

int last_sequence_number() {
    const std::optional<DataFileTail> t = read_tail();
    if (!t || t->records.records.empty()) return 0;
    return std::clamp(t->records.records.back().seq, 0, MAX_SEQUENCE);
}

int refuse_long_line(long long offset) {
    const std::string name(core::FILE_NAMES.DATFILE.trimmed());
    const std::string line = std::to_string(line_number_at(data_file_path(), offset));
    warn_about_data_file("DATA FILE " + name,
                         {" LINE " + line + " IS LONGER THAN " + std::to_string(DATA_LINE_BYTES) +
                          " BYTES: IT IS NO LINE OF A DATA FILE"});
    core::ERRORLOG("DATA FILE " + name + ": LINE " + line + " TOO LONG");
    return 1;
}

int mend_data_file() {
    const std::string path = data_file_path();
    // A directory, FIFO or device of the name is no data file: nothing is read from it or added.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        core::ERRORLOG(core::not_regular_text("DATA FILE", core::FILE_NAMES.DATFILE.trimmed()));
        return 1;
    }
    const std::optional<DataFileTail> t = read_tail();
    if (!t) return 0;
    const DataFileRecords& r = t->records;
    if (r.long_line >= 0) return refuse_long_line(r.long_line);
    if (r.whole_end == t->size) return 0;
    const std::string name(core::FILE_NAMES.DATFILE.trimmed());
    const long long cut_bytes = t->size - r.whole_end;
    if (cut_bytes > TORN_BYTES) {
        warn_about_data_file("DATA FILE " + name,
                             {" ENDS IN " + std::to_string(cut_bytes) +
                                  " BYTES AFTER ITS LAST WHOLE RECORD: TOO MANY TO CUT;",
                              " MOVE THEM OUT OF THE FILE BEFORE IT TAKES MORE RECORDS"});
        core::ERRORLOG("DATA FILE " + name + ": TORN TAIL TOO LONG TO KEEP");
        return 1;
    }
    std::string copy;
    const std::string torn = read_bytes(path, r.whole_end, t->size);
    if (runtime::keep_copy(path, ".torn", torn, copy) != runtime::REPLACE_OK) {
        core::ERRORLOG("DATA FILE " + name + ": TORN TAIL CANNOT BE KEPT");
        return 1;
    }
    const bool cut =
        r.whole_end == 0 ? ::unlink(path.c_str()) == 0 : ::truncate(path.c_str(), r.whole_end) == 0;
    if (!cut) {
        core::ERRORLOG("DATA FILE " + name + ": TORN TAIL CANNOT BE CUT");
        return 1;
    }
    // The file's name on a line of its own, and the copy's where it would pass 80 columns.
    std::vector<std::string> lines{
        " ENDED IN A TORN RECORD: CUT BACK TO ITS LAST WHOLE RECORD",
        " THE " + std::to_string(torn.size()) + " BYTES CUT ARE KEPT IN"};
    const std::string copy_name = copy.substr(copy.rfind('/') + 1);
    if (lines.back().size() + 1 + copy_name.size() <= 80) {
        lines.back() += " " + copy_name;
    } else {
        lines.push_back(" " + copy_name);
    }
    warn_about_data_file("DATA FILE " + name, lines);
    return 0;
}

void WRITE_HEADER_STDDATA(std::string& text, const std::array<float, 7>& cell, const core::Mat3& ub,
                          float afac, std::string_view title) {
    line(text, "H");
    line(text, "T " + std::string(runtime::FixedText<60>(title).view()));
    // The volume of a large cell (a 50 Angstrom cube) gives up decimals rather than its field.
    std::string c = "H";
    for (float v : cell) c += runtime::F_shedding(v, 10, 4);
    line(text, c);
    line(text, "H");
    line(text, "H");
    for (int i = 1; i <= 3; ++i) {
        std::string u = "U";
        for (int j = 1; j <= 3; ++j) u += F(ub(i, j), 12, 7);
        line(text, u);
    }
    line(text, std::string("A") + F(afac, 10, 6));
    line(text, "DATA");
}

void WRITE_REF_STDDATA(std::string& text, int iseq, const IndexTriple& ihkl, float psiv,
                       const core::Setting& ang, int n, float stepw, float& cfac, int istd,
                       char flag, std::span<long long> counts) {
    n = std::clamp(n, 0, static_cast<int>(counts.size()));
    const long long largest = n > 0 ? *std::max_element(counts.begin(), counts.begin() + n) : 0;
    if (largest > MAX_COUNT_FIELD) {
        const long long factor = largest / (MAX_COUNT_FIELD + 1) + 1;
        for (int i = 0; i < n; ++i) counts[i] /= factor;
        cfac *= static_cast<float>(factor);
    }
    std::string r = std::string("R") + I(iseq, 6) + I(ihkl[0], 4) + I(ihkl[1], 4) + I(ihkl[2], 4) +
                    F(psiv, 10, 4);
    for (int i = 1; i <= 4; ++i) r += F(ang(i), 10, 4);
    r += I(n, 4) + F(stepw, 10, 5) + F(cfac, 10, 5) + I(istd, 4) + std::string(1, flag);
    line(text, r);
    for (int first = 0; first < n; first += 10) {
        std::string s = "S";
        for (int i = first; i < std::min(first + 10, n); ++i) s += I(counts[i], 8);
        line(text, s);
    }
}

std::string data_file_path() {
    const core::FileNames& f = core::FILE_NAMES;
    return std::string(f.DATDIR.trimmed()) + std::string(f.DATFILE.trimmed());
}

std::string centring_file_path() {
    const core::FileNames& f = core::FILE_NAMES;
    return std::string(f.DATADIR.trimmed()) + std::string(f.MATNAME.trimmed()) + "_cntr.rfl";
}

int append_to_data_file(std::string_view record) {
    if (mend_data_file() != 0) return 1;
    const std::string name(core::FILE_NAMES.DATFILE.trimmed());
    const int status =
        runtime::append_whole(data_file_path(), header_of(DATACOL_PARAMS.TITLE.view()), record);
    if (status == runtime::APPEND_DONE) return 0;
    if (status == runtime::APPEND_NO_OPEN) {
        core::WARNING("UNABLE TO OPEN DATA FILE: " + name);
    } else {
        core::WARNING("UNABLE TO WRITE DATA FILE: " + name);
    }
    core::ERRORLOG("DATA COLLECTION STOPPED: REFLECTION NOT WRITTEN TO " + name);
    return 1;
}

void WRITE_OMEGASCAN_TOFILE(const core::Setting& ang, int n, float step, float tstep,
                            const control::ScanCounts& counts) {
    core::Setting a = ang;
    core::Hkl h;
    IndexTriple ihkl{};
    if (crystal::HCALC(a, h) == 0) {
        for (int i = 0; i < 3; ++i) ihkl[i] = static_cast<int>(std::lround(h.e[i]));
    }
    float cfac = tstep > 0.0F ? step / tstep : 0.0F;
    std::vector<long long> wide(counts.begin(), counts.end());
    std::string record;
    WRITE_REF_STDDATA(record, centring_file.records + 1, ihkl, 0.0F, ang, n, step, cfac, 0, 'N',
                      wide);
    // The record counts once the file was opened, written whole or not.
    if (runtime::append_whole(centring_file_path(), header_of(centring_title()), record) !=
        runtime::APPEND_NO_OPEN) {
        ++centring_file.records;
    }
}

}  // namespace measure
