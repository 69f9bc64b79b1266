// Reading the MAT file: labelled records, each stored as far as its values can be read.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/center_parms.h"
#include "core/device_block.h"
#include "core/file_names.h"
#include "core/files.h"
#include "core/matfile_layout.h"
#include "core/motor_params.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/space_group.h"
#include "crystal/symmetry.h"
#include "measure/centring_steps.h"
#include "measure/datacol_params.h"
#include "runtime/atomic_file.h"
#include "runtime/characters.h"
#include "runtime/fixed_read.h"
#include "runtime/format.h"
#include "runtime/free_format.h"
#include "runtime/text_file.h"
#include "shell/matfile.h"

namespace shell {

namespace {

constexpr std::size_t LINE_COLUMNS = 80;  // columns read of each line
constexpr std::size_t LABEL_COLUMNS = 6;

constexpr std::size_t RECORD_KINDS = 16;

// What one read of the file has met so far.
struct ReadState {
    int ub_lines = 0;                      // UB records met
    int listref_lines = 0;                 // LISTREF records met
    bool surplus_reported = false;         // LISTREF records beyond NREF have been reported
    core::Mat3 ub_before{};                // the matrix before the first UB record
    std::array<bool, RECORD_KINDS> met{};  // each kind of record met, in the order of RECORDS
    unsigned standards = 0;                // bit n-1: HKLST n met
    unsigned shells = 0;                   // bit n-1: SHELL n met
    bool counted = false;                  // an NREFLN record gave the list's count
    // The file holds what the reading could not take (a record it could not read, a missing
    // record, fewer or more reflections than it counts): its rewrite would lose it.
    bool damaged = false;
};

void format_warning(std::string_view line, ReadState& state) {
    core::WARNING("FORMAT ERROR IN MAT FILE LINE WITH LABEL = " +
                  std::string(line.substr(0, LABEL_COLUMNS)));
    state.damaged = true;
}

// The outcome of a record's read: a value that cannot be converted is reported; true when every
// value was read, so that the record's follow-up runs (a line typed by hand may end early).
bool complete(int status, std::string_view line, ReadState& state) {
    if (status > 0) format_warning(line, state);
    return status == runtime::READ_OK;
}

// True when the field holds what the writer writes there: the value read, written again in the
// field, gives the same text; or the field is all asterisks (a value too wide for it).
bool as_written(std::string_view line, int first, core::MatField f) {
    const std::string_view text = runtime::field_text(line, first, f.w);
    if (text.size() != static_cast<std::size_t>(f.w)) return false;
    if (text.find_first_not_of('*') == std::string_view::npos) return true;
    if (f.d == core::MAT_INTEGER) {
        int v = 0;
        return runtime::read_int_field(line, first, f.w, v) == 0 &&
               core::matfile_field(f, v) == text;
    }
    float v = 0.0F;
    return runtime::read_real_field(line, first, f.w, f.d, v) == 0 &&
           core::matfile_field(f, v) == text;
}

// The values of a record as free-format items. A record in the writer's layout is split at the
// writer's columns, so that values filling their whole fields are not run together; any other
// record (one typed by hand) is read from column 7 as it stands.
std::string record_values(std::string_view line, std::span<const core::MatField> layout) {
    std::string items;
    int column = core::MAT_VALUES_COLUMN;
    for (const core::MatField f : layout) {
        if (!as_written(line, column, f)) {
            return std::string(runtime::field_text(line, core::MAT_VALUES_COLUMN, 74));
        }
        items += ' ';
        items += runtime::field_text(line, column, f.w);
        column += f.w;
    }
    return items;
}

// Fixed-width fields from `first` into `out`, in order; the values before a field that cannot
// be read are stored.
int read_fields(std::string_view line, int first, std::span<const core::MatField> layout,
                std::span<float> out) {
    int column = first;
    for (std::size_t k = 0; k < layout.size(); ++k) {
        const core::MatField f = layout[k];
        if (f.d == core::MAT_INTEGER) {
            int v = 0;
            if (runtime::read_int_field(line, column, f.w, v) != 0) return runtime::READ_ERROR;
            out[k] = static_cast<float>(v);
        } else if (runtime::read_real_field(line, column, f.w, f.d, out[k]) != 0) {
            return runtime::READ_ERROR;
        }
        column += f.w;
    }
    return runtime::READ_OK;
}

void read_cell(std::string_view line, ReadState& state) {
    const int status = runtime::read_list(record_values(line, core::CELL_LAYOUT),
                                          {std::span<float>(crystal::CRYSTAL_BLOCK.CELL)});
    complete(status, line, state);
}

// The n-th UB record fills row n.
void read_ub(std::string_view line, ReadState& state) {
    const int n = ++state.ub_lines;
    if (n > 3) {
        core::WARNING("MORE THAN 3 UB LINES IN MAT FILE");
        state.damaged = true;
        return;
    }
    core::Mat3& ub = crystal::CRYSTAL_BLOCK.UB;
    if (n == 1) state.ub_before = ub;
    std::array<float, 3> row{ub(n, 1), ub(n, 2), ub(n, 3)};
    const int status =
        runtime::read_list(record_values(line, core::UB_LAYOUT), {std::span<float>(row)});
    for (int j = 1; j <= 3; ++j) ub(n, j) = row[j - 1];
    // The cell follows from the whole matrix (a CELL record before it is replaced). A matrix
    // whose cell is no finite number is refused whole.
    if (complete(status, line, state) && n == 3) {
        if (crystal::orientation_beyond_reals(ub)) {
            core::WARNING("IMPOSSIBLE ORIENTATION MATRIX IN MAT FILE: UB UNCHANGED");
            ub = state.ub_before;
            state.damaged = true;
            return;
        }
        static_cast<void>(crystal::OMTOB(crystal::OMTOB_SILENT));
    }
}

// A wavelength that no diffractometer uses refuses the record: the old values stay.
void read_wavel(std::string_view line, ReadState& state) {
    core::Wavel w = core::WAVEL;
    const int status = runtime::read_list(record_values(line, core::WAVEL_LAYOUT),
                                          {w.NWAVE, w.WAVE, w.LAMBDA2, w.A2RATIO});
    if (!core::usable_wavelengths(w)) {
        core::WARNING("WAVELENGTH REFUSED IN MAT FILE LINE WITH LABEL = " +
                      std::string(line.substr(0, LABEL_COLUMNS)) + " (" +
                      std::string(core::WAVE_RANGE_TEXT) + ")");
        state.damaged = true;
        return;
    }
    core::WAVEL = w;
    complete(status, line, state);
}

void read_scans1(std::string_view line, ReadState& state) {
    core::CenterParms& p = core::CENTER_PARMS;
    const int status = runtime::read_list(
        record_values(line, core::SCANS1_LAYOUT),
        {p.MINRATE, p.MAXMIN, p.MAXTIME, p.REQCNT, p.OMW_A, p.OMW_B, p.SLIT5, p.SLIT6});
    complete(status, line, state);
}

void read_scans2(std::string_view line, ReadState& state) {
    core::CenterParms& p = core::CENTER_PARMS;
    int parabola = p.PARABOLA ? 1 : 0;
    const int nchi = p.NCHI;
    const int nom = p.NOM;
    const int status =
        runtime::read_list(record_values(line, core::SCANS2_LAYOUT),
                           {p.NCHI, p.NOM, parabola, p.ETAREF, p.CHIW, p.FOM_A, p.FOM_B, p.ETA0});
    if (complete(status, line, state)) p.PARABOLA = parabola == 1;
    // Point counts the final scans cannot hold are not taken.
    if ((p.NCHI != nchi && !measure::chi_points_valid(p.NCHI)) ||
        (p.NOM != nom && !measure::omega_points_valid(p.NOM))) {
        p.NCHI = nchi;
        p.NOM = nom;
        core::WARNING(" MATFILE: NUMBER OF CHI OR OMEGA SCAN STEPS OUT OF RANGE, NOT TAKEN");
    }
}

// The stored range of chi (m = 3) or phi (m = 4): within the configured limits when the
// instrument itself restricts the circle, else as stored.
void take_range(int m, const std::array<float, 2>& range, int restricted0, int& restricted) {
    const core::MotorParams& p = core::MOTOR_PARAMS;
    if (restricted0 == 1) {
        if (range[0] > p.LOLIM0[m - 1]) core::LOLIM(m) = range[0];
        if (range[1] < p.HILIM0[m - 1]) core::HILIM(m) = range[1];
        return;
    }
    core::LOLIM(m) = range[0];
    core::HILIM(m) = range[1];
    restricted = 1;
}

void read_device(std::string_view line, ReadState& state) {
    core::DeviceBlock& d = core::DEVICE_BLOCK;
    int device = d.DEVICE;
    int geomode = d.GEOMODE;
    int chi_flag = 0;
    int phi_flag = 0;
    float psimax = d.PSIMAX;
    float xaxlim = d.XAXLIM;
    float zaxlim = d.ZAXLIM;
    std::array<float, 2> chi{core::LOLIM(3), core::HILIM(3)};
    std::array<float, 2> phi{core::LOLIM(4), core::HILIM(4)};
    const int status =
        runtime::read_list(record_values(line, core::DEVICE_LAYOUT),
                           {device, geomode, chi_flag, phi_flag, psimax, std::span<float>(chi),
                            std::span<float>(phi), xaxlim, zaxlim});
    // The device numbers a row of the device table (or none): another number refuses the record.
    if (device < 0 || device > static_cast<int>(core::DEVICE_TABLE.size())) {
        format_warning(line, state);
        return;
    }
    d.DEVICE = device;
    d.GEOMODE = geomode;
    d.PSIMAX = psimax;
    d.XAXLIM = xaxlim;
    d.ZAXLIM = zaxlim;
    if (!complete(status, line, state)) return;
    if (chi_flag == 1) take_range(3, chi, d.CHILIM0, d.CHILIM);
    if (phi_flag == 1) take_range(4, phi, d.PHILIM0, d.PHILIM);
}

void read_nrefln(std::string_view line, ReadState& state) {
    int n = core::REFLECTION_LIST.NREF;
    const int status = runtime::read_list(record_values(line, core::NREFLN_LAYOUT), {n});
    // The count sizes the list of 60 entries: another count refuses the record.
    if (n < 0 || n > core::MAX_REFLECTIONS) {
        format_warning(line, state);
        return;
    }
    core::REFLECTION_LIST.NREF = n;
    state.counted = complete(status, line, state);
}

// The k-th LISTREF record fills entry k, in the writer's fixed columns.
void read_listref(std::string_view line, ReadState& state) {
    core::ReflectionList& l = core::REFLECTION_LIST;
    const int k = ++state.listref_lines;
    if (k > l.NREF) {
        if (!state.surplus_reported) core::WARNING(" MATFILE: MORE REFLECTIONS THAN NLST");
        state.surplus_reported = true;
        state.damaged = true;
        return;
    }
    core::Hkl& h = l.HKL[k - 1];
    core::Setting& a = l.ANG[k - 1];
    std::array<float, 11> v{0.0F,
                            h(1),
                            h(2),
                            h(3),
                            a(1),
                            a(2),
                            a(3),
                            a(4),
                            static_cast<float>(l.INTENSITY[k - 1]),
                            static_cast<float>(l.REF[k - 1]),
                            static_cast<float>(l.USE[k - 1])};
    const int status = read_fields(line, core::MAT_LISTREF_COLUMN, core::LISTREF_LAYOUT, v);
    for (int i = 1; i <= 3; ++i) h(i) = v[i];
    for (int i = 1; i <= 4; ++i) a(i) = v[3 + i];
    l.INTENSITY[k - 1] = static_cast<int>(v[8]);
    l.REF[k - 1] = static_cast<int>(v[9]);
    l.USE[k - 1] = static_cast<int>(v[10]);
    complete(status, line, state);
}

void read_title(std::string_view line, ReadState&) {
    measure::DATACOL_PARAMS.TITLE = runtime::field_text(line, core::MAT_VALUES_COLUMN, 60);
}

// The operators, centring vectors and centric flag are built from the symbol at once, so that
// the absence tests serve the symbol just read.
void read_sgroup(std::string_view line, ReadState& state) {
    crystal::SpaceGroup& g = crystal::SPACE_GROUP;
    if (runtime::read_int_field(line, core::MAT_VALUES_COLUMN, 5, g.NCENT) != 0) {
        format_warning(line, state);
        return;
    }
    g.SPG = runtime::field_text(line, core::SGROUP_SYMBOL_COLUMN, 20);
    crystal::build_stored_space_group();
}

void read_dscan1(std::string_view line, ReadState& state) {
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    complete(runtime::read_list(record_values(line, core::DSCAN1_LAYOUT), {d.SCANW_A, d.SCANW_B}),
             line, state);
}

void read_dscan2(std::string_view line, ReadState& state) {
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    complete(
        runtime::read_list(record_values(line, core::DSCAN2_LAYOUT), {std::span<float>(d.DSCAN)}),
        line, state);
}

void read_hklord(std::string_view line, ReadState& state) {
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    complete(runtime::read_list(record_values(line, core::HKLORD_LAYOUT),
                                {std::span<int>(d.QUAD), std::span<int>(d.INCORD)}),
             line, state);
}

void read_allstd(std::string_view line, ReadState& state) {
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    complete(runtime::read_list(record_values(line, core::ALLSTD_LAYOUT), {d.NSTD, d.STDINT}), line,
             state);
}

// The number that a standard or shell record carries first: 1 to `count`, or 0 when the record
// gives none or one outside that range (reported) and so is passed over.
int record_number(std::string_view values, std::string_view line, int count, ReadState& state) {
    int n = 0;
    const int status = runtime::read_list(values, {n});
    if (status < 0) return 0;
    if (status > 0 || n < 1 || n > count) {
        format_warning(line, state);
        return 0;
    }
    return n;
}

void read_hklst(std::string_view line, ReadState& state) {
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    const std::string values = record_values(line, core::HKLST_LAYOUT);
    int n = record_number(values, line, static_cast<int>(d.STDON.size()), state);
    if (n == 0) return;
    state.standards |= 1U << (n - 1);
    std::array<int, 3>& hkl = d.STDHKL[n - 1];
    const int status = runtime::read_list(values, {n, std::span<int>(hkl), d.STDON[n - 1]});
    complete(status, line, state);
}

void read_shell(std::string_view line, ReadState& state) {
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    const std::string values = record_values(line, core::SHELL_LAYOUT);
    int n = record_number(values, line, static_cast<int>(d.SHELLON.size()), state);
    if (n == 0) return;
    state.shells |= 1U << (n - 1);
    const int status =
        runtime::read_list(values, {n, std::span<float>(d.SHELLTH[n - 1]), d.SHELLON[n - 1]});
    complete(status, line, state);
}

struct Record {
    std::string_view word;  // found anywhere in the label's first `columns` columns
    std::size_t columns;
    void (*read)(std::string_view line, ReadState& state);
    std::string_view label;  // the label the writer writes
};

// Tested in this order; the first word found decides.
constexpr std::array<Record, RECORD_KINDS> RECORDS{{
    {"CELL", 6, read_cell, "CELL"},
    {"UB", 6, read_ub, "UB"},
    {"WAVE", 6, read_wavel, "WAVEL"},
    {"SCANS1", 6, read_scans1, "SCANS1"},
    {"SCANS2", 6, read_scans2, "SCANS2"},
    {"DEVICE", 6, read_device, "DEVICE"},
    {"NREFLN", 6, read_nrefln, "NREFLN"},
    {"LISTRE", 6, read_listref, "LISTREF"},
    {"TITLE", 6, read_title, "TITLE"},
    {"SGROUP", 6, read_sgroup, "SGROUP"},
    {"DSCAN1", 6, read_dscan1, "DSCAN1"},
    {"DSCAN2", 6, read_dscan2, "DSCAN2"},
    {"HKLORD", 6, read_hklord, "HKLORD"},
    {"ALLSTD", 6, read_allstd, "ALLSTD"},
    {"HKLST", 5, read_hklst, "HKLST"},
    {"SHELL", 6, read_shell, "SHELL"},
}};
constexpr std::size_t LISTREF_RECORD = 7;
constexpr unsigned ALL_STANDARDS = (1U << 5) - 1;
constexpr unsigned ALL_SHELLS = (1U << 10) - 1;

// The line as read: at most 80 columns, its label upper-cased.
std::string prepared(std::string line) {
    if (line.ends_with('\n')) line.pop_back();
    if (line.ends_with('\r')) line.pop_back();
    if (line.size() > LINE_COLUMNS) line.resize(LINE_COLUMNS);
    if (line.size() < LABEL_COLUMNS) line.resize(LABEL_COLUMNS, ' ');
    for (std::size_t i = 0; i < LABEL_COLUMNS; ++i) {
        if (static_cast<unsigned char>(line[i]) > 96) line[i] = static_cast<char>(line[i] - 32);
    }
    return line;
}

void read_record(std::string_view line, ReadState& state) {
    const std::string_view label = line.substr(0, LABEL_COLUMNS);
    if (runtime::trimmed(label).empty()) return;
    for (std::size_t k = 0; k < RECORDS.size(); ++k) {
        const Record& r = RECORDS[k];
        if (label.substr(0, r.columns).find(r.word) == std::string_view::npos) continue;
        state.met[k] = true;
        r.read(line, state);
        return;
    }
}

// The records that every file of the writer holds and this one lacks, by their labels.
std::string missing_records(const ReadState& state) {
    std::string missing;
    for (std::size_t k = 0; k < RECORDS.size(); ++k) {
        const std::string_view label = RECORDS[k].label;
        const bool lacking = (label == "UB" && state.ub_lines < 3) ||
                             (label == "HKLST" && state.standards != ALL_STANDARDS) ||
                             (label == "SHELL" && state.shells != ALL_SHELLS) ||
                             (!state.met[k] && k != LISTREF_RECORD);
        if (lacking) (missing += ' ') += label;
    }
    return missing;
}

// The end of the reading: what the file lacks is reported. A file whose last line has no end was
// cut off while written; a list that ends before the count of its NREFLN record keeps the
// entries the file gave, never others from memory.
void check_whole(std::string_view content, ReadState& state) {
    if (!content.empty() && content.back() != '\n') {
        core::WARNING("MAT FILE ENDS IN THE MIDDLE OF A LINE");
        state.damaged = true;
    }
    const std::string missing = missing_records(state);
    if (!missing.empty()) {
        core::WARNING("MAT FILE RECORDS MISSING:" + missing);
        state.damaged = true;
    }
    core::ReflectionList& l = core::REFLECTION_LIST;
    if (state.counted && state.listref_lines < l.NREF) {
        core::WARNING(" MATFILE: FEWER REFLECTIONS THAN NLST: " + runtime::I0(state.listref_lines) +
                      " OF " + runtime::I0(l.NREF));
        l.NREF = state.listref_lines;
        state.damaged = true;
    }
}

// The original of a file that read incomplete or damaged is kept beside it before anything is
// written over it; false when no copy can be made.
bool kept(const std::string& path, std::string_view content) {
    std::string copy;
    const std::string name = std::string(core::FILE_NAMES.MATNAME.trimmed()) + ".mat";
    if (runtime::keep_copy(path, ".damaged", content, copy) != runtime::REPLACE_OK) {
        core::WARNING("MAT FILE " + name +
                      " IS INCOMPLETE OR DAMAGED AND NO COPY OF IT CAN BE KEPT: IT IS NOT OPENED");
        return false;
    }
    // Beside the file in the data directory, its name says where it is.
    const std::string_view dir = core::FILE_NAMES.DATADIR.trimmed();
    if (copy.starts_with(dir)) copy.erase(0, dir.size());
    core::WARNING("MAT FILE " + name + " IS INCOMPLETE OR DAMAGED: ITS ORIGINAL IS KEPT AS " +
                  copy);
    return true;
}

}  // namespace

int READ_MATFILE() {
    const std::string path = matfile_path();
    runtime::InputFile file;
    if (file.open(path) != runtime::FILE_OPENED) {
        core::WARNING("ERROR OPENING MAT FILE BY READ_MATFILE");
        return 1;
    }
    // The whole file is read before any record is taken: a line longer than any of a MAT file's
    // (a binary chosen by mistake) refuses the file as it stands.
    std::string content;
    std::vector<std::string> lines;
    std::string raw;
    int status = runtime::LINE_READ;
    while ((status = runtime::read_raw_line(file.stream(), raw)) == runtime::LINE_READ) {
        content += raw;
        lines.push_back(raw);
    }
    if (status == runtime::LINE_TOO_LONG) {
        core::WARNING(core::long_line_text("MAT FILE",
                                           std::string(core::FILE_NAMES.MATNAME.trimmed()) + ".mat",
                                           static_cast<int>(lines.size()) + 1));
        return 1;
    }
    ReadState state;
    for (const std::string& line : lines) read_record(prepared(line), state);
    // A read failure leaves nothing more to read: it ends the file.
    if (status == runtime::LINE_FAILED) {
        core::WARNING("ERROR READING MAT FILE LINE STARTING" +
                      std::string(runtime::leading_characters(raw, 40)));
        state.damaged = true;
    }
    check_whole(content, state);
    if (state.damaged && !kept(path, content)) return 1;
    return 0;
}

}  // namespace shell
