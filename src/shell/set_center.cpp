#include "shell/set_center.h"

#include <array>
#include <cmath>
#include <span>
#include <string>

#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/matfile_layout.h"
#include "core/motor_params.h"
#include "core/output.h"
#include "core/reports.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "measure/centring_steps.h"
#include "runtime/format.h"
#include "shell/matfile.h"
#include "shell/title_report.h"

namespace shell {

namespace {

using runtime::F;
using runtime::I;

constexpr std::string_view NEW_VALUES = "Input new values, <RETURN> for no change:";
const std::string INDENT(10, ' ');

void ask(int next, std::string_view prompt) {
    set_center_dialogue.step = next;
    set_center_dialogue.question = prompt;
    core::SET_PROMPT(set_center_dialogue.question);
}

// Whole numbers of the questions: the real rounded, halves away from zero.
long long rounded(float v) {
    return std::lround(v);
}

// A parameter of the questions: its name as the operator reads it, and its field of the MAT file.
struct Parameter {
    std::string_view name;
    core::MatField field;
};

// Each answer value replaces its parameter only inside its range, and only when its field of the
// MAT file can hold it (a value the file cannot keep would stop every later save). A value
// outside its range is passed over without a word; one the file cannot keep is refused in words,
// since it lies within its range and the operator would take it for set.
void take_if(float v, bool accepted, float& value, const Parameter& p) {
    if (!accepted) return;
    if (!core::matfile_field_holds(p.field, v)) {
        core::WRITE_OUT(INDENT + std::string(p.name) + " refused: too large for the MAT file");
        return;
    }
    value = v;
}

constexpr Parameter MINRATE{"Min Count Rate", core::SCANS1_LAYOUT[0]};
constexpr Parameter MAXMIN{"Max/Min Rate", core::SCANS1_LAYOUT[1]};
constexpr Parameter MAXTIME{"Max Time per step", core::SCANS1_LAYOUT[2]};
constexpr Parameter REQCNT{"Required Max Rate", core::SCANS1_LAYOUT[3]};
constexpr Parameter OMW_A{"Initial omega width", core::SCANS1_LAYOUT[4]};
constexpr Parameter OMW_B{"Initial omega tan(theta) term", core::SCANS1_LAYOUT[5]};
constexpr Parameter SLIT5{"Slit of Motor 5", core::SCANS1_LAYOUT[6]};
constexpr Parameter SLIT6{"Slit of Motor 6", core::SCANS1_LAYOUT[7]};
constexpr Parameter CHIW{"Chi Width Coeff", core::SCANS2_LAYOUT[4]};
constexpr Parameter FOM_A{"Final omega width", core::SCANS2_LAYOUT[5]};
constexpr Parameter FOM_B{"Final omega tan(theta) term", core::SCANS2_LAYOUT[6]};

void ask_counts() {
    const core::CenterParms& p = core::CENTER_PARMS;
    core::WRITE_OUT_CR(2);
    core::WRITE_OUT("     Parameters for all centering scans:");
    core::WRITE_OUT(INDENT + "Min Count Rate: " + I(rounded(p.MINRATE), 3) +
                    " cps, Required Max Rate:" + I(rounded(p.REQCNT), 4) + " cps");
    core::WRITE_OUT(INDENT + "Max/Min Rate >" + F(p.MAXMIN, 4, 1) +
                    "  Max Time per step: " + I(rounded(p.MAXTIME), 2) + " secs,");
    ask(1, NEW_VALUES);
}

void take_counts(std::span<const float> v) {
    core::CenterParms& p = core::CENTER_PARMS;
    take_if(v[0], v[0] > 0.0F, p.MINRATE, MINRATE);
    take_if(v[1], v[1] > 1.0F && v[1] < 1000.0F, p.REQCNT, REQCNT);
    take_if(v[2], v[2] > 1.0F && v[2] < 10.0F, p.MAXMIN, MAXMIN);
    take_if(v[3], v[3] > 1.0F && v[3] < 10.0F, p.MAXTIME, MAXTIME);
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT(INDENT + "Current Initial Scan Widths are:  omega = " + F(p.OMW_A, 4, 2) + "+" +
                    F(p.OMW_B, 4, 2) + "tan(theta)");
    ask(2, NEW_VALUES);
}

void take_initial_widths(std::span<const float> v) {
    core::CenterParms& p = core::CENTER_PARMS;
    take_if(v[0], v[0] > 0.2F && v[0] < 5.0F, p.OMW_A, OMW_A);
    take_if(v[1], v[1] > 0.0F && v[1] < 2.0F, p.OMW_B, OMW_B);
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT("     Parameters for Final Chi scan:");
    core::WRITE_OUT(INDENT + "Width Coeff =" + F(p.CHIW, 4, 2) + " No. Steps = " + I(p.NCHI, 3));
    ask(3, NEW_VALUES);
}

void take_chi_scan(std::span<const float> v) {
    core::CenterParms& p = core::CENTER_PARMS;
    take_if(v[0], v[0] > 0.1F && v[0] < 1.0F, p.CHIW, CHIW);
    if (v[1] > 9.0F && v[1] < 199.0F) p.NCHI = static_cast<int>(v[1]);
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT("     Parameters for Final Omega scan:");
    core::WRITE_OUT(INDENT + "Width =" + F(p.FOM_A, 4, 2) + "+" + F(p.FOM_B, 4, 2) + "tan(theta)," +
                    "    No. Steps = " + I(p.NOM, 3));
    ask(4, NEW_VALUES);
}

void take_omega_scan(std::span<const float> v) {
    core::CenterParms& p = core::CENTER_PARMS;
    take_if(v[0], v[0] > 0.0F, p.FOM_A, FOM_A);
    take_if(v[1], v[1] > 0.0F, p.FOM_B, FOM_B);
    // more points than the profile's parameters, no more than a scan holds
    if (v[2] > 0.0F && v[2] < 201.0F && measure::omega_points_valid(static_cast<int>(v[2])))
        p.NOM = static_cast<int>(v[2]);
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT(INDENT + "Final omega scan on peak centering by " +
                    (p.PARABOLA ? "PARABOLIC fit" : "PROFILE fit"));
    ask(5, "Input 1 to toggle to other method: ");
}

void finish() {
    set_center_dialogue.step = 0;
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
    core::DISPLAY_CENTER_PARMS();
    WRITE_MATFILE();
}

// A parabola fit has no eta and the dialogue ends here.
void take_fit(std::span<const float> v) {
    core::CenterParms& p = core::CENTER_PARMS;
    if (v[0] > 0.0F) p.PARABOLA = !p.PARABOLA;
    if (p.PARABOLA) {
        finish();
        return;
    }
    core::WRITE_OUT_CR(1);
    if (p.ETAREF == 0) {
        core::WRITE_OUT(INDENT + "Eta value fixed at " + F(p.ETA0, 6, 2));
    } else {
        core::WRITE_OUT(INDENT + " Eta value refined from " + F(p.ETA0, 6, 2));
    }
    ask(6, "Input new value for Eta (<CR>=no change): ");
}

void take_eta(std::span<const float> v) {
    core::CENTER_PARMS.ETA0 = v[0] < 0.0F ? 0.0F : (v[0] > 1.0F ? 1.0F : v[0]);
    ask(7, "Input Eta refinement flag (1=refine, 0=fixed): ");
}

void take_eta_flag(std::span<const float> v) {
    core::CenterParms& p = core::CENTER_PARMS;
    p.ETAREF = v[0] >= 1.0F ? 1 : 0;
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT("   Slit settings: Motor 5 = " + F(p.SLIT5, 4, 2) +
                    " Motor 6 = " + F(p.SLIT6, 4, 2));
    ask(8, "Input new values (<CR>=no change): ");
}

// A slit setting lies within the slit motor's software limits.
bool slit_accepted(float v, int m) {
    return v > 0.1F && v > core::LOLIM(m) && v < core::HILIM(m);
}

void take_slits(std::span<const float> v) {
    core::CenterParms& p = core::CENTER_PARMS;
    take_if(v[0], slit_accepted(v[0], 5), p.SLIT5, SLIT5);
    take_if(v[1], slit_accepted(v[1], 6), p.SLIT6, SLIT6);
    finish();
}

struct Answer {
    std::size_t values;  // numbers read from the answer
    void (*take)(std::span<const float> values);
};

// The answers of questions 1 to 8.
constexpr std::array<Answer, 8> ANSWERS{{
    {4, take_counts},
    {2, take_initial_widths},
    {2, take_chi_scan},
    {3, take_omega_scan},
    {1, take_fit},
    {1, take_eta},
    {1, take_eta_flag},
    {2, take_slits},
}};

}  // namespace

void SET_CENTER(bool first) {
    if (first) {
        ask_counts();
        return;
    }
    const Answer& a = ANSWERS[static_cast<std::size_t>(set_center_dialogue.step - 1)];
    // Values not typed count as 0 and so fail every range; an empty eta answer keeps eta.
    std::array<float, 4> v{};
    if (set_center_dialogue.step == 6) v[0] = core::CENTER_PARMS.ETA0;
    const std::span<float> values(v.data(), a.values);
    if (core::read_typed(core::COMMAND_STATE.INPUT_LINE.view(), {values}) > 0) {
        core::SET_PROMPT(set_center_dialogue.question);
        return;
    }
    a.take(values);
}

}  // namespace shell
