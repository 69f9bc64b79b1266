#include "shell/data_dialog.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/matfile_layout.h"
#include "core/typed_values.h"
#include "crystal/space_group.h"
#include "crystal/symmetry.h"
#include "measure/datacol_params.h"
#include "measure/listscan.h"
#include "runtime/fixed_text.h"
#include "runtime/format.h"
#include "runtime/free_format.h"
#include "shell/matfile.h"

namespace shell {

namespace {

using kit::ControlKind;
using kit::Dialog;
using kit::DialogControl;
using kit::DialogPage;
using measure::DATACOL_PARAMS;

// The sets of one choice among radio buttons.
constexpr int CHOICE_SCAN_TYPE = 1;
constexpr int CHOICE_PRECISION = 2;
constexpr int CHOICE_SYMMETRY = 3;
constexpr int CHOICE_FASTEST = 4;  // the increment rows: fastest, medium, slowest

// A scan needs this many steps: a tenth of them at each end is background.
constexpr int LEAST_STEPS = 10;

DialogControl label(std::string caption, int row, int column, std::string group = {}) {
    DialogControl c;
    c.caption = std::move(caption);
    c.row = row;
    c.column = column;
    c.group = std::move(group);
    return c;
}

// A caption the program may enable, disable or change, known by its id.
DialogControl named_label(int id, std::string caption, int row, int column, std::string group) {
    DialogControl c = label(std::move(caption), row, column, std::move(group));
    c.id = id;
    return c;
}

DialogControl edit(int id, std::string prompt, int chars, int row, int column,
                   std::string group = {}) {
    DialogControl c = label({}, row, column, std::move(group));
    c.id = id;
    c.kind = ControlKind::edit;
    c.prompt = std::move(prompt);
    c.chars = chars;
    return c;
}

DialogControl check(int id, std::string caption, std::string prompt, int row, int column,
                    std::string group = {}) {
    DialogControl c = label(std::move(caption), row, column, std::move(group));
    c.id = id;
    c.kind = ControlKind::check;
    c.prompt = std::move(prompt);
    return c;
}

DialogControl radio(int id, std::string caption, int choice, std::string prompt, int row,
                    int column, std::string group) {
    DialogControl c = label(std::move(caption), row, column, std::move(group));
    c.id = id;
    c.kind = ControlKind::radio;
    c.choice = choice;
    c.prompt = std::move(prompt);
    return c;
}

DialogPage scans_page() {
    const std::string scans = "Scans";
    const std::string precision = "Precision";
    const std::string psi = "Psi scans";
    return {
        DLG_SCANS,
        "Scans",
        {
            label("Scan Type", 0, 0, scans),
            radio(1003, "Omega", CHOICE_SCAN_TYPE, "Scan Type", 0, 1, scans),
            // Above the tan(theta) term, clear of the narrow "+" column.
            radio(1004, "Om/2th", CHOICE_SCAN_TYPE, "Scan Type", 0, 3, scans),
            label("Step Size", 1, 0, scans),
            edit(1005, "Step Size", 5, 1, 1, scans),
            label("Scan Width", 2, 0, scans),
            edit(1001, "Scan Width", 5, 2, 1, scans),
            label("+", 2, 2, scans),
            edit(1002, "Scan Width, tan(theta) term", 5, 2, 3, scans),
            label("tan(theta)", 2, 4, scans),
            label("Time per Step", 3, 0, scans),
            edit(1006, "Time per Step", 6, 3, 1, scans),
            radio(1007, "One scan per reflection", CHOICE_PRECISION, "Precision", 0, 0, precision),
            radio(1008, "Constant Precision", CHOICE_PRECISION, "Precision", 1, 0, precision),
            label("Min I/sigI for rescan", 2, 0, precision),
            edit(1016, "Min I/sigI for rescan", 5, 2, 1, precision),
            label("Required Precision (I/sigI)", 3, 0, precision),
            edit(1009, "Required Precision (I/sigI)", 5, 3, 1, precision),
            label("Max no. repeat scans", 4, 0, precision),
            edit(1010, "Max no. repeat scans", 2, 4, 1, precision),
            check(1011, "Enable", "Psi scans", 0, 0, psi),
            named_label(1012, "No. Positions", 1, 0, psi),
            edit(1013, "No. Positions", 3, 1, 1, psi),
            named_label(1015, "Psi increment", 2, 0, psi),
            edit(1014, "Psi increment", 6, 2, 1, psi),
        }};
}

// The check boxes of the index directions, h-, h+, k-, k+, l-, l+.
constexpr std::array<int, 6> QUADRANT_BOXES = {1011, 1012, 1013, 1014, 1015, 1016};
// The increment radio buttons: rows fastest, medium, slowest; columns h, k, l.
constexpr std::array<std::array<int, 3>, 3> INCREMENT_BUTTONS = {
    {{1008, 1022, 1009}, {1010, 1017, 1018}, {1019, 1020, 1021}}};

DialogPage index_page() {
    const std::string symmetry = "Symmetry Controls";
    const std::string order = "Increment Order";
    DialogPage page{DLG_INDEX,
                    "Index Limits",
                    {
                        radio(1003, "Collect all reflections", CHOICE_SYMMETRY, "Symmetry Controls",
                              0, 0, symmetry),
                        radio(1004, "Collect Only Allowed", CHOICE_SYMMETRY, "Symmetry Controls", 1,
                              0, symmetry),
                        radio(1007, "Collect Only Absent", CHOICE_SYMMETRY, "Symmetry Controls", 2,
                              0, symmetry),
                        label("Space Group", 3, 0, symmetry),
                        edit(1001, "Space Group", 20, 3, 1, symmetry),
                        label("Negative", 0, 1),
                        label("Positive", 0, 2),
                    }};
    constexpr std::array<const char*, 3> axes = {"h", "k", "l"};
    for (int a = 0; a < 3; ++a) {
        const std::string axis = axes[a];
        page.controls.push_back(label(axis, a + 1, 0));
        page.controls.push_back(check(QUADRANT_BOXES[2 * a], "", axis + " Negative", a + 1, 1));
        page.controls.push_back(check(QUADRANT_BOXES[2 * a + 1], "", axis + " Positive", a + 1, 2));
    }
    DialogControl summary = named_label(1023, "", 4, 1, {});
    summary.prompt = "Directions";
    page.controls.push_back(summary);
    constexpr std::array<const char*, 3> rows = {"Fastest", "Medium", "Slowest"};
    for (int r = 0; r < 3; ++r) {
        page.controls.push_back(label(rows[r], r, 0, order));
        for (int v = 0; v < 3; ++v) {
            page.controls.push_back(radio(INCREMENT_BUTTONS[r][v], axes[v], CHOICE_FASTEST + r,
                                          rows[r], r, v + 1, order));
        }
    }
    return page;
}

// Shell rows: the check box and the edits of the lowest and highest 2theta.
struct ShellRow {
    int on, min, max;
};
constexpr std::array<ShellRow, 5> SHELL_ROWS = {{{1011, 1026, 1027},
                                                 {1012, 1028, 1029},
                                                 {1013, 1030, 1008},
                                                 {1014, 1025, 1024},
                                                 {1015, 1031, 1017}}};

DialogPage shells_page() {
    const std::string shells = "2theta shells";
    DialogPage page{DLG_SHELLS,
                    "2theta Limits",
                    {label("Collect", 0, 0, shells), label("2th min", 0, 1, shells),
                     label("2th max", 0, 2, shells)}};
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i + 1);
        const ShellRow& r = SHELL_ROWS[i];
        page.controls.push_back(check(r.on, n, "Shell " + n + " Collect", i + 1, 0, shells));
        page.controls.push_back(edit(r.min, "Shell " + n + " 2th min", 6, i + 1, 1, shells));
        page.controls.push_back(edit(r.max, "Shell " + n + " 2th max", 6, i + 1, 2, shells));
    }
    return page;
}

// Standard rows: the check box and the edits of h, k and l.
struct StandardRow {
    int on;
    std::array<int, 3> hkl;
};
constexpr std::array<StandardRow, 5> STANDARD_ROWS = {{{1037, {1034, 1033, 1003}},
                                                       {1038, {1004, 1036, 1006}},
                                                       {1039, {1007, 1008, 1009}},
                                                       {1040, {1035, 1015, 1016}},
                                                       {1017, {1018, 1019, 1020}}}};
constexpr int STANDARDS_EVERY = 1001;

DialogPage standards_page() {
    const std::string standards = "Standards";
    DialogPage page{DLG_STANDARDS,
                    "Standards",
                    {label("Collect", 0, 0, standards), label("h", 0, 1, standards),
                     label("k", 0, 2, standards), label("l", 0, 3, standards)}};
    constexpr std::array<const char*, 3> axes = {"h", "k", "l"};
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i + 1);
        const StandardRow& r = STANDARD_ROWS[i];
        page.controls.push_back(check(r.on, n, "Standard " + n + " Collect", i + 1, 0, standards));
        for (int k = 0; k < 3; ++k) {
            page.controls.push_back(
                edit(r.hkl[k], "Standard " + n + " " + axes[k], 3, i + 1, k + 1, standards));
        }
    }
    page.controls.push_back(label("Standards collected every", 0, 0));
    page.controls.push_back(edit(STANDARDS_EVERY, "Standards collected every", 3, 0, 1));
    page.controls.push_back(label("reflections", 0, 2));
    return page;
}

// An integer setting in Iw; asterisks where it cannot be shown.
std::string integer_text(double v, int w) {
    if (!std::isfinite(v) || std::fabs(v) >= 1.0e15) return std::string(w, '*');
    return runtime::I(std::llround(v), w);
}

// What OK makes of one edit field: a blank field gives no value, and so does one of asterisks
// only, the dialog's own text for a value too wide to show (the old value stays); a field that
// holds exactly one number gives it; any other text gives why it cannot be taken.
struct FieldRead {
    std::optional<float> value;
    std::string fault;  // "" unless the text is neither blank nor one number
};

// The field read in free format as one real from its first `columns` characters; what stands
// beyond them is not read either.
FieldRead read_field(std::string_view text, std::size_t columns = std::string_view::npos) {
    const std::string_view whole = runtime::trimmed(text);
    const std::size_t first = whole.find_first_not_of(' ');
    if (first == std::string_view::npos || whole.find_first_not_of('*', first) == whole.npos)
        return {};
    const std::string_view read = text.substr(0, columns);
    float v = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::string> beyond = runtime::values_beyond(read, {v});
    if (columns < text.size()) {
        const std::string_view rest = runtime::trimmed(text.substr(columns));
        if (const std::size_t from = rest.find_first_not_of(' '); from != rest.npos)
            beyond.emplace_back(rest.substr(from));
    }
    if (!beyond.empty()) return {std::nullopt, " is not one number." + core::not_read_text(beyond)};
    // No number reads as NaN: still NaN afterwards, the field gave none (a lone comma or slash).
    if (runtime::read_list(read, {v}) != 0 || std::isnan(v))
        return {std::nullopt, " is not a number"};
    return {v, {}};
}

// The shells and standards are read from their fields' first ten characters.
constexpr std::size_t SHORT_FIELD = 10;

std::optional<float> read_real(std::string_view text,
                               std::size_t columns = std::string_view::npos) {
    return read_field(text, columns).value;
}

void enable(Dialog& d, int page, std::initializer_list<int> ids, bool on) {
    for (int id : ids) d.set_enabled(page, id, on);
}

// Callbacks of the scans page.
void SCANTYPEBOX(Dialog&, int, int id) {
    DATACOL_PARAMS.DSCAN[0] = id == 1003 ? 1.0F : 2.0F;
}

void PRECISIONBOX(Dialog& d, int page, int id) {
    const bool constant = id == 1008;
    DATACOL_PARAMS.DSCAN[4] = constant ? 1.0F : 0.0F;
    enable(d, page, {1009, 1010, 1016}, constant);
}

void PSISCANBOX(Dialog& d, int page, int) {
    const bool on = d.ticked(page, 1011);
    DATACOL_PARAMS.DSCAN[11] = on ? 1.0F : 0.0F;
    enable(d, page, {1013, 1014}, on);
}

// The symmetry option, and the space-group field used by options 1 and 2.
void SET_SYMMETRYBOX(Dialog& d) {
    const int option = static_cast<int>(std::trunc(DATACOL_PARAMS.DSCAN[7]));
    if (option >= 0 && option <= 2) {
        constexpr std::array<int, 3> buttons = {1003, 1004, 1007};
        for (int k = 0; k < 3; ++k) d.set_ticked(DLG_INDEX, buttons[k], k == option);
        d.set_enabled(DLG_INDEX, 1001, option != 0);
    }
    d.set_text(DLG_INDEX, 1001, crystal::SPACE_GROUP.SPG.view());
}

void SYMMETRYBOX(Dialog& d, int, int id) {
    DATACOL_PARAMS.DSCAN[7] = id == 1003 ? 0.0F : id == 1004 ? 1.0F : 2.0F;
    SET_SYMMETRYBOX(d);
}

// Every axis keeps at least its positive direction; the summary names the part of the sphere.
void SET_QUADRANTBOX(Dialog& d) {
    std::array<int, 6>& quad = DATACOL_PARAMS.QUAD;
    for (int a = 0; a < 3; ++a) {
        if (quad[2 * a] == 0 && quad[2 * a + 1] == 0) quad[2 * a + 1] = 1;
    }
    int n = 0;
    for (int k = 0; k < 6; ++k) {
        const int on = k % 2 == 0 ? -1 : 1;
        if (quad[k] == on || quad[k] == 0)
            d.set_ticked(DLG_INDEX, QUADRANT_BOXES[k], quad[k] == on);
        n += std::abs(quad[k]);
    }
    static constexpr std::array<const char*, 4> summaries = {"1 quadrant", "1/4 sphere",
                                                             "Hemisphere", "Full sphere"};
    if (n >= 3 && n <= 6) {
        d.set_text(DLG_INDEX, 1023, runtime::FixedText<15>(summaries[n - 3]).view());
    }
}

void QUADRANTBOX(Dialog& d, int page, int) {
    std::array<int, 6>& quad = DATACOL_PARAMS.QUAD;
    for (int k = 0; k < 6; ++k)
        quad[k] = d.ticked(page, QUADRANT_BOXES[k]) ? (k % 2 == 0 ? -1 : 1) : 0;
    SET_QUADRANTBOX(d);
}

void SET_INCREMENT_ORDER(Dialog& d) {
    for (int r = 0; r < 3; ++r) {
        for (int v = 0; v < 3; ++v) {
            d.set_ticked(DLG_INDEX, INCREMENT_BUTTONS[r][v], DATACOL_PARAMS.INCORD[r] == v + 1);
        }
    }
}

// The order stays a permutation: the row that held the index takes the clicked row's old one.
void INCREMENTBOX(Dialog& d, int, int id) {
    std::array<int, 3>& order = DATACOL_PARAMS.INCORD;
    for (int r = 0; r < 3; ++r) {
        for (int v = 0; v < 3; ++v) {
            if (INCREMENT_BUTTONS[r][v] != id) continue;
            for (int other : {(r + 1) % 3, (r + 2) % 3}) {
                if (order[other] != v + 1) continue;
                order[other] = order[r];
                break;
            }
            order[r] = v + 1;
        }
    }
    SET_INCREMENT_ORDER(d);
}

void SHELLSBOX(Dialog& d, int page, int) {
    for (int i = 0; i < 5; ++i)
        DATACOL_PARAMS.SHELLON[i] = d.ticked(page, SHELL_ROWS[i].on) ? 1 : 0;
}

void SET_SHELLS_TO_DISPLAY(Dialog& d) {
    for (int i = 0; i < 5; ++i) {
        const ShellRow& r = SHELL_ROWS[i];
        d.set_text(DLG_SHELLS, r.min, runtime::F(DATACOL_PARAMS.SHELLTH[i][0], 6, 2));
        d.set_text(DLG_SHELLS, r.max, runtime::F(DATACOL_PARAMS.SHELLTH[i][1], 6, 2));
        d.set_ticked(DLG_SHELLS, r.on, DATACOL_PARAMS.SHELLON[i] != 0);
    }
}

int standards_on() {
    int n = 0;
    for (int i = 0; i < 5; ++i) n += DATACOL_PARAMS.STDON[i] != 0 ? 1 : 0;
    return n;
}

void STANDARDSBOX(Dialog& d, int page, int) {
    for (int i = 0; i < 5; ++i)
        DATACOL_PARAMS.STDON[i] = d.ticked(page, STANDARD_ROWS[i].on) ? 1 : 0;
    DATACOL_PARAMS.NSTD = standards_on();
}

void SET_STANDARDS_TO_DISPLAY(Dialog& d) {
    for (int i = 0; i < 5; ++i) {
        const StandardRow& r = STANDARD_ROWS[i];
        d.set_ticked(DLG_STANDARDS, r.on, DATACOL_PARAMS.STDON[i] != 0);
        for (int k = 0; k < 3; ++k) {
            d.set_text(DLG_STANDARDS, r.hkl[k], runtime::I(DATACOL_PARAMS.STDHKL[i][k], 3));
        }
    }
    d.set_text(DLG_STANDARDS, STANDARDS_EVERY, runtime::I(DATACOL_PARAMS.STDINT, 3));
}

void register_callbacks(Dialog& d) {
    for (int id : {1003, 1004}) d.on_click(DLG_SCANS, id, SCANTYPEBOX);
    for (int id : {1007, 1008}) d.on_click(DLG_SCANS, id, PRECISIONBOX);
    d.on_click(DLG_SCANS, 1011, PSISCANBOX);
    for (int id : {1003, 1004, 1007}) d.on_click(DLG_INDEX, id, SYMMETRYBOX);
    for (int id : QUADRANT_BOXES) d.on_click(DLG_INDEX, id, QUADRANTBOX);
    for (const auto& row : INCREMENT_BUTTONS) {
        for (int id : row) d.on_click(DLG_INDEX, id, INCREMENTBOX);
    }
    for (const ShellRow& r : SHELL_ROWS) d.on_click(DLG_SHELLS, r.on, SHELLSBOX);
    for (const StandardRow& r : STANDARD_ROWS) d.on_click(DLG_STANDARDS, r.on, STANDARDSBOX);
}

// The edit fields that OK reads into reals, in the order they are read.
struct RealField {
    int page, id;
    float* value;
    bool whole;            // rounded to a whole number
    core::MatField field;  // the field of the MAT file that keeps it
};

std::vector<RealField> real_fields() {
    measure::DatacolParams& p = DATACOL_PARAMS;
    const auto dscan = [&p](int id, int element, bool whole) {
        return RealField{DLG_SCANS, id, &p.DSCAN[element - 1], whole,
                         core::DSCAN2_LAYOUT[element - 1]};
    };
    std::vector<RealField> fields = {
        dscan(1005, 3, false),
        {DLG_SCANS, 1001, &p.SCANW_A, false, core::DSCAN1_LAYOUT[0]},
        {DLG_SCANS, 1002, &p.SCANW_B, false, core::DSCAN1_LAYOUT[1]},
        dscan(1006, 4, false),
    };
    if (std::lround(p.DSCAN[4]) == 1) {
        fields.push_back(dscan(1016, 11, false));
        fields.push_back(dscan(1009, 6, false));
        fields.push_back(dscan(1010, 7, true));
    }
    if (std::lround(p.DSCAN[11]) == 1) {
        fields.push_back(dscan(1013, 2, true));
        fields.push_back(dscan(1014, 9, false));
    }
    return fields;
}

// A value as the MAT file gives it back, rounded to the decimals of its field.
float kept_in_the_file(const RealField& f, float v) {
    return read_real(core::matfile_field(f.field, v)).value_or(v);
}

// What OK stores from a real field: the value read (rounded where whole), else the old value.
float taken(const Dialog& d, const RealField& f) {
    const std::optional<float> v = read_real(d.text(f.page, f.id));
    if (!v) return *f.value;
    return f.whole ? std::round(*v) : *v;
}

// The indices of standard i as OK reads them: up to the first field that cannot be read.
std::vector<float> standard_indices(const Dialog& d, int i) {
    std::vector<float> hkl;
    for (int id : STANDARD_ROWS[i].hkl) {
        const std::optional<float> v = read_real(d.text(DLG_STANDARDS, id), SHORT_FIELD);
        if (!v) break;
        hkl.push_back(std::trunc(*v));
    }
    return hkl;
}

void READ_SHELLS(const Dialog& d) {
    for (int i = 0; i < 5; ++i) {
        const ShellRow& r = SHELL_ROWS[i];
        if (auto v = read_real(d.text(DLG_SHELLS, r.min), SHORT_FIELD))
            DATACOL_PARAMS.SHELLTH[i][0] = *v;
        if (auto v = read_real(d.text(DLG_SHELLS, r.max), SHORT_FIELD))
            DATACOL_PARAMS.SHELLTH[i][1] = *v;
    }
}

void READ_STANDARDS(const Dialog& d) {
    for (int i = 0; i < 5; ++i) {
        const std::vector<float> hkl = standard_indices(d, i);
        for (std::size_t k = 0; k < hkl.size(); ++k) {
            DATACOL_PARAMS.STDHKL[i][k] = static_cast<int>(hkl[k]);
        }
        if (hkl.size() < 3) DATACOL_PARAMS.STDON[i] = 0;
    }
    if (auto v = read_real(d.text(DLG_STANDARDS, STANDARDS_EVERY), SHORT_FIELD)) {
        DATACOL_PARAMS.STDINT = static_cast<int>(std::trunc(*v));
    }
    DATACOL_PARAMS.NSTD = standards_on();
}

std::string prompt_of(const Dialog& d, int page, int id) {
    const DialogControl* c = d.control(page, id);
    return c != nullptr ? c->prompt : std::string();
}

// The refusal of a field: its name, its text and what is wrong with it.
std::string field_refusal(const Dialog& d, int page, int id, std::string_view wrong) {
    return prompt_of(d, page, id) + ": " + std::string(runtime::trimmed(d.text(page, id))) +
           std::string(wrong);
}

// A number field that OK reads, with the characters it is read from.
struct NumberField {
    int page, id;
    std::size_t columns;
};

// The number fields OK reads, in its order: the standards' index fields up to the first blank
// one of each standard, which switches it off.
std::vector<NumberField> number_fields(const Dialog& d) {
    std::vector<NumberField> fields;
    for (const RealField& f : real_fields())
        fields.push_back({f.page, f.id, std::string_view::npos});
    for (const ShellRow& r : SHELL_ROWS) {
        fields.push_back({DLG_SHELLS, r.min, SHORT_FIELD});
        fields.push_back({DLG_SHELLS, r.max, SHORT_FIELD});
    }
    for (const StandardRow& r : STANDARD_ROWS) {
        for (int id : r.hkl) {
            fields.push_back({DLG_STANDARDS, id, SHORT_FIELD});
            if (runtime::trimmed(d.text(DLG_STANDARDS, id)).empty()) break;
        }
    }
    fields.push_back({DLG_STANDARDS, STANDARDS_EVERY, SHORT_FIELD});
    return fields;
}

// The first number field that holds neither one number nor nothing: its message, or "".
std::string first_unreadable(const Dialog& d) {
    for (const NumberField& f : number_fields(d)) {
        const FieldRead r = read_field(d.text(f.page, f.id), f.columns);
        if (!r.fault.empty()) return field_refusal(d, f.page, f.id, r.fault);
    }
    return {};
}

std::string beyond_the_file(const Dialog& d, int page, int id) {
    return field_refusal(d, page, id, " cannot be kept in the MAT file");
}

// A value of OK's that its MAT file field cannot hold: the message, or "".
std::string first_beyond_the_file(const Dialog& d) {
    for (const RealField& f : real_fields()) {
        if (!core::matfile_field_holds(f.field, taken(d, f)))
            return beyond_the_file(d, f.page, f.id);
    }
    for (const ShellRow& r : SHELL_ROWS) {
        for (const auto& [id, field] :
             {std::pair{r.min, core::SHELL_LAYOUT[1]}, {r.max, core::SHELL_LAYOUT[2]}}) {
            if (auto v = read_real(d.text(DLG_SHELLS, id), SHORT_FIELD);
                v && !core::matfile_field_holds(field, *v)) {
                return beyond_the_file(d, DLG_SHELLS, id);
            }
        }
    }
    for (int i = 0; i < 5; ++i) {
        const std::vector<float> hkl = standard_indices(d, i);
        for (std::size_t k = 0; k < hkl.size(); ++k) {
            if (!core::matfile_field_holds(core::HKLST_LAYOUT[k + 1], hkl[k])) {
                return beyond_the_file(d, DLG_STANDARDS, STANDARD_ROWS[i].hkl[k]);
            }
        }
    }
    if (auto v = read_real(d.text(DLG_STANDARDS, STANDARDS_EVERY), SHORT_FIELD);
        v && !core::matfile_field_holds(core::ALLSTD_LAYOUT[1], std::trunc(*v))) {
        return beyond_the_file(d, DLG_STANDARDS, STANDARDS_EVERY);
    }
    return {};
}

}  // namespace

kit::Dialog make_data_dialog() {
    Dialog d("Dravix04: Data Collection Parameters",
             {scans_page(), index_page(), shells_page(), standards_page()});
    register_callbacks(d);
    d.on_ok(data_dialog_refusal);
    SET_VALUES_TO_DISPLAY(d);
    return d;
}

void SET_VALUES_TO_DISPLAY(Dialog& d) {
    const measure::DatacolParams& p = DATACOL_PARAMS;
    const bool omega = std::lround(p.DSCAN[0]) == 1;
    d.set_ticked(DLG_SCANS, 1003, omega);
    d.set_ticked(DLG_SCANS, 1004, !omega);
    d.set_text(DLG_SCANS, 1005, runtime::F(p.DSCAN[2], 5, 3));
    d.set_text(DLG_SCANS, 1001, runtime::F(p.SCANW_A, 5, 3));
    d.set_text(DLG_SCANS, 1002, runtime::F(p.SCANW_B, 5, 3));
    d.set_text(DLG_SCANS, 1006, runtime::F(p.DSCAN[3], 6, 2));
    d.set_text(DLG_SCANS, 1016, runtime::F(p.DSCAN[10], 5, 3));
    d.set_text(DLG_SCANS, 1009, runtime::F(p.DSCAN[5], 5, 1));
    d.set_text(DLG_SCANS, 1010, integer_text(p.DSCAN[6], 2));
    const bool constant = std::fabs(p.DSCAN[4]) >= 0.01F;
    d.set_ticked(DLG_SCANS, 1007, !constant);
    d.set_ticked(DLG_SCANS, 1008, constant);
    enable(d, DLG_SCANS, {1009, 1010, 1016}, constant);
    d.set_text(DLG_SCANS, 1013, integer_text(p.DSCAN[1], 3));
    d.set_text(DLG_SCANS, 1014, runtime::F(p.DSCAN[8], 6, 2));
    const bool psi = std::lround(p.DSCAN[11]) == 1;
    d.set_ticked(DLG_SCANS, 1011, psi);
    enable(d, DLG_SCANS, {1013, 1014}, psi);
    SET_SYMMETRYBOX(d);
    SET_QUADRANTBOX(d);
    SET_INCREMENT_ORDER(d);
    SET_SHELLS_TO_DISPLAY(d);
    SET_STANDARDS_TO_DISPLAY(d);
}

std::string data_dialog_refusal(const Dialog& d) {
    if (std::string unreadable = first_unreadable(d); !unreadable.empty()) return unreadable;
    if (std::string beyond = first_beyond_the_file(d); !beyond.empty()) return beyond;
    const std::vector<RealField> fields = real_fields();
    const float step = taken(d, fields[0]);
    const float a = taken(d, fields[1]);
    const float b = taken(d, fields[2]);
    const float time = taken(d, fields[3]);
    if (step <= 0.0F) return "Step Size must be greater than 0";
    if (time <= 0.0F) return "Time per Step must be greater than 0";
    // The next start reads them back from the file: there they must not have become 0.
    for (const RealField& f : {fields[0], fields[3]}) {
        if (kept_in_the_file(f, taken(d, f)) <= 0.0F) {
            return field_refusal(d, f.page, f.id, " is kept in the MAT file as 0");
        }
    }
    // The width grows from A at 2theta = 0: a negative B would shrink it to nothing.
    if (b < 0.0F) return "Scan Width: the tan(theta) term must not be negative";
    if (std::floor(a / step + 1.0F) < LEAST_STEPS) {
        return "Scan Width must hold at least 10 steps of the Step Size";
    }
    return {};
}

void READ_DATA_DIALOG(const Dialog& d) {
    for (const RealField& f : real_fields()) *f.value = taken(d, f);
    crystal::SPACE_GROUP.SPG = std::string_view(d.text(DLG_INDEX, 1001)).substr(0, 20);
    crystal::build_space_group();
    READ_SHELLS(d);
    READ_STANDARDS(d);
    measure::LISTSCAN(measure::LISTING_SHELLS);
}

void RUN_DATA_DIALOG() {
    Dialog dialog = make_data_dialog();
    if (kit::run_dialog(dialog) == kit::DIALOG_OK) READ_DATA_DIALOG(dialog);
}

}  // namespace shell
