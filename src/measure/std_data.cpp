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
// The tail of a data file read before every record: many times the longest record.
constexpr long long TAIL_BYTES = 65536;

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

// The line that starts at `at`, without its line end; false when the text ends before one.
bool line_at(std::string_view text, std::size_t at, std::string_view& line) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    line = text.substr(at, end - at);
    return true;
}

// The whole record whose R line starts at `at`: its fields, and the offset past it in `next`.
bool record_at(std::string_view text, std::size_t at, DataRecord& r, std::size_t& next) {
    std::string_view l;
    if (!line_at(text, at, l) || l.size() != R_LINE_WIDTH || l[0] != 'R') return false;
    int steps = 0;
    const bool read = runtime::read_int_field(l, 2, 6, r.seq) == runtime::READ_OK &&
                      runtime::read_int_field(l, 8, 4, r.hkl[0]) == runtime::READ_OK &&
                      runtime::read_int_field(l, 12, 4, r.hkl[1]) == runtime::READ_OK &&
                      runtime::read_int_field(l, 16, 4, r.hkl[2]) == runtime::READ_OK &&
                      runtime::read_real_field(l, 20, 10, 4, r.psi) == runtime::READ_OK &&
                      runtime::read_int_field(l, 70, 4, steps) == runtime::READ_OK &&
                      runtime::read_int_field(l, 94, 4, r.istd) == runtime::READ_OK;
    if (!read || steps < 0 || steps > control::MAXSCAN) return false;
    next = at + l.size() + 1;
    for (int first = 0; first < steps; first += COUNTS_PER_LINE) {
        const int counts = std::min(COUNTS_PER_LINE, steps - first);
        if (!line_at(text, next, l) || l.size() != 1 + COUNT_WIDTH * counts || l[0] != 'S') {
            return false;
        }
        next += l.size() + 1;
    }
    return true;
}

// The offset past the header at the start of the text; 0 when it is not whole.
std::size_t header_end(std::string_view text) {
    std::size_t at = 0;
    std::string_view l;
    for (int i = 1; i <= HEADER_LINES; ++i) {
        if (!line_at(text, at, l) || l.empty()) return 0;
        if (i == 1 && l != "H") return 0;
        at += l.size() + 1;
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
        at = end + 1;
    }
    return out;
}

// The last TAIL_BYTES of the data file, where they begin, and the whole records they hold.
struct DataFileTail {
    long long size = 0;  // the file's length
    long long base = 0;  // offset of the tail's first byte
    std::string text;
    DataFileRecords records;
};

// The data file's tail; none when there is no such file.
static std::optional<DataFileTail> read_tail() {
    struct stat st {};
    // Only a regular file has a tail: a FIFO would hold the program in the reading.
    if (::stat(data_file_path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    DataFileTail t;
    t.size = st.st_size;
    t.base = std::max(t.size - TAIL_BYTES, 0LL);
    t.text = read_bytes(data_file_path(), t.base, t.size);
    t.records = read_data_records(t.text, t.base);
    return t;
}

int last_sequence_number() {
    const std::optional<DataFileTail> t = read_tail();
    if (!t || t->records.records.empty()) return 0;
    return std::clamp(t->records.records.back().seq, 0, MAX_SEQUENCE);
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
    const long long size = t->size;
    const long long base = t->base;
    const DataFileRecords& r = t->records;
    // A piece of a long file without one whole record is no torn record: it is left alone.
    if (r.whole_end == size || (base > 0 && r.records.empty())) return 0;
    const std::string name(core::FILE_NAMES.DATFILE.trimmed());
    std::string copy;
    const std::string torn = t->text.substr(static_cast<std::size_t>(r.whole_end - base));
    if (runtime::keep_copy(path, ".torn", torn, copy) != runtime::REPLACE_OK) {
        core::ERRORLOG("DATA FILE " + name + " ENDS IN A TORN RECORD THAT CANNOT BE KEPT");
        return 1;
    }
    const bool cut =
        r.whole_end == 0 ? ::unlink(path.c_str()) == 0 : ::truncate(path.c_str(), r.whole_end) == 0;
    if (!cut) {
        core::ERRORLOG("DATA FILE " + name + " ENDS IN A TORN RECORD THAT CANNOT BE CUT");
        return 1;
    }
    // Two lines, each within the console's 80 columns.
    core::WARNING("DATA FILE " + name +
                  " ENDED IN A TORN RECORD: CUT BACK TO ITS LAST WHOLE RECORD");
    const std::string kept = " THE " + std::to_string(torn.size()) + " BYTES CUT ARE KEPT IN " +
                             copy.substr(copy.rfind('/') + 1);
    core::INSTLOG(kept);
    core::WRITE_OUT(kept);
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
