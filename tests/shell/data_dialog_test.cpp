// The data-collection dialog as a model: what it shows, what clicks do to the records at once,
// what OK reads, what it refuses, and SET DATA through the terminal's form.
#include "shell/data_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/command_state.h"
#include "crystal/space_group.h"
#include "measure/datacol_params.h"
#include "shell/set_command.h"
#include "support/datacol_defaults.h"
#include "support/shell_fixture.h"

namespace {

using measure::DATACOL_PARAMS;
using shell::DLG_INDEX;
using shell::DLG_SCANS;
using shell::DLG_SHELLS;
using shell::DLG_STANDARDS;

// Loads the sample data-collection settings after the base set-up, so each test starts from the
// same records. The numbers expected below (step 0.020, width 1.200, 36 in field 1013) are those
// of this sample.
class DataDialogTest : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        testing_support::use_sample_datacol_settings();
    }
};

// Compares the text of each field with its padding: "  1.00" fills six columns, and the space
// group is padded with blanks to its full width. A change of a field's width or decimals fails
// here even when the value is right.
TEST_F(DataDialogTest, ShowsTheRecordsInTheirFormatsOnFourTabs) {
    const kit::Dialog d = shell::make_data_dialog();
    EXPECT_EQ(d.title(), "Dravix04: Data Collection Parameters");
    ASSERT_EQ(d.pages().size(), 4U);
    const std::array<const char*, 4> tabs = {"Scans", "Index Limits", "2theta Limits", "Standards"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(d.pages()[i].title, tabs[i]);
    struct Field {
        int page, id;
        const char* text;
    };
    // A control is found by page and id together. Id 1001 occurs on the scans, standards and index
    // pages and means something different on each, so neither number is enough alone.
    const Field fields[] = {
        {DLG_SCANS, 1005, "0.020"},
        {DLG_SCANS, 1001, "1.200"},
        {DLG_SCANS, 1002, "0.350"},
        {DLG_SCANS, 1006, "  1.00"},
        {DLG_SCANS, 1016, "3.000"},
        {DLG_SCANS, 1009, " 20.0"},
        {DLG_SCANS, 1010, " 3"},
        {DLG_SCANS, 1013, " 36"},
        {DLG_SCANS, 1014, " 10.00"},
        {DLG_SHELLS, 1026, "  3.00"},
        {DLG_SHELLS, 1027, " 40.00"},
        {DLG_SHELLS, 1017, "  0.00"},
        {DLG_STANDARDS, 1034, "  0"},
        {DLG_STANDARDS, 1001, "100"},
        {DLG_INDEX, 1001, "P 1                 "},
        {DLG_INDEX, 1023, "1 quadrant     "},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.id);
        EXPECT_EQ(d.text(f.page, f.id), f.text);
    }
    EXPECT_TRUE(d.ticked(DLG_SCANS, 1004));  // omega/2theta
    EXPECT_TRUE(d.ticked(DLG_SCANS, 1007));  // one scan per reflection
    // Disabling a control does not blank it: this field is shown as " 20.0" above although it
    // takes no typing while one scan per reflection is ticked.
    EXPECT_FALSE(d.control(DLG_SCANS, 1009)->enabled);
    EXPECT_FALSE(d.ticked(DLG_SCANS, 1011));  // no psi scans
    EXPECT_FALSE(d.control(DLG_SCANS, 1013)->enabled);
    EXPECT_TRUE(d.ticked(DLG_INDEX, 1003));  // all reflections
    EXPECT_FALSE(d.control(DLG_INDEX, 1001)->enabled);
    EXPECT_TRUE(d.ticked(DLG_INDEX, 1008));  // h fastest
    EXPECT_TRUE(d.ticked(DLG_INDEX, 1017));  // k medium
    EXPECT_TRUE(d.ticked(DLG_INDEX, 1021));  // l slowest
    EXPECT_TRUE(d.ticked(DLG_SHELLS, 1011));
    EXPECT_FALSE(d.ticked(DLG_SHELLS, 1012));
}

// No READ_DATA_DIALOG is called here: a click itself writes to DATACOL_PARAMS and enables or
// disables the fields that depend on it. Only typed text waits for OK.
TEST_F(DataDialogTest, ClicksChangeTheRecordsAtOnce) {
    kit::Dialog d = shell::make_data_dialog();
    // 1003 and 1004 exclude each other: ticking the one sets DSCAN[0] to 1 and takes the tick off
    // the other.
    d.click(DLG_SCANS, 1003);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[0], 1.0F);
    EXPECT_FALSE(d.ticked(DLG_SCANS, 1004));
    d.click(DLG_SCANS, 1008);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[4], 1.0F);
    EXPECT_TRUE(d.control(DLG_SCANS, 1016)->enabled);
    d.click(DLG_SCANS, 1011);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[11], 1.0F);
    EXPECT_TRUE(d.control(DLG_SCANS, 1014)->enabled);
    // The same box clicked twice goes back: DSCAN[11] returns to 0 and the field it had enabled is
    // disabled again.
    d.click(DLG_SCANS, 1011);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[11], 0.0F);
    EXPECT_FALSE(d.control(DLG_SCANS, 1014)->enabled);
    d.click(DLG_INDEX, 1007);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[7], 2.0F);
    EXPECT_TRUE(d.control(DLG_INDEX, 1001)->enabled);
    d.click(DLG_SHELLS, 1013);
    EXPECT_EQ(DATACOL_PARAMS.SHELLON[2], 1);
    // The two boxes belong to elements 1 and 4 of STDON; their ids do not follow the order of the
    // standards. NSTD is kept equal to the number of flags set, here 2.
    d.click(DLG_STANDARDS, 1038);
    d.click(DLG_STANDARDS, 1017);
    EXPECT_EQ(DATACOL_PARAMS.STDON[1], 1);
    EXPECT_EQ(DATACOL_PARAMS.STDON[4], 1);
    EXPECT_EQ(DATACOL_PARAMS.NSTD, 2);
}

// INCORD holds the index (1 h, 2 k, 3 l) of the fastest, medium and slowest row. A click puts an
// index in a row and gives the index it displaces to the row it came from, so each index stays in
// use exactly once.
TEST_F(DataDialogTest, IncrementOrderStaysAPermutation) {
    struct Case {
        std::array<int, 3> before;
        int button;
        std::array<int, 3> after;
    };
    // The last case traced: {2, 3, 1} has k in the fastest row and h in the slowest. Choosing k as
    // slowest swaps these two rows, giving {1, 3, 2}, while l in the middle is untouched.
    const Case cases[] = {
        {{1, 2, 3}, 1022, {2, 1, 3}},  // k fastest: k, h, l
        {{1, 2, 3}, 1009, {3, 2, 1}},  // l fastest swaps with the slowest
        {{1, 2, 3}, 1018, {1, 3, 2}},  // l medium
        {{1, 2, 3}, 1019, {3, 2, 1}},  // h slowest
        {{1, 2, 3}, 1008, {1, 2, 3}},  // the index already there
        {{2, 3, 1}, 1020, {1, 3, 2}},  // k slowest: the fastest row held k and takes h
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // The order is set before the dialog is made, so that the buttons start out showing it.
        DATACOL_PARAMS.INCORD = c.before;
        kit::Dialog d = shell::make_data_dialog();
        d.click(DLG_INDEX, c.button);
        EXPECT_EQ(DATACOL_PARAMS.INCORD, c.after);
        EXPECT_TRUE(d.ticked(DLG_INDEX, c.button));
    }
}

// QUAD holds a pair for each of h, k and l: -1 or 0 for the negative direction, then 1 or 0 for
// the positive. A pair of two zeros would leave an axis without reflections, so a click that would
// cause it has no lasting effect.
TEST_F(DataDialogTest, EveryAxisKeepsADirectionAndTheSummaryNamesThePart) {
    kit::Dialog d = shell::make_data_dialog();
    d.click(DLG_INDEX, 1012);  // h+ off: h has no direction left, so h+ comes back
    EXPECT_EQ(DATACOL_PARAMS.QUAD, (std::array<int, 6>{0, 1, 0, 1, 0, 1}));
    EXPECT_TRUE(d.ticked(DLG_INDEX, 1012));
    EXPECT_EQ(d.text(DLG_INDEX, 1023), "1 quadrant     ");
    // The clicks add up, each giving one more axis its negative direction. One axis with both
    // directions reads as 1/4 sphere, two as a hemisphere and three as the full sphere.
    const std::array<std::pair<int, const char*>, 3> more = {
        {{1011, "1/4 sphere     "}, {1013, "Hemisphere     "}, {1015, "Full sphere    "}}};
    for (const auto& [box, summary] : more) {
        d.click(DLG_INDEX, box);
        EXPECT_EQ(d.text(DLG_INDEX, 1023), summary);
    }
    EXPECT_EQ(DATACOL_PARAMS.QUAD, (std::array<int, 6>{-1, 1, -1, 1, -1, 1}));
}

// OK works in two steps: ok_refusal checks the typed text and names what is wrong, then
// READ_DATA_DIALOG moves the values into the records. The reading is done only after an empty
// refusal.
TEST_F(DataDialogTest, OkReadsTheEditFieldsListsAndRebuildsTheSpaceGroup) {
    kit::Dialog d = shell::make_data_dialog();
    // Has to come before the typing: it enables field 1016, and a disabled field ignores what is
    // typed.
    d.click(DLG_SCANS, 1008);
    d.type(DLG_SCANS, 1005, "0.025");
    // A comma behind the number ends it. Nothing follows, so this is still one number, 2, whereas
    // "1,5" would be refused.
    d.type(DLG_SCANS, 1006, "2,");
    d.type(DLG_SCANS, 1010, "4.6");
    d.type(DLG_SCANS, 1009, "");     // empty: keeps 20
    d.type(DLG_SCANS, 1016, "   ");  // blank: keeps 3
    d.type(DLG_SCANS, 1013, "5");    // psi is off: not read
    // Enables the space group field, which is disabled while all reflections are collected.
    // Without this click the symbol typed next would be ignored.
    d.click(DLG_INDEX, 1004);
    d.type(DLG_INDEX, 1001, "P 21/c");
    d.type(DLG_SHELLS, 1028, "40");
    d.type(DLG_SHELLS, 1029, "55.5");
    EXPECT_EQ(d.ok_refusal(), "");
    shell::READ_DATA_DIALOG(d);
    const measure::DatacolParams& p = DATACOL_PARAMS;
    EXPECT_EQ(p.DSCAN[2], 0.025F);
    EXPECT_EQ(p.DSCAN[3], 2.0F);
    // This count is rounded to the nearest whole number, 4.6 to 5. The indices and the interval of
    // the standards are cut instead, as 50.9 to 50.
    EXPECT_EQ(p.DSCAN[6], 5.0F);
    EXPECT_EQ(p.DSCAN[5], 20.0F);
    EXPECT_EQ(p.DSCAN[10], 3.0F);
    EXPECT_EQ(p.DSCAN[1], 36.0F);
    // Fields 1028 and 1029 belong to the second shell, which is element 1 of SHELLTH.
    EXPECT_EQ(p.SHELLTH[1][0], 40.0F);
    EXPECT_EQ(p.SHELLTH[1][1], 55.5F);
    EXPECT_EQ(std::string(crystal::SPACE_GROUP.SPG.trimmed()), "p 21/c");
    EXPECT_NE(console().find("In Steps of 0.025 degrees;  2.00 secs per step"), std::string::npos);
    EXPECT_NE(console().find("Space Group Violations will NOT be collected"), std::string::npos);
}

// On OK a symbol that cannot be read is replaced in the records by p-1. This differs from the
// reading of a MAT file, where the operator's symbol is kept and only the operators of P-1 are
// used.
TEST_F(DataDialogTest, SpaceGroupsThatCannotBeReadBecomePMinusOne) {
    kit::Dialog d = shell::make_data_dialog();
    d.click(DLG_INDEX, 1004);  // the symbol is typed where it is used
    d.type(DLG_INDEX, 1001, "P 4/MMM");
    shell::READ_DATA_DIALOG(d);
    EXPECT_NE(console().find("Error in Space Group Processing: set P-1"), std::string::npos);
    EXPECT_EQ(std::string(crystal::SPACE_GROUP.SPG.trimmed()), "p-1");
    // An empty field is the symbol of all blanks, read as P 1.
    kit::Dialog blank = shell::make_data_dialog();
    // The earlier click on 1004 has already changed the records, so this new dialog opens with the
    // field enabled and takes the typing.
    blank.type(DLG_INDEX, 1001, "");
    shell::READ_DATA_DIALOG(blank);
    EXPECT_EQ(std::string(crystal::SPACE_GROUP.SPG.trimmed()), "p 1");
}

// The indices of a standard are read in the order h, k, l, and the first one without a value ends
// the reading of that standard and clears its flag. NSTD is then counted again from the flags.
TEST_F(DataDialogTest, StandardWithAnUnreadableIndexIsSwitchedOff) {
    DATACOL_PARAMS.STDON = {1, 1, 1, 0, 0};
    kit::Dialog d = shell::make_data_dialog();
    d.type(DLG_STANDARDS, 1034, "2");
    d.type(DLG_STANDARDS, 1033, "0");
    // Indices are cut towards zero, not rounded: -1.7 gives -1.
    d.type(DLG_STANDARDS, 1003, "-1.7");
    d.type(DLG_STANDARDS, 1004, "");   // standard 2: h empty
    d.type(DLG_STANDARDS, 1007, "3");  // standard 3: h read, k empty
    d.type(DLG_STANDARDS, 1008, "");
    d.type(DLG_STANDARDS, 1009, "5");
    d.type(DLG_STANDARDS, 1001, "50.9");
    shell::READ_DATA_DIALOG(d);
    const measure::DatacolParams& p = DATACOL_PARAMS;
    EXPECT_EQ(p.STDHKL[0], (std::array<int, 3>{2, 0, -1}));
    EXPECT_EQ(p.STDON, (std::array<int, 5>{1, 0, 0, 0, 0}));
    // The h of standard 3 was read before the empty k was met, so 3 is stored. The 5 typed for l
    // comes after the gap and is not taken.
    EXPECT_EQ(p.STDHKL[2], (std::array<int, 3>{3, 0, 0}));
    EXPECT_EQ(p.NSTD, 1);
    EXPECT_EQ(p.STDINT, 50);
}

TEST_F(DataDialogTest, FieldsThatGiveNoValueKeepTheOldOne) {
    // Empty or blank: the field is left as it was.
    const char* const texts[] = {"", "   "};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // READ_DATA_DIALOG writes to the records, so the second text needs the sample again.
        // Standard 1 is switched on afterwards, so that its being switched off can be seen.
        testing_support::use_sample_datacol_settings();
        DATACOL_PARAMS.STDON = {1, 0, 0, 0, 0};
        kit::Dialog d = shell::make_data_dialog();
        d.type(DLG_SCANS, 1005, text);
        d.type(DLG_SCANS, 1006, text);
        d.type(DLG_SHELLS, 1027, text);
        d.type(DLG_STANDARDS, 1001, text);
        d.type(DLG_STANDARDS, 1034, text);  // standard 1, h
        EXPECT_EQ(d.ok_refusal(), "");
        shell::READ_DATA_DIALOG(d);
        const measure::DatacolParams& p = DATACOL_PARAMS;
        EXPECT_EQ(p.DSCAN[2], 0.02F);
        EXPECT_EQ(p.DSCAN[3], 1.0F);
        EXPECT_EQ(p.SHELLTH[0][1], 40.0F);
        EXPECT_EQ(p.STDINT, 100);
        // An index that gives no value switches its standard off.
        EXPECT_EQ(p.STDON[0], 0);
        EXPECT_EQ(p.NSTD, 0);
    }
}

// A field OK reads that holds text, or more than one number (a decimal comma), is named and OK
// refused, on every tab; nothing is taken in silence.
TEST_F(DataDialogTest, FieldThatIsNotOneNumberIsNamedAndOkRefused) {
    struct Case {
        int page, id;
        const char* typed;
        const char* refusal;
    };
    // The refusal repeats the text as typed, so " , 5" keeps its leading blank, and then names
    // what was left over. Of 1234567890.5 the first ten characters are taken as the number and
    // ".5" is left. 1e39 is beyond the range of a float (about 3.4e38) and counts as no number at
    // all.
    const Case cases[] = {
        {DLG_SCANS, 1001, "1,5", "Scan Width: 1,5 is not one number. Not read: 5"},
        {DLG_SCANS, 1005, "abc", "Step Size: abc is not a number"},
        {DLG_SCANS, 1006, "1e39", "Time per Step: 1e39 is not a number"},
        {DLG_SCANS, 1006, "--1", "Time per Step: --1 is not a number"},
        {DLG_SCANS, 1002, ",", "Scan Width, tan(theta) term: , is not a number"},
        {DLG_SCANS, 1002, "/", "Scan Width, tan(theta) term: / is not a number"},
        {DLG_SCANS, 1002, " , 5",
         "Scan Width, tan(theta) term:  , 5 is not one number. Not read: 5"},
        {DLG_SHELLS, 1027, "20,5", "Shell 1 2th max: 20,5 is not one number. Not read: 5"},
        {DLG_SHELLS, 1026, "1234567890.5",
         "Shell 1 2th min: 1234567890.5 is not one number. Not read: .5"},
        {DLG_STANDARDS, 1034, "1 0 0", "Standard 1 h: 1 0 0 is not one number. Not read: 0 0"},
        {DLG_STANDARDS, 1001, "x", "Standards collected every: x is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        testing_support::use_sample_datacol_settings();
        kit::Dialog d = shell::make_data_dialog();
        d.type(c.page, c.id, c.typed);
        EXPECT_EQ(d.ok_refusal(), c.refusal);
    }
}

// A step of 12.000 needs six columns and the field has five, so it shows asterisks. They are not a
// number, yet OK must accept them as long as the operator has not changed the field, and must
// leave the record alone.
TEST_F(DataDialogTest, ValueShownAsAsterisksIsKeptWhenNotRetyped) {
    DATACOL_PARAMS.DSCAN[2] = 12.0F;
    // Wide enough for the step: ten steps of 12 are 120. With the sample width of 1.2, OK would be
    // refused for the number of steps and the asterisks would not be tested.
    DATACOL_PARAMS.SCANW_A = 150.0F;
    kit::Dialog d = shell::make_data_dialog();
    EXPECT_EQ(d.text(DLG_SCANS, 1005), "*****");
    EXPECT_EQ(d.ok_refusal(), "");
    shell::READ_DATA_DIALOG(d);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[2], 12.0F);
}

TEST_F(DataDialogTest, OkRefusesWhatTheFileCannotHoldOrAScanCannotUse) {
    struct Case {
        int page, id;
        const char* typed;
        const char* refusal;
    };
    // The sample has a step of 0.02 and a width of 1.2. A width of 0.15 is less than ten steps
    // (0.2), and so is 1.2 when the step becomes 0.2 (ten steps are 2). The upper limits come from
    // the columns of the MAT file: 12000 with one decimal is 12000.0, seven characters for a field
    // of six.
    const Case cases[] = {
        {DLG_SCANS, 1005, "0", "Step Size must be greater than 0"},
        {DLG_SCANS, 1005, "-0.02", "Step Size must be greater than 0"},
        {DLG_SCANS, 1006, "0", "Time per Step must be greater than 0"},
        {DLG_SCANS, 1002, "-0.5", "Scan Width: the tan(theta) term must not be negative"},
        {DLG_SCANS, 1001, "0.15", "Scan Width must hold at least 10 steps of the Step Size"},
        {DLG_SCANS, 1005, "0.2", "Scan Width must hold at least 10 steps of the Step Size"},
        {DLG_SCANS, 1006, "12000", "Time per Step: 12000 cannot be kept in the MAT file"},
        {DLG_SCANS, 1005, "123.5", "Step Size: 123.5 cannot be kept in the MAT file"},
        {DLG_SCANS, 1001, "1e30", "Scan Width: 1e30 cannot be kept in the MAT file"},
        {DLG_SHELLS, 1027, "123456", "Shell 1 2th max: 123456 cannot be kept in the MAT file"},
        {DLG_STANDARDS, 1033, "1e12", "Standard 1 k: 1e12 cannot be kept in the MAT file"},
        {DLG_STANDARDS, 1001, "200000",
         "Standards collected every: 200000 cannot be kept in the MAT file"},
        {DLG_STANDARDS, 1033, "1e30", "Standard 1 k: 1e30 cannot be kept in the MAT file"},
        // The file keeps four decimals of the step and one of the time: read back, 0.
        {DLG_SCANS, 1005, "0.00004", "Step Size: 0.00004 is kept in the MAT file as 0"},
        {DLG_SCANS, 1006, "0.04", "Time per Step: 0.04 is kept in the MAT file as 0"},
        {DLG_SCANS, 1006, "0.06", ""},
        // What OK does not read is not refused.
        {DLG_SCANS, 1013, "1e30", ""},
        {DLG_SCANS, 1013, "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The typing stays in the dialog, since READ_DATA_DIALOG is not called, so a new dialog
        // for each case is enough and the records need no reset.
        kit::Dialog d = shell::make_data_dialog();
        d.type(c.page, c.id, c.typed);
        EXPECT_EQ(d.ok_refusal(), c.refusal);
    }
}

TEST_F(DataDialogTest, DisabledControlsTakeNeitherClicksNorTyping) {
    kit::Dialog d = shell::make_data_dialog();
    // Field 1009 is disabled while one scan per reflection is chosen, so its text stays as it was.
    d.type(DLG_SCANS, 1009, "99");
    EXPECT_EQ(d.text(DLG_SCANS, 1009), " 20.0");
    d.click(DLG_INDEX, 1001);  // an edit: nothing to click
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[7], 0.0F);
}

TEST_F(DataDialogTest, SetDataCancelledKeepsTheClicksAndDropsTheTyping) {
    // Omega scans and constant precision are clicked, a step and a precision typed: Cancel keeps
    // the clicks and drops the typing.
    type("1\n0.5\n\n\n\n2\n9\n/\nc\n");
    // INPUT_LINE holds what follows the keyword, so SET itself is left out. The answers to the
    // form have to be queued before RUN_SET, which reads them all in this one call.
    core::COMMAND_STATE.INPUT_LINE = "DATA";
    shell::RUN_SET();
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[0], 1.0F);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[4], 1.0F);
    // The 9 typed for the precision is dropped and the sample's 3 stays, although the click that
    // enabled this field is kept. The typed step of 0.5 is lost in the same way.
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[10], 3.0F);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[2], 0.02F);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
}

}  // namespace
