/*
 * Carries out the operator's commands that drive the circles, step through viewing positions, run
 * a demonstration or count for a second. A command that asks a question is entered once to ask it
 * and again for each typed answer, with COMMAND_STATE.INPUT_STATE telling the two apart. Drives of
 * all circles pass SOFTLIMITS, then put the setting in the shared TARGET_BLOCK.TANG, then call
 * DRIVEP. A refused target only gives a message, whereas a failure shows through aborted(), which
 * has to be tested after each drive, wait or shutter step before going on.
 */
#include "control/instrument_commands.h"

#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "control/motors.h"
#include "control/moves.h"
#include "control/profile_positions.h"
#include "control/question_mode.h"
#include "control/scans.h"
#include "control/shutter.h"
#include "control/stop.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/output.h"
#include "core/reflection_list.h"
#include "core/softlimits.h"
#include "core/target_block.h"
#include "core/timing.h"
#include "core/typed_values.h"
#include "core/window.h"
#include "runtime/format.h"

namespace control {

using core::COMMAND_STATE;
using core::Setting;

static constexpr std::string_view MOT_QUESTION = "MOT: Enter imot,angle>";
static constexpr std::string_view DVLS_QUESTION = "DVLS: Enter list number>";
static constexpr std::string_view GOTO_QUESTION = "GOTO: Enter angles>";
static constexpr std::string_view DEMO_QUESTION = "SHUTTER OPERATION? <y/n>: ";
static constexpr std::string_view OUT_OF_BOUNDS = "Target angle OUT OF BOUNDS";
static constexpr std::string_view INVALID_INPUT = "*****INVALID INPUT: TRY AGAIN:";

static constexpr int VIEW_EXIT = 9;
static constexpr int DEMO_CYCLES = 10;
static constexpr int DEMO_DWELL = 5000;  // milliseconds at each position

using core::aborted;

// A drive or wait failed: the question ends.
static void leave_question() {
    // Also used where the answer itself ends the question: a motor number outside 1 to 6, a list
    // number below 1, four angles near zero, or 9 in VIEW.
    COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

// TANG := the setting when SOFTLIMITS allows it (folded as it folds it), then the drive; a
// setting beyond the limits is refused with `refusal` and TANG is left as it was, so that no
// later DRIV can reach it. `strict` refuses the sample device's result 2 as well.
// True when the setting was refused (said so with `refusal`); otherwise TANG holds it, folded.
static bool refused_target(Setting a, bool strict, std::string_view refusal) {
    // The setting is a copy, so folding changes what goes into TANG but not the caller's own
    // setting, such as an entry of the reflection list.
    const int f = core::SOFTLIMITS(a);
    if (f == core::LIMITS_REFUSED || (strict && f != core::LIMITS_ALLOWED)) {
        core::WRITE_OUT(refusal);
        return true;
    }
    core::TARGET_BLOCK.TANG = a;
    return false;
}

static void drive_to_if_allowed(Setting a, bool strict, std::string_view refusal) {
    if (refused_target(a, strict, refusal)) return;
    DRIVEP();
}

// One answer moves one motor, then the question is put again. Unreadable input repeats the
// question, and a motor number outside 1 to 6 ends it.
void MOTORU() {
    if (question_entered_or_left(core::PENDING_MOT)) {
        ask_while_pending(core::PENDING_MOT, MOT_QUESTION);
        return;
    }
    int m = 0;
    float angle = 0.0F;
    if (core::read_typed_given(COMMAND_STATE.INPUT_LINE.view(), {m, angle}) != runtime::READ_OK) {
        input_not_read("motor number and angle");
        ask_while_pending(core::PENDING_MOT, MOT_QUESTION);
        return;
    }
    if (m < 1 || m > 6) {
        leave_question();
        return;
    }
    // Motors 5 and 6 are the slits and are driven only when NSLIT is not 0. Without them the
    // answer moves nothing and the question is simply repeated.
    if (m <= 4 || core::CONFIG_WORDS.NSLIT != 0) {
        const int ifail = DRIVE(m, angle, 1);
        // Failure is tested before the limit result, because it ends the question while a refused
        // angle leaves it open for another try.
        if (aborted()) {
            leave_question();
            return;
        }
        if (ifail == core::LIMITS_REFUSED) core::WRITE_OUT(OUT_OF_BOUNDS);
    }
    ask_while_pending(core::PENDING_MOT, MOT_QUESTION);
}

void GOTO_ANGLES() {
    if (question_entered_or_left(core::PENDING_GOTO)) {
        ask_while_pending(core::PENDING_GOTO, GOTO_QUESTION);
        return;
    }
    Setting a;
    if (core::read_typed(COMMAND_STATE.INPUT_LINE.view(), {std::span<float>(a.e)}) !=
        runtime::READ_OK) {
        input_not_read("four angles");
        ask_while_pending(core::PENDING_GOTO, GOTO_QUESTION);
        return;
    }
    // Four angles that are practically zero are the way out of the question, not a target. 0 0
    // 0.005 0 sums to 0.005 and leaves; 0 0 0.02 0 is driven to.
    if (std::fabs(a(1)) + std::fabs(a(2)) + std::fabs(a(3)) + std::fabs(a(4)) < 0.01F) {
        leave_question();
        return;
    }
    drive_to_if_allowed(a, true, OUT_OF_BOUNDS);
    if (aborted()) {
        leave_question();
        return;
    }
    ask_while_pending(core::PENDING_GOTO, GOTO_QUESTION);
}

void DRIVE_LIST() {
    if (question_entered_or_left(core::PENDING_DVLS)) {
        ask_while_pending(core::PENDING_DVLS, DVLS_QUESTION);
        return;
    }
    int n = 0;
    if (core::read_typed_given(COMMAND_STATE.INPUT_LINE.view(), {n}) != runtime::READ_OK) {
        input_not_read("list number");
        ask_while_pending(core::PENDING_DVLS, DVLS_QUESTION);
        return;
    }
    const core::ReflectionList& list = core::REFLECTION_LIST;
    if (n < 1) {
        leave_question();
        return;
    }
    // With n at least 1 from the test above, this bound keeps the index n - 1 within the NREF
    // entries in use. A number too high is reported and asked for again.
    if (n > list.NREF) {
        core::WRITE_OUT("Error: only " + runtime::I(list.NREF, 3) + " peaks in list");
    } else {
        drive_to_if_allowed(list.ANG[n - 1], true, "  *** OUT OF BOUNDS ***");
        if (aborted()) {
            leave_question();
            return;
        }
    }
    ask_while_pending(core::PENDING_DVLS, DVLS_QUESTION);
}

void DRIV() {
    // TANG is shared with other code, so it is checked against the limits again at the moment of
    // driving. When allowed it is stored back in its folded form.
    drive_to_if_allowed(core::TARGET_BLOCK.TANG, false, OUT_OF_BOUNDS);
}

void ZERO() {
    drive_to_if_allowed(Setting{}, false, OUT_OF_BOUNDS);
}

void PARK() {
    const auto& park = PROFILE_POSITIONS.PARK_POS;
    // a park position the circles may not reach is a failure, as every refused drive: nothing
    // more is driven, and EXIT reports that parking failed
    if (refused_target(Setting{{park[0], park[1], park[2], park[3]}}, false, OUT_OF_BOUNDS)) {
        core::ERRORLOG("Park position outside the software limits: diffractometer not parked");
        return;
    }
    // DRIVEP takes its target from TANG, which refused_target has just filled with the park
    // position.
    DRIVEP();
    if (aborted()) return;
    // The slits are parked only when NSLIT is exactly 1. A refused motor 5 does not keep motor 6
    // from being parked, but a failure does.
    if (core::CONFIG_WORDS.NSLIT != 1) return;
    (void)DRIVE(5, park[4], 0);  // a slit outside its limits is left where it is
    if (aborted()) return;
    (void)DRIVE(6, park[5], 0);
}

// Positions 1 to 4 are quarter turns of phi from the stored viewing position, and 5 to 8 repeat
// them with chi 180 degrees further. For n = 6, k becomes 2, so chi gets 180 and phi gets 90
// degrees added.
void DRIVE_VIEW(int n) {
    const auto& view = PROFILE_POSITIONS.VIEW_POS;
    Setting a{{view[0], view[1], view[2], view[3]}};
    int k = n;
    if (n > 4) {
        a(3) = view[2] + 180.0F;
        k = n - 4;
    }
    a(4) = view[3] + static_cast<float>(k - 1) * 90.0F;
    drive_to_if_allowed(a, false, OUT_OF_BOUNDS);
}

// The next viewing position of the same group: a quarter turn of phi further.
static int next_view(int position) {
    // The step wraps within each group of four: 4 gives 4 % 4 + 1 = 1, and 8 gives (8 - 4) % 4 + 5
    // = 5.
    return position <= 4 ? position % 4 + 1 : (position - 4) % 4 + 5;
}

// The answer to VIEW's question: the position it names, or 0 for none.
static int view_answer() {
    int k = 0;
    const int status = core::read_typed(COMMAND_STATE.INPUT_LINE.view(), {k});
    // Only READ_ERROR counts as bad input. k starts at 0, so an answer that leaves it untouched
    // asks for the next position, just as a typed 0 does.
    if (status == runtime::READ_ERROR) {
        core::WRITE_OUT(INVALID_INPUT);
        return 0;
    }
    if (k == 0) return next_view(view_dialogue.position);
    if (k >= 1 && k <= 8) return k;
    if (k == VIEW_EXIT) {
        leave_question();
        core::WRITE_OUT("*******DO NOT FORGET TO REMOVE THE TELESCOPE!!!************");
        core::WRITE_OUT_CR(1);
        return 0;
    }
    core::WRITE_OUT(INVALID_INPUT);
    return 0;
}

// The first call drives to position 1 and opens the question; later calls take the answer. Both
// then share the tail, which drives, waits and prompts. An invalid answer keeps the old position,
// so the tail drives to that one again.
void RUN_VIEW() {
    core::CommandState& cs = COMMAND_STATE;
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        core::WRITE_OUT("View Utility - Driving to first view position");
        DRIVE_VIEW(1);
        // A failure here returns before INPUT_STATE is set, so the question is not opened.
        if (aborted()) return;
        view_dialogue.position = 1;
        cs.INPUT_STATE = core::PENDING_VIEW;
        core::WRITE_OUT("Type Number or <CR> for next phi, 9 to EXIT:");
    } else {
        const int k = view_answer();
        if (k != 0) view_dialogue.position = k;
    }
    // The answer 9 has reset INPUT_STATE inside view_answer, and this test is what stops a further
    // drive and prompt.
    if (cs.INPUT_STATE != core::PENDING_VIEW) return;
    DRIVE_VIEW(view_dialogue.position);
    if (aborted()) {
        leave_question();
        return;
    }
    // The wait comes before the prompt so that the position is announced only once the motion is
    // over.
    WAIT();
    if (aborted()) {
        leave_question();
        return;
    }
    core::SET_PROMPT("CURRENTLY AT POSITION " + runtime::I(view_dialogue.position, 1) + " NEXT? ");
}

// The eight settings of one DEMO cycle at 2theta t.
static Setting demo_setting(int position, float t) {
    // Positions 5 and 6 share one setting, and 7 and 8 share the default one.
    switch (position) {
        case 1:
            return Setting{{t, 10.0F, 30.0F, 25.0F}};
        case 2:
            return Setting{{-t, 10.0F, 30.0F, 25.0F}};
        case 3:
            return Setting{{-t, -10.0F, 210.0F, 25.0F}};
        case 4:
            return Setting{{t, -10.0F, 210.0F, 25.0F}};
        case 5:
        case 6:
            return Setting{{t, -10.0F, 150.0F, 205.0F}};
        default:
            return Setting{{-t, 10.0F, -30.0F, 205.0F}};
    }
}

// One DEMO cycle; returns with ABORT set after a failure.
static void demo_cycle(int cycle, bool shutter) {
    // 2theta grows with the cycle, from 5 degrees in cycle 1 to 50 in cycle 10. Writing through
    // the reference changes the shared TANG, which DRIVEP then uses.
    const float t = 5.0F * static_cast<float>(cycle);
    Setting& tang = core::TARGET_BLOCK.TANG;
    tang = demo_setting(1, t);
    core::WRITE_OUT("  Starting cycle " + runtime::I(cycle, 2) + " at " +
                    runtime::F(tang(1), 8, 3) + runtime::F(tang(2), 8, 3) +
                    runtime::F(tang(3), 8, 3) + runtime::F(tang(4), 8, 3));
    for (int p = 1; p <= 8; ++p) {
        // Each pass first waits for the drive started before it and dwells there, and only then
        // starts the drive to setting p. The dwell at setting 8 therefore falls in the first pass
        // of the next cycle.
        WAIT();
        if (shutter && !aborted()) ONBEAM();
        if (aborted()) return;
        core::DELAY(DEMO_DWELL);
        tang = demo_setting(p, t);
        // A setting beyond the limits is skipped, and the next pass dwells where the circles
        // already stand.
        if (core::SOFTLIMITS(tang) == core::LIMITS_REFUSED) continue;
        DRIVEP();
        if (aborted()) return;
    }
}

void RUN_DEMO() {
    core::CommandState& cs = COMMAND_STATE;
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        core::WRITE_OUT_CR(1);
        cs.INPUT_STATE = core::PENDING_DEMO;
        core::SET_PROMPT(DEMO_QUESTION);
        return;
    }
    // The question is closed before the cycles run, so an aborted demonstration leaves none
    // pending.
    cs.INPUT_STATE = core::PENDING_NONE;
    const char first = cs.INPUT_LINE(1);
    // Only the first character counts. Any answer but Y or y still runs the demonstration, without
    // opening the shutter.
    const bool shutter = first == 'Y' || first == 'y';
    for (int cycle = 1; cycle <= DEMO_CYCLES; ++cycle) {
        demo_cycle(cycle, shutter);
        if (aborted()) break;
    }
    // demo_cycle can return on a failure with the shutter open, so it is commanded closed here.
    if (aborted()) command_shutter_closed();
}

// One second counted with the shutter open; the rate goes to the status panel.
static void count_one_second() {
    // The wait comes first so that counting starts with the circles at rest. The early returns
    // after ONBEAM may leave the shutter open, which COUNTER deals with.
    WAIT();
    if (aborted()) return;
    ONBEAM();
    if (aborted()) return;
    float rate = 0.0F;
    float tused = 0.0F;
    XCOUNT(1.0F, rate, tused);
    if (aborted()) return;
    OFBEAM();
}

void COUNTER() {
    count_one_second();
    // This one test covers a failure at whichever step it came, including OFBEAM itself; on the
    // normal path OFBEAM has already closed the shutter.
    if (aborted()) command_shutter_closed();
}

}  // namespace control
