/*
 * Loads the diffractometer profile DIFPROF.DAT from the program directory into the shared records
 * of the core, control, crystal and measure layers. READ_DIFPROF takes one line at a time, and its
 * first six columns choose the reader: motor, CONFIG and WAVEL records first, then the
 * fixed-column kinds, then the free-format ones. A record that cannot be read ends the reading
 * with 1, and values stored from earlier lines stay. After the last line it checks that the
 * records it cannot do without have come, and builds the space group from the stored symbol,
 * wherever in the file that stood.
 */
#include "shell/config_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

#include "control/motor_table.h"
#include "control/port_settings.h"
#include "control/profile_positions.h"
#include "core/center_parms.h"
#include "core/config_words.h"
#include "core/file_names.h"
#include "core/files.h"
#include "core/instrument.h"
#include "core/output.h"
#include "core/wavel.h"
#include "crystal/space_group.h"
#include "crystal/symmetry.h"
#include "measure/datacol_params.h"
#include "runtime/fixed_read.h"
#include "runtime/format.h"
#include "runtime/free_format.h"
#include "runtime/text_file.h"

namespace shell {

namespace {

// Wider than 80 because the SCANS1 record needs it: eight fields of 10 from column 7 end at column
// 86.
constexpr std::size_t LINE_COLUMNS = 100;  // columns read of each line

// The line as read: at most 100 columns, its label columns upper-cased.
std::string prepared(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > LINE_COLUMNS) line.resize(LINE_COLUMNS);
    // Padding makes a short label comparable: "PARK" alone on a line becomes "PARK  ", the form
    // the label tests use.
    if (line.size() < 6) line.resize(6, ' ');
    for (std::size_t i = 0; i < 6; ++i) {
        // Lower-case letters lie 32 above the capitals: "p", 112, becomes "P", 80. The cast keeps
        // bytes above 127 from comparing as negative numbers.
        if (static_cast<unsigned char>(line[i]) > 96) line[i] = static_cast<char>(line[i] - 32);
    }
    return line;
}

// Reals in consecutive fields of width w from column `first`.
bool read_reals(std::string_view line, int first, int w, std::span<float> out) {
    for (std::size_t k = 0; k < out.size(); ++k) {
        // Columns count from 1: with first 7 and w 10 the fields are columns 7 to 16, 17 to 26 and
        // so on. A failure leaves the fields before it already stored in `out`.
        if (runtime::read_real_field(line, first + static_cast<int>(k) * w, w, 0, out[k]) != 0) {
            return false;
        }
    }
    return true;
}

bool read_ints(std::string_view line, int first, int w, std::span<int> out) {
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (runtime::read_int_field(line, first + static_cast<int>(k) * w, w, out[k]) != 0) {
            return false;
        }
    }
    return true;
}

// A free-format record: columns 7 to 80; a short line leaves the rest unchanged.
std::string_view free_values(std::string_view line) {
    // 74 characters from column 7 end at column 80, so text beyond that can serve as a remark.
    return runtime::field_text(line, 7, 74);
}

bool free_read_ok(int status) {
    // A negative status means the line ended early, which is allowed here and keeps the remaining
    // values; only an item that cannot be converted fails. The fixed-column readers accept nothing
    // but 0.
    return status <= 0;
}

// All but ok end the reading. read_error leads to the common message with the line, the other two
// have messages of their own in READ_DIFPROF.
enum class Outcome { ok, read_error, sense_error, value_error };

Outcome read_config(std::string_view line) {
    // The first four of the twelve fields are the circle senses, the other eight the configuration
    // words.
    std::array<int, 12> v{};
    if (!read_ints(line, 7, 5, v)) return Outcome::read_error;
    core::ConfigWords& c = core::CONFIG_WORDS;
    c.THETA_AXIS = v[4];
    c.CONFIG6 = v[5];
    c.MONO_CHECK = v[6];
    c.NSLIT = v[7];
    c.HALFSLIT_DEV = v[8];
    c.FILTER_DEV = v[9];
    c.CONFIG11 = v[10];
    c.SHUTTER_QUERY = v[11];
    for (int i = 0; i < 4; ++i) {
        // Only the sign counts: 5 gives 1.0 and -2 gives -1.0. Zero has no direction and is
        // refused; the configuration words and any senses before it are stored by then.
        if (v[i] == 0) return Outcome::sense_error;
        core::SENSE[i] = v[i] > 0 ? 1.0F : -1.0F;
    }
    return Outcome::ok;
}

bool read_scans2(std::string_view line) {
    std::array<int, 4> n{};
    std::array<float, 4> r{};
    // The four integers of width 5 fill columns 7 to 26, so the reals begin at column 27.
    if (!read_ints(line, 7, 5, n) || !read_reals(line, 27, 10, r)) return false;
    core::CenterParms& p = core::CENTER_PARMS;
    p.NCHI = n[0];
    p.NOM = n[1];
    p.PARABOLA = n[2] == 1;
    p.ETAREF = n[3];
    p.CHIW = r[0];
    p.FOM_A = r[1];
    p.FOM_B = r[2];
    p.ETA0 = r[3];
    return true;
}

bool read_scans1(std::string_view line) {
    std::array<float, 8> r{};
    // Read into a local array first, so a field that cannot be read leaves CENTER_PARMS as it was.
    if (!read_reals(line, 7, 10, r)) return false;
    core::CenterParms& p = core::CENTER_PARMS;
    p.MINRATE = r[0];
    p.MAXMIN = r[1];
    p.MAXTIME = r[2];
    p.REQCNT = r[3];
    p.OMW_A = r[4];
    p.OMW_B = r[5];
    p.SLIT5 = r[6];
    p.SLIT6 = r[7];
    return true;
}

// The wavelength record; a wavelength that no diffractometer uses ends the reading.
Outcome read_wavel(std::string_view line) {
    int n = 0;
    std::array<float, 3> r{};
    if (runtime::read_int_field(line, 7, 5, n) != 0 || !read_reals(line, 12, 10, r)) {
        return Outcome::read_error;
    }
    // With n of 1 the third value is set to 0 whatever the record holds, though its field must
    // still be readable. The check runs on this local copy, so a refused record does not reach
    // WAVEL.
    const core::Wavel w{n, r[0], r[1], n == 1 ? 0.0F : r[2]};
    if (!core::usable_wavelengths(w)) return Outcome::value_error;
    core::WAVEL = w;
    return Outcome::ok;
}

bool read_monoc(std::string_view line) {
    std::array<float, 2> r{};
    int n = 0;
    // Two reals of width 10 from column 7 end at column 26, and the integer follows in columns 27
    // to 31.
    if (!read_reals(line, 7, 10, r) || runtime::read_int_field(line, 27, 5, n) != 0) return false;
    core::INSTRUMENT.MONOC = r;
    core::INSTRUMENT.MONOC_INT = n;
    return true;
}

bool read_photo(std::string_view line) {
    std::array<float, 5> r{};
    if (!read_reals(line, 7, 10, r)) return false;
    for (int i = 0; i < 4; ++i) control::PROFILE_POSITIONS.PHOTO_POS[i] = r[i];
    control::PROFILE_POSITIONS.PHOTO5 = r[4];
    return true;
}

bool read_compor(std::string_view line) {
    std::array<int, 5> v{};
    // These fields begin at column 8, not 7: 8 to 12, 13 to 17 and so on up to column 32. One
    // unreadable field among the five refuses the record.
    if (!read_ints(line, 8, 5, v)) return false;
    control::PortSettings& p = control::PORT_SETTINGS;
    p.IPORT = v[0];
    p.BAUD = v[1];
    p.PARITY = v[2];
    p.DBITS = v[3];
    return true;
}

bool read_sgroup(std::string_view line) {
    int n = 0;
    if (runtime::read_int_field(line, 7, 5, n) != 0) return false;
    crystal::SPACE_GROUP.NCENT = n;
    // Only the text of columns 12 to 31 is kept here; the group itself is built when the whole
    // file has been read.
    crystal::SPACE_GROUP.SPG = runtime::field_text(line, 12, 20);
    return true;
}

// Standard n: its indices and collect flag.
bool read_hklst(std::string_view line) {
    int n = 0;
    std::array<int, 3> hkl{};
    int on = 0;
    // The first pass reads the number alone, to learn which standard's values the second pass
    // starts from. An empty line leaves n at 0 and is refused.
    int status = runtime::read_list(free_values(line), {n});
    if (status > 0 || n < 1 || n > 5) return false;
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    hkl = d.STDHKL[n - 1];
    on = d.STDON[n - 1];
    // Starts again from the first item. A line holding 2 1 0 0 thus changes the indices of
    // standard 2 and keeps its collect flag.
    status = runtime::read_list(free_values(line), {n, std::span<int>(hkl), on});
    if (!free_read_ok(status)) return false;
    // Stored only after the whole list has been accepted, so a bad item leaves the standard
    // unchanged.
    d.STDHKL[n - 1] = hkl;
    d.STDON[n - 1] = on;
    return true;
}

// Shell n: its 2theta range and collect flag.
bool read_shell(std::string_view line) {
    int n = 0;
    int status = runtime::read_list(free_values(line), {n});
    // The number is checked before it indexes the ten shells. As in read_hklst, the line is then
    // read a second time over the current values.
    if (status > 0 || n < 1 || n > 10) return false;
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    std::array<float, 2> th = d.SHELLTH[n - 1];
    int on = d.SHELLON[n - 1];
    status = runtime::read_list(free_values(line), {n, std::span<float>(th), on});
    if (!free_read_ok(status)) return false;
    d.SHELLTH[n - 1] = th;
    d.SHELLON[n - 1] = on;
    return true;
}

bool read_free_record(std::string_view label, std::string_view line) {
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    const std::string_view values = free_values(line);
    // The one record of this group with fixed columns, so it gets the whole line and not the
    // free-format part.
    if (label.find("SGROUP") != std::string_view::npos) return read_sgroup(line);
    if (label.find("DSCAN1") != std::string_view::npos) {
        return free_read_ok(runtime::read_list(values, {d.SCANW_A, d.SCANW_B}));
    }
    if (label.find("DSCAN2") != std::string_view::npos) {
        return free_read_ok(runtime::read_list(values, {std::span<float>(d.DSCAN)}));
    }
    if (label.find("HKLORD") != std::string_view::npos) {
        return free_read_ok(
            runtime::read_list(values, {std::span<int>(d.QUAD), std::span<int>(d.INCORD)}));
    }
    if (label.find("ALLSTD") != std::string_view::npos) {
        return free_read_ok(runtime::read_list(values, {d.NSTD, d.STDINT}));
    }
    if (label.find("SHELL") != std::string_view::npos) return read_shell(line);
    // Reached by elimination: the caller must have tested the label with is_free_label, or an
    // unknown record would be read as a standard.
    return read_hklst(line);
}

bool is_free_label(std::string_view label) {
    for (std::string_view word : {"SGROUP", "DSCAN1", "DSCAN2", "HKLORD", "ALLSTD", "SHELL"}) {
        if (label.find(word) != std::string_view::npos) return true;
    }
    // The word has to fill columns 1 to 5 and column 6 is free, so "HKLST1" and "HKLST " both
    // match. The other words may stand anywhere within the six columns.
    return label.substr(0, 5).find("HKLST") != std::string_view::npos;
}

// One record of a fixed-column kind, by its exact label: whether its values could be read, or
// nothing when the label is none of them.
std::optional<bool> fixed_record(std::string_view label, std::string_view line) {
    bool ok = true;
    control::ProfilePositions& pos = control::PROFILE_POSITIONS;
    if (label == "GONCON") {
        ok = read_reals(line, 7, 10, core::GONCON);
    } else if (label == "SCANS1") {
        ok = read_scans1(line);
    } else if (label == "SCANS2") {
        ok = read_scans2(line);
    } else if (label == "MONOC ") {
        ok = read_monoc(line);
    } else if (label == "VIEW  ") {
        // Read straight into the shared record, like the other position and offset rows: a bad
        // field leaves the ones before it changed, and the reading then ends.
        ok = read_reals(line, 7, 10, pos.VIEW_POS);
    } else if (label == "PARK  ") {
        ok = read_reals(line, 7, 10, pos.PARK_POS);
    } else if (label == "OFFSET") {
        ok = read_reals(line, 7, 10, pos.MOTOR_OFFSET);
    } else if (label == "PHOTO ") {
        ok = read_photo(line);
    } else if (label == "DIFNAM") {
        core::INSTRUMENT.DIFNAM = runtime::field_text(line, 7, 60);
        ok = true;
    } else if (label == "COMPOR") {
        ok = read_compor(line);
    } else {
        // Nothing tells the caller to try the free-format labels; false would mean a known record
        // with bad values.
        return std::nullopt;
    }
    return ok;
}

// The motor record: the digit in column 6 names the motor (a blank reads as motor 0).
bool read_motor(std::string_view line, std::array<bool, 6>& recorded) {
    int m = 0;
    if (runtime::read_int_field(line, 6, 1, m) != 0) return false;
    if (m < 1 || m > 6) {
        core::WRITE_OUT(" ****UNRECOGNISED MOTOR NUMBER " + runtime::I(m, 1) +
                        " IN PROFILE FILE - IGNORED");
        // An unknown number is only reported and the reading goes on, whereas a character that is
        // no number fails the record.
        return true;
    }
    std::array<float, 10> par{};
    // Ten fields of width 7 fill columns 7 to 76.
    if (!read_reals(line, 7, 7, par)) return false;
    control::CHECK_MOTOR(m, par);
    // READ_DIFPROF looks at these flags after the last line to find motors without a record.
    recorded[m - 1] = true;
    return true;
}

void read_error(std::string_view line) {
    core::ERRORLOG("ERROR READING DIFFRACTOMETER PROFILE FILE, THE LAST LINE READ IN WAS: " +
                   std::string(line.substr(0, 80)));
}

}  // namespace

int READ_DIFPROF() {
    runtime::InputFile file;
    // The file name is appended directly, so PROGDIR has to end with its "/".
    if (file.open(std::string(core::FILE_NAMES.PROGDIR.trimmed()) + "DIFPROF.DAT") !=
        runtime::FILE_OPENED) {
        core::ERRORLOG("ERROR OPENING DIFFRACTOMETER PROFILE FILE");
        return 1;
    }
    std::array<bool, 6> recorded{};
    bool recorded_config = false;
    bool recorded_wavel = false;
    std::string raw;
    int number = 0;  // of the line in hand
    int status = runtime::LINE_READ;
    while ((status = runtime::read_line(file.stream(), raw)) == runtime::LINE_READ) {
        ++number;
        const std::string line = prepared(raw);
        const std::string_view label = std::string_view(line).substr(0, 6);
        bool ok = true;
        // A line with blank label columns is skipped whatever follows them, but it still counts in
        // the line number.
        if (label == "      ") continue;
        // Only five columns are compared because the sixth holds the motor number.
        if (label.substr(0, 5) == "MOTOR") {
            ok = read_motor(line, recorded);
        } else if (label == "CONFIG") {
            const Outcome outcome = read_config(line);
            if (outcome == Outcome::sense_error) {
                core::ERRORLOG(" ***** FATAL ERROR READING PARITY  DATA IN DIFPROF FILE");
                return 1;
            }
            ok = outcome == Outcome::ok;
            recorded_config = ok;
        } else if (label == "WAVEL ") {
            const Outcome outcome = read_wavel(line);
            if (outcome == Outcome::value_error) {
                core::ERRORLOG(" ***** " + std::string(core::WAVE_RANGE_TEXT) +
                               " IN DIFPROF FILE, THE LAST LINE READ IN WAS: " +
                               std::string(std::string_view(line).substr(0, 80)));
                return 1;
            }
            ok = outcome == Outcome::ok;
            recorded_wavel = ok;
        } else if (const auto fixed = fixed_record(label, line)) {
            // The branch is taken whenever the label was known, even if the value held is false;
            // that value says whether the record could be read.
            ok = *fixed;
        } else if (is_free_label(label)) {
            ok = read_free_record(label, line);
        } else {
            // An unknown label does not stop the reading: ok stays true and the next line follows.
            core::WRITE_OUT(" **** UNRECOGNISED KEYWORD " + std::string(label) +
                            " IN PROFILE FILE - IGNORED");
        }
        if (!ok) {
            read_error(line);
            return 1;
        }
    }
    // A line longer than any record is no line of a configuration file: the first columns of it
    // are shown with the number of the line.
    if (status == runtime::LINE_TOO_LONG) {
        core::WRITE_OUT(core::long_line_text("PROFILE FILE", "DIFPROF.DAT", number + 1));
        read_error(prepared(raw));
        return 1;
    }
    if (status == runtime::LINE_FAILED) {
        read_error(raw);
        return 1;
    }
    // Without the circle senses every angle would come out wrong, without the wavelength every
    // index: start-up ends as for a missing motor.
    if (!recorded_config || !recorded_wavel) {
        // When both records are missing, the message names CONFIG.
        core::WRITE_OUT(std::string("  ***** ") + (recorded_config ? "WAVEL" : "CONFIG") +
                        " RECORD MISSING IN PROFILE FILE      ****PROGRAM HALTED****");
        return 1;
    }
    // The four circles are always needed, the slit motors as the slit word says.
    for (int m = 1; m <= std::max(4, core::nmot()); ++m) {
        // If nmot() is above 6, motor 7 is reported as not recorded; testing m first keeps the
        // index within the six flags.
        if (m > 6 || !recorded[m - 1]) {
            core::WRITE_OUT("  ***** PARAMETERS FOR MOTOR " + runtime::I(m, 1) +
                            " NOT RECORDED                ****PROGRAM HALTED****");
            return 1;
        }
    }
    // This is a warning only: the function goes on and still returns 0.
    if (core::CONFIG_WORDS.MONO_CHECK == 1 && core::INSTRUMENT.MONOC[0] == 0.0F) {
        core::WRITE_OUT(" ***** ERROR IN MONOCHROMATOR INFORMATION");
    }
    // The absence tests serve the configured symbol from the start.
    crystal::build_stored_space_group();
    return 0;
}

}  // namespace shell
