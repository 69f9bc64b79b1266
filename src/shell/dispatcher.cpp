/*
 * Splits a console line into a four-character keyword and its arguments, or hands the whole line
 * to a command that is still asking for input. INPUT_STATE decides which: with PENDING_NONE the
 * keyword is looked up in KEYWORDS and its gate tested, otherwise PENDING maps the state code to
 * the keyword entry whose handler continues. Handlers take no parameters, so INPUT_LINE must be
 * filled before one is called, and a handler asks for another line by leaving a pending code in
 * INPUT_STATE. The same handler therefore serves both the first line and the follow-up lines of
 * its command.
 */
#include "shell/dispatcher.h"

#include <string>

#include "control/instrument_commands.h"
#include "control/link.h"
#include "control/motors.h"
#include "control/moves.h"
#include "control/shutter.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/output.h"
#include "core/window.h"
#include "crystal/cell_report.h"
#include "crystal/com_command.h"
#include "crystal/constrained_refinement.h"
#include "crystal/crystal_commands.h"
#include "crystal/indexing.h"
#include "crystal/lsq.h"
#include "crystal/transform.h"
#include "crystal/tth_refinement.h"
#include "measure/centring.h"
#include "measure/datacol.h"
#include "measure/intall.h"
#include "measure/list_commands.h"
#include "measure/profile.h"
#include "measure/recentring.h"
#include "runtime/fixed_text.h"
#include "runtime/free_format.h"
#include "shell/set_command.h"
#include "shell/show.h"
#include "shell/title_report.h"

namespace shell {

// The keyword table, in the order of the HELP listing.
const std::array<Keyword, NKEYWORDS> KEYWORDS{{
    {"HELP", HELP, GATE_NONE},
    {"EXIT", nullptr, GATE_NONE},  // handled by the dispatcher itself
    {"CELL", crystal::GETCELL, GATE_NONE},
    {"OM  ", crystal::ENTOM, GATE_NONE},
    {"COM ", crystal::RUN_CALCOM, GATE_NONE},
    {"CALC", crystal::ANGCAL, GATE_NONE},
    {"DRIV", control::DRIV, GATE_REAL},
    {"INTS", measure::RUN_INTEGR, GATE_REAL},
    {"MOT ", control::MOTORU, GATE_REAL},
    {"SET ", RUN_SET, GATE_NONE},
    {"CNTR", [] { measure::CNTR(measure::CENTRE_BOTH_SIDES); }, GATE_REAL},
    {"INDX", crystal::GETIDX, GATE_NONE},
    {"INTA", measure::RUN_INTALL, GATE_REAL},
    {"LDMT", control::MTINIT, GATE_REAL},
    {"OPSH", control::ONBEAM, GATE_REAL},
    {"CLSH", control::OFBEAM, GATE_REAL},
    {"DEL ", measure::DELETE_LIST, GATE_NONE},
    {"INH ", measure::INSERT_HKL, GATE_NONE},
    {"INA ", measure::INSERT_ANGLES, GATE_NONE},
    {"REF ", measure::RUN_REFINE, GATE_REAL},
    {"AUTO", nullptr, GATE_NONE},  // discontinued
    {"LSQ ", crystal::lsq_command, GATE_NONE},
    {"LIST", measure::DISPLAY_LIST, GATE_NONE},
    {"TRAN", crystal::RUN_TRANS, GATE_NONE},
    {"IND ", measure::INSERT_HKL_ANGLES, GATE_NONE},
    {"SRCH", nullptr, GATE_REAL},  // discontinued
    {"ZREF", measure::RUN_ZREF, GATE_REAL},
    {"HALT", control::STPALL, GATE_REAL},
    {"PROF", measure::PROFST, GATE_REAL},
    {"USE ", measure::USE_LIST, GATE_NONE},
    {"INDL", measure::INDEX_LIST, GATE_NONE},
    {"CONE", nullptr, GATE_NONE},  // accepted, does nothing
    {"PSI ", measure::RUN_PSI, GATE_REAL},
    {"PRNT", nullptr, GATE_NONE},  // discontinued
    {"CLSQ", crystal::RUN_LSVEC, GATE_NONE},
    {"CENT", [] { measure::CNTR(measure::CENTRE_THIS_SIDE); }, GATE_REAL},
    {"ANGL", crystal::ANGLETABLE, GATE_NONE},
    {"INTL", measure::RUN_INTLIST, GATE_REAL},
    {"SORT", measure::SORT_LIST, GATE_NONE},
    {"BRAV", nullptr, GATE_NONE},  // discontinued
    {"NOTE", RUN_NOTE, GATE_NONE},
    {"GRID", nullptr, GATE_NONE},  // discontinued
    {"CALI", nullptr, GATE_NONE},  // discontinued
    {"DVLS", control::DRIVE_LIST, GATE_REAL},
    {"POW ", nullptr, GATE_NONE},  // discontinued
    {"ZERO", control::ZERO, GATE_REAL},
    {"VIEW", control::RUN_VIEW, GATE_REAL},
    {"SCAN", nullptr, GATE_NONE},  // discontinued
    {"INDC", crystal::INDXC, GATE_NONE},
    {"FACE", nullptr, GATE_NONE},  // discontinued
    {"CPOS", control::READ_INTERFACE, GATE_REAL},
    {"PARK", control::PARK, GATE_REAL},
    {"PHOT", nullptr, GATE_NONE},  // discontinued
    {"CALP", nullptr, GATE_NONE},  // discontinued
    {"FILT", control::FILTER, GATE_REAL | GATE_FILTER},
    {"HALF", control::HALF_SLITS, GATE_REAL | GATE_HALF_SLITS},
    {"LOG ", nullptr, GATE_NONE},  // discontinued
    {"TLSQ", crystal::RUN_TTHREFINE, GATE_NONE},
    {"COUN", control::COUNTER, GATE_REAL},
    {"DCOM", control::DIRECT_COMM, GATE_REAL},
    {"DEMO", control::RUN_DEMO, GATE_REAL},
    {"PROM", crystal::DISPLAY_UB, GATE_NONE},
    {"OMIT", measure::OMIT_LIST, GATE_NONE},
    {"SHOW", SHOW, GATE_NONE},
    {"TEST", TEST, GATE_NONE},
    {"GOTO", control::GOTO_ANGLES, GATE_REAL},
}};

namespace {

// Keywords answered by DIS_CMD.
bool discontinued(std::string_view k) {
    // The comparison covers all four characters, so the shorter names here carry their trailing
    // blank just as in the keyword table.
    for (std::string_view d : {"AUTO", "SRCH", "PRNT", "BRAV", "GRID", "CALI", "POW ", "SCAN",
                               "FACE", "PHOT", "CALP", "LOG "}) {
        if (k == d) return true;
    }
    return false;
}

// Each keyword here must also stand in KEYWORDS, because the lookup result is dereferenced without
// a null test. Follow-up lines are checked against real_only alone; the filter and half-slit gates
// are tested only when the command is first typed.
struct Pending {
    int code;
    std::string_view keyword;  // the entry whose handler takes the line
    bool real_only;
};

// The handler each pending-command code routes to, by its keyword entry.
constexpr std::array<Pending, 37> PENDING{{
    {core::PENDING_CALC, "CALC", false},        {core::PENDING_MOT, "MOT ", true},
    {core::PENDING_LDMT, "LDMT", true},         {core::PENDING_DVLS, "DVLS", true},
    {core::PENDING_CNTR, "CNTR", true},         {core::PENDING_DCOM, "DCOM", true},
    {core::PENDING_INH, "INH ", false},         {core::PENDING_INA, "INA ", false},
    {core::PENDING_IND, "IND ", false},         {core::PENDING_DEL, "DEL ", false},
    {core::PENDING_USE, "USE ", false},         {core::PENDING_OMIT, "OMIT", false},
    {core::PENDING_INDL_CHOICE, "INDL", false}, {core::PENDING_INDL_HKL, "INDL", false},
    {core::PENDING_INDX, "INDX", false},        {core::PENDING_CLSQ, "CLSQ", false},
    {core::PENDING_CELL, "CELL", false},        {core::PENDING_OM, "OM  ", false},
    {core::PENDING_TLSQ, "TLSQ", false},        {core::PENDING_COM, "COM ", false},
    {core::PENDING_TRAN, "TRAN", false},        {core::PENDING_FILT, "FILT", true},
    {core::PENDING_HALF, "HALF", true},         {core::PENDING_SET, "SET ", false},
    {core::PENDING_VIEW, "VIEW", true},         {core::PENDING_PROF, "PROF", true},
    {core::PENDING_DEMO, "DEMO", true},         {core::PENDING_NOTE, "NOTE", false},
    {core::PENDING_ZREF, "ZREF", true},         {core::PENDING_REF, "REF ", true},
    {core::PENDING_INDC, "INDC", false},        {core::PENDING_INTA, "INTA", true},
    {core::PENDING_INTS, "INTS", true},         {core::PENDING_INTL, "INTL", true},
    {core::PENDING_PSI, "PSI ", true},          {core::PENDING_GOTO, "GOTO", true},
    {core::PENDING_TEST, "TEST", false},
}};

// Matches the full four-character, upper-case name, so the caller has to blank-fill and fold the
// typed word first. The pointer refers to the static table and stays valid; an unknown word gives
// nullptr.
const Keyword* find_keyword(std::string_view k) {
    for (const Keyword& entry : KEYWORDS) {
        if (entry.name == k) return &entry;
    }
    return nullptr;
}

// Gate bits combine, and every bit set must pass. FILT carries 1 | 2 = 3, so it needs REALMODE 1
// and also FILTER_DEV above 0; GATE_NONE has no bits and passes at once.
bool gate_open(unsigned gate) {
    if ((gate & GATE_REAL) != 0 && core::REALMODE != 1) return false;
    if ((gate & GATE_FILTER) != 0 && core::CONFIG_WORDS.FILTER_DEV <= 0) return false;
    if ((gate & GATE_HALF_SLITS) != 0 && core::CONFIG_WORDS.HALFSLIT_DEV <= 0) return false;
    return true;
}

// An entry without a handler still counts as a known keyword, so it gets its own answer instead of
// "Unknown command". CONE alone is accepted silently.
void run(const Keyword& entry) {
    if (entry.handler != nullptr) {
        entry.handler();
    } else if (discontinued(entry.name)) {
        DIS_CMD(entry.name);
    } else if (entry.name != "CONE") {
        core::WRITE_OUT("The command " + std::string(entry.name) +
                        " is not available in this version");
    }
}

// EXIT; in the real mode the diffractometer is parked first, shutter closed. The program ends
// even when parking failed.
void exit_command() {
    if (core::REALMODE != 1) return;
    core::WRITE_OUT("Parking the diffractometer");
    control::OFBEAM();
    // Each step depends on the one before: if closing the shutter aborts, the circles are not
    // driven to park, and a failed park is not waited for.
    if (core::aborted()) return;
    control::PARK();
    if (core::aborted()) return;
    control::WAIT();
}

}  // namespace

int DRVX_DISP() {
    // A fixed 80-column copy means that the column ranges below exist even for a short line: "OM"
    // yields the keyword "OM  " and blank arguments.
    const runtime::FixedText<80> line(core::GET_COMMAND());
    core::CommandState& cs = core::COMMAND_STATE;
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        runtime::FixedText<4> keyword(line.columns(1, 4));
        // Arguments start at column 5 whether or not a blank separates them: "CELL 10" leaves "
        // 10" and "CELL10" leaves "10".
        cs.INPUT_LINE = line.columns(5, 80);
        if (keyword.is_blank()) {
            core::SET_PROMPT_DRAVIX();
            return 0;
        }
        // Folds lower case to upper: 'a' is 97 and becomes 65, 'A'. The cast keeps bytes above 127
        // from comparing as negative where char is signed.
        for (std::size_t i = 1; i <= 4; ++i) {
            if (static_cast<unsigned char>(keyword(i)) > 96) keyword(i) -= 32;
        }
        const Keyword* entry = find_keyword(keyword.view());
        if (entry == nullptr) {
            core::WRITE_OUT("Unknown command");
            core::SET_PROMPT_DRAVIX();
            return 0;
        }
        // Tested ahead of the gate and of run, since EXIT has no handler and must return 1 to end
        // the event loop.
        if (entry->name == "EXIT") {
            exit_command();
            return 1;
        }
        // A closed gate prints nothing; the line is dropped and the default prompt returns below.
        if (gate_open(entry->gate)) run(*entry);
    } else {
        // No keyword is split off here, so a command name typed in answer to a prompt reaches the
        // waiting handler as ordinary input, in the case it was typed.
        cs.INPUT_LINE = line.view();
        for (const Pending& p : PENDING) {
            if (p.code != cs.INPUT_STATE) continue;
            if (!p.real_only || core::REALMODE == 1) run(*find_keyword(p.keyword));
            // The handler may have changed INPUT_STATE. Without this break the loop would go on
            // comparing later entries with the new code and could run a second handler on the same
            // line.
            break;
        }
    }
    // While a command is still pending, the prompt its handler set has to stay.
    if (cs.INPUT_STATE == core::PENDING_NONE) core::SET_PROMPT_DRAVIX();
    cs.INPUT_LINE.blank();
    return 0;
}

void HELP() {
    core::WRITE_OUT_CR(1);
    core::WRITE_OUT(" The Following commands are available:");
    core::WRITE_OUT_CR(1);
    std::string row;
    for (std::size_t i = 0; i < KEYWORDS.size(); ++i) {
        row += "   " + std::string(KEYWORDS[i].name);
        // Flushes after every seventh name and after the last one: 66 keywords give nine full rows
        // and a final row of three.
        if (i % 7 == 6 || i + 1 == KEYWORDS.size()) {
            core::WRITE_OUT(row);
            row.clear();
        }
    }
}

void DIS_CMD(std::string_view keyword) {
    core::WRITE_OUT("The command " + std::string(keyword) + " has been discontinued");
}

// The first call only enters note mode and ignores anything typed after NOTE; later lines come
// back here through PENDING_NOTE.
void RUN_NOTE() {
    core::CommandState& cs = core::COMMAND_STATE;
    if (cs.INPUT_STATE == core::PENDING_NONE) {
        cs.INPUT_STATE = core::PENDING_NOTE;
        core::WRITE_OUT_CR(1);
        core::WRITE_OUT(std::string(20, '*') + "NOTE" + std::string(20, '*'));
        core::WRITE_OUT(" type EXIT to exit");
        core::SET_PROMPT("NOTE >");
        return;
    }
    // Only the first item counts, cut to four characters; an empty line keeps note mode.
    runtime::FixedText<4> word;
    const int status = runtime::read_list(cs.INPUT_LINE.view(), {word});
    // Pending lines are not folded to upper case, hence the two spellings; "Exit" keeps note mode.
    // A positive read status also ends it.
    if (status > 0 || (status == 0 && (word.view() == "EXIT" || word.view() == "exit"))) {
        cs.INPUT_STATE = core::PENDING_NONE;
        return;
    }
    core::SET_PROMPT("NOTE >");
}

// Writes 25 x 10 digits plus 5 blanks, 255 characters in one call. The pending code is cleared
// before returning, so the dispatcher restores the default prompt.
void TEST() {
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_TEST;
    std::string text;
    for (int i = 0; i < 25; ++i) text += "1234567890";
    core::WRITE_OUT_LONG(text + "     ");
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE;
}

}  // namespace shell
