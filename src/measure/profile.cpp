/*
 * Runs the PROF dialogue and the step scan that it ends in. PROFST is entered once for the command
 * and again for each answer line; the stored stage picks the handler, which keeps a good value and
 * puts the next question, while a refused one leaves the stage as it is. The last answer closes
 * the dialogue and calls PKPROF, which reads the start setting, scans, logs if asked and drives
 * back. PKPROF returns as soon as an instrument step was aborted.
 */
#include "measure/profile.h"

#include <array>
#include <cmath>
#include <fstream>
#include <string>

#include "control/motors.h"
#include "control/moves.h"
#include "control/scans.h"
#include "control/shutter.h"
#include "core/command_state.h"
#include "core/log_switches.h"
#include "core/output.h"
#include "core/target_block.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "measure/centring.h"
#include "runtime/format.h"

namespace measure {

namespace {

using core::aborted;

constexpr std::array<std::string_view, 5> SCAN_NAMES{"TH/2TH", " OMEGA", "   CHI", "   PHI",
                                                     "2THETA"};

// Stage and pending code go together: without the code PROFST would take the answer for a new
// command and reset the stage.
void ask(int stage, std::string_view prompt) {
    profile_dialogue.stage = stage;
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_PROF;
    core::SET_PROMPT(prompt);
}

// The steps, step size and time are left alone, so an empty answer in the next PROF takes them
// again.
void end() {
    profile_dialogue.stage = 0;
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

void invalid() {
    core::SET_PROMPT("Invalid Value, ReType:");
}

// Reads one value of the answer into v (left as it is on an empty line); false when the line
// cannot be read.
template <class T>
bool read_value(T& v) {
    return core::read_typed(core::COMMAND_STATE.INPUT_LINE.view(), {v}) != runtime::READ_ERROR;
}

// Appends the profile to the file, written with carriage control: the first character of each
// record is consumed, so each line is stored from the record's second character.
void log_profile(int itype, const control::ScanPoints& x, const control::ScanCounts& counts, int n,
                 float tout) {
    std::ofstream file(PROFILE_FILE, std::ios::app);
    file << " PEAK PROFILE IN " << runtime::A(SCAN_NAMES[static_cast<std::size_t>(itype - 1)], 6)
         << '\n';
    for (int i = 0; i < n; ++i) {
        // A position of 12.3456 fills the ten columns with three leading blanks and is stored with
        // two. The counts become a rate by the time the scan returned: 500 counts with tout 2 are
        // written as 250.00.
        const std::string position = runtime::F(x[static_cast<std::size_t>(i)], 10, 4);
        file << position.substr(1) << runtime::X(2)
             << runtime::F(static_cast<float>(counts[static_cast<std::size_t>(i)]) / tout, 10, 2)
             << '\n';
    }
}

void take_scan_type() {
    // Starting from 0 instead of the kept type makes an empty line end the dialogue.
    int t = 0;
    if (!read_value(t)) return invalid();
    if (t == 0) return end();
    if (t < 1 || t > 5) return invalid();
    profile_dialogue.itype = t;
    ask(2, "ENTER NUMBER OF STEPS:");
}

void take_steps() {
    int n = profile_dialogue.nsteps;
    if (!read_value(n)) return invalid();
    if (n == 0) return end();
    if (n < 5 || n > control::MAXSCAN) return invalid();
    profile_dialogue.nsteps = n;
    ask(3, "ENTER STEP SIZE (DEGREES):");
}

void take_step() {
    float s = profile_dialogue.step;
    // A NaN would pass both range tests below, since its comparisons are false.
    if (!read_value(s) || !std::isfinite(s)) return invalid();
    if (s < 0.0001F) return end();
    if (s > 0.5F) return invalid();
    profile_dialogue.step = s;
    ask(4, "ENTER COUNT TIME PER STEP:");
}

void take_time() {
    float t = profile_dialogue.time;
    if (!read_value(t) || !std::isfinite(t)) return invalid();
    if (t < 0.001F) return end();
    // A time that the count line carries as 0.0 would count nothing.
    if (t > 99.0F || !(control::count_time_sent(t) > 0.0F)) return invalid();
    profile_dialogue.time = t;
    // The dialogue is closed before the scan; the values passed on next survive because end leaves
    // them in place.
    end();
    int ierr = 0;
    PKPROF(profile_dialogue.nsteps, profile_dialogue.step, profile_dialogue.time,
           profile_dialogue.itype, ierr);
    close_after_abort();
}

}  // namespace

void PKPROF(int n, float step, float time, int itype, int& ierr) {
    if (n > control::MAXSCAN) {
        core::WRITE_OUT("Too many steps in PKPROF");
        ierr = 1;
        return;
    }
    ierr = 0;
    core::Setting start;
    control::RDALLMTR(start);
    if (aborted()) return;
    control::ONBEAM();
    if (aborted()) return;
    // A scan with an end beyond the software limits is refused before anything moves.
    const control::ScanResult scan = control::RUNSCAN(itype, step, time, n);
    if (aborted()) return;
    // A scan that failed is not logged, but the drive back and the closing below still follow.
    if (scan.status == 0 && core::LOG_SWITCHES.LOGPROF == 1) {
        log_profile(itype, scan.x, scan.counts, n, scan.tout);
    }
    // The target comes from the reading made before the scan, because the scan itself moves the
    // circles.
    core::TARGET_BLOCK.TANG = start;
    control::DRIVEP();
    if (aborted()) return;
    control::OFBEAM();
}

void PROFST() {
    if (core::COMMAND_STATE.INPUT_STATE != core::PENDING_PROF) {
        profile_dialogue.stage = 0;
        core::WRITE_OUT_CR(1);
        control::WAIT();
        if (aborted()) return close_after_abort();
        core::Setting a;
        control::RDALLMTR(a);
        if (aborted()) return close_after_abort();
        // Circle 1 is 2theta, refused within one degree on either side of zero. No pending code
        // has been set yet, so nothing needs to be ended.
        if (std::fabs(a(1)) < 1.0F) {
            core::WRITE_OUT("  PROFILING PROHIBITED CLOSE TO DIRECT BEAM");
            core::WRITE_OUT_CR(1);
            return;
        }
        ask(1, "PROF: INPUT 1=TH/2TH, 2=OMEGA, 3=CHI, 4=PHI, 5=2THETA: ");
        return;
    }
    switch (profile_dialogue.stage) {
        case 1:
            return take_scan_type();
        case 2:
            return take_steps();
        case 3:
            return take_step();
        default:
            return take_time();
    }
}

}  // namespace measure
