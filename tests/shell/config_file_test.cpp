/*
 * Checks the reading of the instrument profile DIFPROF.DAT into the program's global state. Most
 * tests take the shipped file, change, remove or append records, write the result into the
 * fixture's directory, call READ_DIFPROF and then look at the globals, the console text and the
 * error text. A status of 0 means that start-up may go on, perhaps after notices; 1 means that it
 * must end. Since the state is global, tests that loop over several files reset it before each
 * one.
 */
#include "shell/config_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "control/port_settings.h"
#include "control/profile_positions.h"
#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/config_words.h"
#include "core/device_block.h"
#include "core/instrument.h"
#include "core/motor_params.h"
#include "core/wavel.h"
#include "crystal/space_group.h"
#include "measure/datacol_params.h"
#include "runtime/text_file.h"
#include "support/shell_fixture.h"

namespace {

// Taken from the source tree, so the tests follow the file that is delivered. The tests that edit
// it rely on its labels and on the records they leave alone being complete.
std::string shipped_config() {
    std::ifstream f(std::string(DRAVIX_SOURCE_DIR) + "/resources/DIFPROF.DAT");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The shipped configuration with every line starting with `label` replaced by `line`
// (removed when `line` is empty), and `extra` appended.
std::string edited(const std::string& label, const std::string& line, const std::string& extra = "",
                   const std::string& base = shipped_config()) {
    std::istringstream in(base);
    std::string out;
    for (std::string l; std::getline(in, l);) {
        // rfind with position 0 matches only at the start of the line. An empty label would match
        // every line, so it is excluded and means that nothing is replaced. The replacement goes
        // in once for each matching line, and a label such as "MOTOR" covers all the motor
        // records.
        if (!label.empty() && l.rfind(label, 0) == 0) {
            if (!line.empty()) out += line + "\n";
        } else {
            out += l + "\n";
        }
    }
    // The extra records come after all others, so they can override earlier ones or be reported
    // after them. Passing an edited text as the base chains several changes.
    return out + extra;
}

using ConfigFileTest = testing_support::ShellTest;

// The expected figures repeat those in resources/DIFPROF.DAT, so a change to that file needs the
// same change here.
TEST_F(ConfigFileTest, ReadsEveryRecordOfTheShippedFile) {
    dir().write("DIFPROF.DAT", shipped_config());
    ASSERT_EQ(shell::READ_DIFPROF(), 0);
    EXPECT_EQ(console(), "");
    EXPECT_EQ(core::SENSE, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(core::MOTOR_PARAMS.SPD[0], 400.0F);
    EXPECT_EQ(core::MOTOR_PARAMS.MPAR[1][0], 500.0F);
    // LOLIM and HILIM are called with motor numbers from 1, whereas the arrays in MOTOR_PARAMS
    // count from 0.
    EXPECT_EQ(core::LOLIM(2), -60.0F);
    EXPECT_EQ(core::MOTOR_PARAMS.CLEAR, 30.0F);
    EXPECT_EQ(core::CONFIG_WORDS.NSLIT, 1);
    EXPECT_EQ(core::CONFIG_WORDS.SHUTTER_QUERY, 1);
    EXPECT_EQ(core::GONCON[0], 173.0F);
    EXPECT_EQ(core::CENTER_PARMS.MINRATE, 50.0F);
    EXPECT_EQ(core::CENTER_PARMS.SLIT6, 2.0F);
    EXPECT_EQ(core::CENTER_PARMS.NCHI, 19);
    EXPECT_EQ(core::CENTER_PARMS.ETA0, 0.5F);
    EXPECT_EQ(core::WAVEL.NWAVE, 2);
    EXPECT_EQ(core::WAVEL.WAVE, 0.7093F);
    EXPECT_EQ(core::WAVEL.A2RATIO, 0.5F);
    EXPECT_EQ(control::PROFILE_POSITIONS.VIEW_POS[2], 90.0F);
    EXPECT_EQ(control::PROFILE_POSITIONS.PARK_POS[4], 2.0F);
    EXPECT_EQ(core::INSTRUMENT.DIFNAM.trimmed(), "Laboratory four-circle diffractometer");
    EXPECT_EQ(control::PORT_SETTINGS.IPORT, 1);
    EXPECT_EQ(control::PORT_SETTINGS.BAUD, 9600);
    EXPECT_EQ(control::PORT_SETTINGS.DBITS, 8);
    EXPECT_EQ(crystal::SPACE_GROUP.SPG.trimmed(), "p 1");
    EXPECT_EQ(measure::DATACOL_PARAMS.SCANW_B, 0.35F);
    EXPECT_EQ(measure::DATACOL_PARAMS.DSCAN[8], 10.0F);
    EXPECT_EQ(measure::DATACOL_PARAMS.INCORD, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(measure::DATACOL_PARAMS.STDINT, 100);
    EXPECT_EQ(measure::DATACOL_PARAMS.SHELLTH[0][1], 40.0F);
    EXPECT_EQ(measure::DATACOL_PARAMS.SHELLON[0], 1);
}

TEST_F(ConfigFileTest, MotorDefaultsAndCircleRestrictions) {
    dir().write("DIFPROF.DAT",
                edited("MOTOR", "",
                       "MOTOR1  400.0  500.0   20.0  200.0   10.0    0.0    0.0\n"
                       "MOTOR2  400.0  500.0   20.0  200.0   10.0    0.0    0.0    0.0\n"
                       "MOTOR3  400.0  500.0   20.0  200.0   10.0 -0.005  0.005\n"
                       "MOTOR4  400.0  500.0   20.0  200.0   10.0  -90.0   90.0\n"
                       "MOTOR5    400\nMOTOR6    400\n"));
    ASSERT_EQ(shell::READ_DIFPROF(), 0);
    // Motors 1 and 2 give both limits as 0.0, which stands for "use the default": -50 to 90 for
    // motor 1 and -90 to 90 for motor 2.
    EXPECT_EQ(core::LOLIM(1), -50.0F);
    EXPECT_EQ(core::HILIM(1), 90.0F);
    EXPECT_EQ(core::LOLIM(2), -90.0F);
    EXPECT_EQ(core::HILIM(2), 90.0F);
    // The MOTOR2 record has one number more than the others. It is 0.0 here, and the clearance
    // becomes 40 where the shipped file gives 30.
    EXPECT_EQ(core::MOTOR_PARAMS.CLEAR, 40.0F);
    EXPECT_EQ(core::MOTOR_PARAMS.LOLIM0[0], -50.0F);
    // Of motors 3 and 4, with limits of -0.005 to 0.005 and -90 to 90, only one raises its
    // restriction flag: limits that close to zero count as none.
    EXPECT_EQ(core::DEVICE_BLOCK.CHILIM, 0);
    EXPECT_EQ(core::DEVICE_BLOCK.PHILIM, 1);
    EXPECT_EQ(core::DEVICE_BLOCK.PHILIM0, 1);
}

TEST_F(ConfigFileTest, RecordsAreReadAsTheirColumnsSay) {
    struct Case {
        const char* label;
        const char* line;
        // Looks at the globals after the file has been read; the functions capture nothing, so
        // each row stands on its own.
        std::function<bool()> check;
    };
    const Case cases[] = {
        {"CONFIG", "CONFIG    5   -2    1   -1",
         [] {
             // Only the signs are kept: 5, -2, 1, -1 become 1, -1, 1, -1.
             return core::SENSE == std::array<float, 4>{1, -1, 1, -1};
         }},
        {"WAVEL", "WAVEL     1    1.5418   1.54439       0.5",
         [] { return core::WAVEL.NWAVE == 1 && core::WAVEL.A2RATIO == 0.0F; }},
        {"GONCON", "GONCON     12345", [] { return core::GONCON[0] == 12345.0F; }},
        {"DSCAN1 ", "DSCAN1 1.2 0.35\ndscan1 2.5",
         [] {
             // Two records take the place of one, the second in lower case. It is still
             // recognised, and being later it changes the first width from 1.2 to 2.5.
             return measure::DATACOL_PARAMS.SCANW_A == 2.5F &&
                    measure::DATACOL_PARAMS.SCANW_B == 0.35F;  // short line: kept
         }},
        {"SHELL", "SHELL  1 3.0 40.0 1\n SHELL 1 5.0",
         [] {
             // The second record starts with a blank and is accepted all the same. It gives only
             // the first number, so 3.0 becomes 5.0 while 40.0 and the final 1 stay from the
             // record before.
             return measure::DATACOL_PARAMS.SHELLTH[0] == std::array<float, 2>{5.0F, 40.0F} &&
                    measure::DATACOL_PARAMS.SHELLON[0] == 1;
         }},
        {"ALLSTD", "HKLST 2 1 -2 3 1",
         [] {
             // The first number selects the standard, counted from 1, so 2 fills index 1; the next
             // three are its indices and the last switches it on.
             return measure::DATACOL_PARAMS.STDHKL[1] == std::array<int, 3>{1, -2, 3} &&
                    measure::DATACOL_PARAMS.STDON[1] == 1;
         }},
        {"SGROUP", "SGROUP    1P 21/C",
         [] {
             // The operators are built from the symbol, lower-cased in place.
             return crystal::SPACE_GROUP.NCENT == 0 && crystal::SPACE_GROUP.NOPS == 2 &&
                    crystal::SPACE_GROUP.ICENTRIC == 1 &&
                    crystal::SPACE_GROUP.SPG.trimmed() == "p 21/c";
         }},
        {"DIFNAM", "", [] { return core::INSTRUMENT.DIFNAM.is_blank(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The row that removes DIFNAM expects a blank name, which a name left over from an earlier
        // row would spoil.
        reset();
        dir().write("DIFPROF.DAT", edited(c.label, c.line));
        ASSERT_EQ(shell::READ_DIFPROF(), 0);
        EXPECT_TRUE(c.check());
    }
}

TEST_F(ConfigFileTest, BadFilesEndStartUpWithTheirMessage) {
    struct Case {
        std::string content;
        // A record that cannot be accepted is reported here, often with the line itself; a
        // required record that is absent is reported on the console instead.
        const char* error_box;  // the error text, or "" when the console says why
        const char* console;
    };
    // The echoed line shows what the reader made of it: the keyword is put in upper case, so
    // "MOTORx" comes back as "MOTORX", while "abc" behind GONCON keeps its case. Numbers outside
    // their table are refused like unreadable ones, as shell 11 and standard 6 show.
    const Case cases[] = {
        {edited("GONCON", "GONCON   abc"),
         "ERROR READING DIFFRACTOMETER PROFILE FILE, THE LAST LINE READ IN WAS: GONCON   abc", ""},
        {edited("MOTOR3", "MOTORx  400.0"),
         "ERROR READING DIFFRACTOMETER PROFILE FILE, THE LAST LINE READ IN WAS: MOTORX  400.0", ""},
        {edited("CONFIG", "CONFIG    1    0    1    1"),
         " ***** FATAL ERROR READING PARITY  DATA IN DIFPROF FILE", ""},
        {edited("MOTOR5", ""), "",
         "  ***** PARAMETERS FOR MOTOR 5 NOT RECORDED                ****PROGRAM\n HALTED****\n"},
        {edited("SHELL", " SHELL 11 5.0"),
         "ERROR READING DIFFRACTOMETER PROFILE FILE, THE LAST LINE READ IN WAS:  SHELL 11 5.0", ""},
        {edited("", "", "HKLST 6 1 0 0 1\n"),
         "ERROR READING DIFFRACTOMETER PROFILE FILE, THE LAST LINE READ IN WAS: HKLST 6 1 0 0 1",
         ""},
        // The four circles are needed whatever the slit word says.
        {edited("CONFIG", "CONFIG    1    1    1    1    0    0    1   -1", "",
                edited("MOTOR4", "")),
         "",
         "  ***** PARAMETERS FOR MOTOR 4 NOT RECORDED                ****PROGRAM\n HALTED****\n"},
        // Only motors 1 to 6 exist: a larger slit word asks for a seventh that cannot be there.
        {edited("CONFIG", "CONFIG    1    1    1    1    0    0    1    2"), "",
         "  ***** PARAMETERS FOR MOTOR 7 NOT RECORDED                ****PROGRAM\n HALTED****\n"},
        // Without the circle senses every setting angle would be wrong, without the wavelength
        // every index.
        {edited("CONFIG", ""), "",
         "  ***** CONFIG RECORD MISSING IN PROFILE FILE      ****PROGRAM HALTED****\n"},
        {edited("WAVEL", ""), "",
         "  ***** WAVEL RECORD MISSING IN PROFILE FILE      ****PROGRAM HALTED****\n"},
        // Wavelengths that no diffractometer uses: 0, a denormal one, one beyond any field.
        {edited("WAVEL", "WAVEL     1    0.0"),
         " ***** WAVELENGTHS MUST LIE BETWEEN 0.1 AND 5 ANGSTROM IN DIFPROF FILE, THE LAST LINE "
         "READ IN WAS: WAVEL     1    0.0",
         ""},
        {edited("WAVEL", "WAVEL     1 1.0E-40"),
         " ***** WAVELENGTHS MUST LIE BETWEEN 0.1 AND 5 ANGSTROM IN DIFPROF FILE, THE LAST LINE "
         "READ IN WAS: WAVEL     1 1.0E-40",
         ""},
        {edited("WAVEL", "WAVEL     2    0.7093    3.0E38"),
         " ***** WAVELENGTHS MUST LIE BETWEEN 0.1 AND 5 ANGSTROM IN DIFPROF FILE, THE LAST LINE "
         "READ IN WAS: WAVEL     2    0.7093    3.0E38",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        reset();
        // The lengths are taken before the call so that only the text this row adds is compared,
        // whatever earlier rows have written.
        const auto out_before = console().size();
        const auto err_before = errors().size();
        dir().write("DIFPROF.DAT", c.content);
        EXPECT_EQ(shell::READ_DIFPROF(), 1);
        EXPECT_EQ(console().substr(out_before), c.console);
        // An empty entry expects no error output at all, not an empty message with the program's
        // prefix.
        const std::string box =
            std::string(c.error_box).empty() ? "" : "DRAVIX04: " + std::string(c.error_box) + "\n";
        EXPECT_EQ(errors().substr(err_before), box);
    }
}

// A line longer than any record (a binary put in its place) is named by its number and ends
// start-up like any line that cannot be read; nothing holds more than the line's bound.
TEST_F(ConfigFileTest, AnOverLongLineIsNamedWithItsNumber) {
    const std::string base = shipped_config();
    // Each line of the shipped file ends in a newline, so their count is the number of its last
    // line and the appended one is the next.
    const auto lines = std::count(base.begin(), base.end(), '\n');
    // One character over the bound is the shortest line that must be refused.
    dir().write("DIFPROF.DAT", base + std::string(runtime::MAX_LINE + 1, 'X') + "\n");
    EXPECT_EQ(shell::READ_DIFPROF(), 1);
    EXPECT_EQ(console(),
              " PROFILE FILE DIFPROF.DAT LINE " + std::to_string(lines + 1) + " IS TOO LONG\n");
    // The message quotes only the first 80 characters, so a huge line cannot flood it.
    EXPECT_EQ(errors(),
              "DRAVIX04: ERROR READING DIFFRACTOMETER PROFILE FILE, THE LAST LINE READ IN WAS: " +
                  std::string(80, 'X') + "\n");
}

TEST_F(ConfigFileTest, AnUnreadableSpaceGroupIsKeptWithTheOperatorsOfPMinusOne) {
    // The 0 directly before the symbol belongs to the record and not to the name, which is why
    // "pnma" alone is expected back.
    dir().write("DIFPROF.DAT", edited("SGROUP", "SGROUP    0pnma"));
    EXPECT_EQ(shell::READ_DIFPROF(), 0);
    EXPECT_EQ(console(), "Error in Space Group Processing: pnma kept, P-1 used\n");
    EXPECT_EQ(crystal::SPACE_GROUP.SPG.trimmed(), "pnma");
    // P-1 consists of one operator and the centre of symmetry. Symbol and operators therefore
    // disagree from here on, and start-up still goes on with status 0.
    EXPECT_EQ(crystal::SPACE_GROUP.ICENTRIC, 1);
    EXPECT_EQ(crystal::SPACE_GROUP.NOPS, 1);
}

TEST_F(ConfigFileTest, MissingFileIsAnError) {
    // Nothing was written into the directory, so the open fails. Besides the returned status,
    // ABORT is set for code that looks only at the global state.
    EXPECT_EQ(shell::READ_DIFPROF(), 1);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_EQ(errors(), "DRAVIX04: ERROR OPENING DIFFRACTOMETER PROFILE FILE\n");
}

TEST_F(ConfigFileTest, NoticesLetTheReadingGoOn) {
    dir().write("DIFPROF.DAT", edited("MONOC", "MONOC        0.0", "WAVEL2\nMOTOR 1\nmotor9\n"));
    EXPECT_EQ(shell::READ_DIFPROF(), 0);
    // The motor number is the character right behind the keyword, so the blank in "MOTOR 1" counts
    // as 0. The monochromator message comes last although its record stands before the appended
    // ones: it is checked once all records are in.
    EXPECT_EQ(console(),
              " **** UNRECOGNISED KEYWORD WAVEL2 IN PROFILE FILE - IGNORED\n"
              " ****UNRECOGNISED MOTOR NUMBER 0 IN PROFILE FILE - IGNORED\n"
              " ****UNRECOGNISED MOTOR NUMBER 9 IN PROFILE FILE - IGNORED\n"
              " ***** ERROR IN MONOCHROMATOR INFORMATION\n");
}

TEST_F(ConfigFileTest, WithoutSlitMotorsFourMotorRecordsAreEnough) {
    // Applied from the inside out: MOTOR5 is removed, then MOTOR6, then CONFIG is replaced. The
    // eighth number of CONFIG is the slit word; with 0 in it the two slit motors are not asked
    // for, whereas the shipped value 1 halts when MOTOR5 is absent.
    const std::string four_motors =
        edited("CONFIG", "CONFIG    1    1    1    1    0    0    1    0    1    1    0    1", "",
               edited("MOTOR6", "", "", edited("MOTOR5", "")));
    dir().write("DIFPROF.DAT", four_motors);
    EXPECT_EQ(shell::READ_DIFPROF(), 0);
    // The motor count follows the slit word too, so code that runs over all motors stops after the
    // four circles.
    EXPECT_EQ(core::nmot(), 4);
}

}  // namespace
