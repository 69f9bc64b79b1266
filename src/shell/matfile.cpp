#include "shell/matfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/device_block.h"
#include "core/file_names.h"
#include "core/files.h"
#include "core/matfile_layout.h"
#include "core/motor_params.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/reports.h"
#include "core/wavel.h"
#include "core/window.h"
#include "crystal/cell_report.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "crystal/space_group.h"
#include "kit/kit.h"
#include "measure/datacol_params.h"
#include "runtime/atomic_file.h"
#include "runtime/characters.h"
#include "runtime/clock.h"
#include "runtime/format.h"
#include "shell/title_report.h"

namespace shell {

namespace {

// The base name as the writer's warnings show it: its first 40 characters.
std::string name40() {
    return std::string(runtime::leading_characters(core::FILE_NAMES.MATNAME.trimmed(), 40));
}

// The lines of a MAT file being built.
struct MatText {
    std::vector<std::string> lines;
    // The label of the first record with a value its field cannot hold ("" while all fit): such
    // a text is never written, since the value would be lost.
    std::string unfit_record;

    // Adds a record: its label and its values in its layout.
    void add(std::string_view label, std::span<const core::MatField> layout,
             const std::vector<double>& values) {
        std::string s(label);
        for (std::size_t k = 0; k < layout.size(); ++k) {
            const std::string text = core::matfile_field(layout[k], values[k]);
            if (!core::matfile_field_holds(layout[k], values[k]) && unfit_record.empty()) {
                unfit_record = runtime::trimmed(label);
            }
            s += text;
        }
        lines.push_back(std::move(s));
    }
};

template <std::size_t N, class T>
std::vector<double> as_values(const std::array<T, N>& a) {
    return {a.begin(), a.end()};
}

// The stored cell always follows from the stored matrix.
void add_crystal(MatText& r) {
    static_cast<void>(crystal::OMTOB(crystal::OMTOB_SILENT));
    const crystal::CrystalBlock& c = crystal::CRYSTAL_BLOCK;
    r.add("CELL  ", core::CELL_LAYOUT, as_values(c.CELL));
    for (int i = 1; i <= 3; ++i) {
        r.add("UB    ", core::UB_LAYOUT, {c.UB(i, 1), c.UB(i, 2), c.UB(i, 3)});
    }
    r.lines.insert(r.lines.end(), {"", ""});
}

void add_settings(MatText& r) {
    const core::Wavel& w = core::WAVEL;
    r.add("WAVEL ", core::WAVEL_LAYOUT,
          {static_cast<double>(w.NWAVE), w.WAVE, w.LAMBDA2, w.A2RATIO});
    const core::CenterParms& p = core::CENTER_PARMS;
    r.add("SCANS1", core::SCANS1_LAYOUT,
          {p.MINRATE, p.MAXMIN, p.MAXTIME, p.REQCNT, p.OMW_A, p.OMW_B, p.SLIT5, p.SLIT6});
    r.add("SCANS2", core::SCANS2_LAYOUT,
          {static_cast<double>(p.NCHI), static_cast<double>(p.NOM), p.PARABOLA ? 1.0 : 0.0,
           static_cast<double>(p.ETAREF), p.CHIW, p.FOM_A, p.FOM_B, p.ETA0});
    const core::DeviceBlock& d = core::DEVICE_BLOCK;
    using core::HILIM;
    using core::LOLIM;
    r.add("DEVICE", core::DEVICE_LAYOUT,
          {static_cast<double>(d.DEVICE), static_cast<double>(d.GEOMODE),
           static_cast<double>(d.CHILIM), static_cast<double>(d.PHILIM), d.PSIMAX, LOLIM(3),
           HILIM(3), LOLIM(4), HILIM(4), d.XAXLIM, d.ZAXLIM});
    r.lines.insert(r.lines.end(), {"", ""});
}

void add_reflection_list(MatText& r) {
    const core::ReflectionList& l = core::REFLECTION_LIST;
    const int n = std::clamp(l.NREF, 0, core::MAX_REFLECTIONS);
    r.lines.push_back("REFLECTION LIST START");
    r.lines.push_back("NREFLN" + runtime::I(l.NREF, 5));
    for (int i = 1; i <= n; ++i) {
        const core::Hkl& h = l.HKL[i - 1];
        const core::Setting& a = l.ANG[i - 1];
        r.add("LISTREF", core::LISTREF_LAYOUT,
              {static_cast<double>(i), h(1), h(2), h(3), a(1), a(2), a(3), a(4),
               static_cast<double>(l.INTENSITY[i - 1]), static_cast<double>(l.REF[i - 1]),
               static_cast<double>(l.USE[i - 1])});
    }
    r.lines.insert(r.lines.end(), {"REFLECTION LIST END", "", ""});
}

void add_data_collection(MatText& r) {
    const measure::DatacolParams& d = measure::DATACOL_PARAMS;
    const crystal::SpaceGroup& g = crystal::SPACE_GROUP;
    r.lines.push_back(runtime::X(9) + "DATA COLLECTION PARAMETERS");
    r.lines.emplace_back();
    r.lines.push_back("SGROUP" + runtime::I(g.NCENT, 5) + std::string(g.SPG.view()));
    r.add("DSCAN1", core::DSCAN1_LAYOUT, {d.SCANW_A, d.SCANW_B});
    r.add("DSCAN2", core::DSCAN2_LAYOUT, as_values(d.DSCAN));
    std::vector<double> order = as_values(d.QUAD);
    order.insert(order.end(), d.INCORD.begin(), d.INCORD.end());
    r.add("HKLORD", core::HKLORD_LAYOUT, order);
    r.add("ALLSTD", core::ALLSTD_LAYOUT,
          {static_cast<double>(d.NSTD), static_cast<double>(d.STDINT)});
    for (int i = 1; i <= 5; ++i) {
        const std::array<int, 3>& h = d.STDHKL[i - 1];
        r.add("HKLST ", core::HKLST_LAYOUT,
              {static_cast<double>(i), static_cast<double>(h[0]), static_cast<double>(h[1]),
               static_cast<double>(h[2]), static_cast<double>(d.STDON[i - 1])});
    }
    for (int i = 1; i <= 10; ++i) {
        r.add("SHELL ", core::SHELL_LAYOUT,
              {static_cast<double>(i), d.SHELLTH[i - 1][0], d.SHELLTH[i - 1][1],
               static_cast<double>(d.SHELLON[i - 1])});
    }
}

// The whole file from the shared records, as the writer lays it out.
MatText matfile_text() {
    MatText r;
    r.lines.push_back(runtime::X(6) + "THIS MAT FILE CREATED BY DRAVIX ON  " +
                      runtime::datetime24(runtime::now()));
    r.lines.push_back(runtime::X(6) +
                      "FILE NAME: " + std::string(core::FILE_NAMES.MATNAME.trimmed()));
    r.lines.push_back("TITLE " + std::string(measure::DATACOL_PARAMS.TITLE.view()));
    r.lines.insert(r.lines.end(), {"", ""});
    add_crystal(r);
    add_settings(r);
    add_reflection_list(r);
    add_data_collection(r);
    return r;
}

// Writes the whole file, replacing the old one only once the new one is complete on disk. A
// value that its field cannot hold would be lost at the next reading: then nothing is written.
void write_whole_file(const std::string& path) {
    const MatText r = matfile_text();
    if (!r.unfit_record.empty()) {
        core::WARNING("WRITE_MATFILE: A VALUE OF THE " + r.unfit_record +
                      " RECORD DOES NOT FIT ITS FIELD, THE .MAT FILE CALLED " + name40() +
                      " IS NOT WRITTEN");
        return;
    }
    std::string text;
    for (const std::string& line : r.lines) text += line + "\n";
    const int status = runtime::replace_file(path, text, &mat_file_hold.lock);
    const int cause = errno;
    if (status != runtime::REPLACE_OK) {
        core::WARNING(runtime::explained(
            "WRITE_MATFILE FAILED TO OPEN .MAT FILE CALLED " + name40(), status, cause));
    }
}

// The file of a choice: 0 when it exists, 1 when it does not; 2 when it cannot be used (a link
// loop, a refused access), which has been reported.
int existence(const std::string& path) {
    std::string target;
    int status = runtime::link_target(path, target);
    struct stat st {};
    if (status == runtime::REPLACE_OK && stat(target.c_str(), &st) == 0) return 0;
    if (status == runtime::REPLACE_OK) {
        if (errno == ENOENT) return 1;
        status = errno == EACCES ? runtime::REPLACE_NO_ACCESS : runtime::REPLACE_FAILED;
    }
    core::WARNING(runtime::explained("CANNOT USE MAT FILE " + name40() + ".mat", status));
    return 2;
}

// The hold on the chosen file, so that no other program works with it meanwhile; false (and
// reported) when another one holds it or access is refused. A file that cannot be opened at all
// is left to the reader, which reports it.
bool held(const std::string& path) {
    const int status = runtime::lock_file(path, mat_file_hold.lock);
    if (status == runtime::REPLACE_OK || status == runtime::REPLACE_FAILED) return true;
    // A FIFO or directory of the name is no MAT file: it is never opened to be read.
    if (status == runtime::REPLACE_NOT_REGULAR) {
        core::WARNING(core::not_regular_text(
            "MAT FILE", std::string(core::FILE_NAMES.MATNAME.trimmed()) + ".mat"));
    } else {
        core::WARNING(runtime::explained("CANNOT USE MAT FILE " + name40() + ".mat", status));
    }
    return false;
}

bool cancelled(const kit::FileChoice& choice) {
    return choice.file.empty() || choice.file.front() == ' ';
}

// The base name of a chosen file: up to its first ".", trailing blanks removed.
std::string base_name(const std::string& file) {
    return std::string(runtime::trimmed(std::string_view(file).substr(0, file.find('.'))));
}

// The chosen name and directory become the MAT file in use (and so the user log).
void take_choice(const std::string& base, const std::string& directory) {
    core::FILE_NAMES.MATNAME = base;
    core::FILE_NAMES.LMAT = static_cast<int>(core::FILE_NAMES.MATNAME.used_length());
    std::string dir(runtime::trimmed(directory));
    if (dir.empty() || dir.back() != '/') dir += '/';
    core::FILE_NAMES.DATADIR = dir;
    core::FILE_NAMES.LDATADIR = static_cast<int>(core::FILE_NAMES.DATADIR.used_length());
}

// The reports of a MAT file just opened.
void report_opened() {
    core::FILE_NAMES.MATOPEN = 1;
    core::WRITE_OUT("SUCCESSFULLY OPENED MAT FILE: ");
    core::WRITE_SAVEFILE();
    core::DISPLAY_MATFILE();
    core::PRINT_MATFILE();
    core::WRITE_OUT_CR(1);
    crystal::DISPLAY_CELL();
    core::WRITE_OUT_CR(1);
    core::DISPLAY_CENTER_PARMS();
    core::WRITE_OUT_CR(1);
    core::DISPLAY_DEVICE();
    // The data-collection settings have no report here (SHOW DATA lists them), only its line.
    core::WRITE_OUT_CR(2);
}

// No name came from the browser: true when the choice dialogue must end. With a file open the
// file in use stays; without one the operator is told to choose, and may browse again.
bool choice_ends_empty() {
    if (core::FILE_NAMES.MATOPEN == 1) return true;
    return kit::gmDisplayMessageBox(core::BOX_TITLE,
                                    "YOU MUST SELECT A MAT FILE OR CREATE A NEW ONE",
                                    kit::ICON_WARNING, kit::BUTTONS_OK) != kit::ANSWER_BROWSE_AGAIN;
}

}  // namespace

std::string matfile_path() {
    return std::string(core::FILE_NAMES.DATADIR.trimmed()) +
           std::string(core::FILE_NAMES.MATNAME.trimmed()) + ".mat";
}

void MATFILE() {
    std::string proposed = std::string(core::FILE_NAMES.MATNAME.trimmed()) + ".mat";
    while (true) {
        const kit::FileChoice choice =
            kit::gmFileBrowser(proposed, core::FILE_NAMES.DATADIR.trimmed(), "*.mat|Dravix        ",
                               "DRAVIX04: Open Mat File");
        const std::string base = cancelled(choice) ? std::string() : base_name(choice.file);
        // An empty name never becomes the MAT file: it is a cancel. A close request made while
        // choosing ends the choice; the program's close question follows.
        if (base.empty()) {
            if (kit::close_requested() || choice_ends_empty()) break;
            proposed = choice.file;
            continue;
        }
        core::FILE_NAMES.MATOPEN = 0;
        take_choice(base, choice.directory);
        proposed = base + ".mat";
        const std::string path = matfile_path();
        const int exists = existence(path);
        if (exists == 2) continue;
        if (exists == 1) {
            if (kit::gmDisplayMessageBox(core::BOX_TITLE, "Do you wish to create a new MAT file?",
                                         kit::ICON_QUESTION,
                                         kit::BUTTONS_YES_NO) == kit::ANSWER_NO) {
                continue;
            }
            // A new crystal starts with the state in memory.
            write_whole_file(path);
        }
        if (!held(path) || READ_MATFILE() != 0) continue;
        report_opened();
        break;
    }
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

void WRITE_MATFILE() {
    // Without a MAT file read in this run, the file named would be overwritten with a state
    // that is not its own.
    if (core::FILE_NAMES.MATOPEN != 1) {
        core::WARNING("WRITE_MATFILE: NO MAT FILE IS OPEN, NOTHING WRITTEN");
        return;
    }
    const std::string path = matfile_path();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        core::WARNING("WRITE_MATFILE FAILED TO OPEN .MAT FILE CALLED " + name40());
        return;
    }
    write_whole_file(path);
}

}  // namespace shell
