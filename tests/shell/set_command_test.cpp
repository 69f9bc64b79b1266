#include "shell/set_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/device_block.h"
#include "core/file_names.h"
#include "core/log_switches.h"
#include "core/motor_params.h"
#include "core/wavel.h"
#include "measure/datacol_params.h"
#include "shell/config_file.h"
#include "support/fake_controller.h"
#include "support/shell_fixture.h"

namespace {

using core::DEVICE_BLOCK;
using core::HILIM;
using core::LOLIM;

// The shipped configuration with chi and phi configured to the given limits.
std::string config_with(const std::string& chi, const std::string& phi) {
    std::ifstream f(std::string(DRAVIX_SOURCE_DIR) + "/resources/DIFPROF.DAT");
    std::stringstream in;
    in << f.rdbuf();
    std::string out;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("MOTOR3", 0) == 0) l = "MOTOR3  400.0  500.0   20.0  200.0   10.0" + chi;
        if (l.rfind("MOTOR4", 0) == 0) l = "MOTOR4  400.0  500.0   20.0  200.0   10.0" + phi;
        out += l + "\n";
    }
    return out;
}

class SetTest : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        configure(" -180.0  180.0", " -180.0  180.0");
    }
    // The instrument configured with these chi and phi limits, and the MAT file TEST open.
    void configure(const std::string& chi, const std::string& phi) {
        reset();
        dir().write("DIFPROF.DAT", config_with(chi, phi));
        ASSERT_EQ(shell::READ_DIFPROF(), 0);
        dir().write("TEST.mat", "");
        core::FILE_NAMES.MATOPEN = 1;
    }
    // Hands the typed lines to SET as the dispatcher does: a new command gets the columns after
    // its keyword, a pending one the whole line.
    void enter(std::initializer_list<std::string> lines) {
        core::CommandState& cs = core::COMMAND_STATE;
        for (const std::string& line : lines) {
            const runtime::FixedText<80> typed(line);
            cs.INPUT_LINE =
                cs.INPUT_STATE == core::PENDING_NONE ? typed.columns(5, 80) : typed.view();
            shell::RUN_SET();
        }
    }
    // The operator declined to quit: the pending command is dropped.
    void drop_pending() { core::COMMAND_STATE.INPUT_STATE = core::PENDING_NONE; }
};

TEST_F(SetTest, DeviceLimitsNeverReachBeyondTheConfiguredOnes) {
    struct Case {
        const char* chi;  // configured chi and phi limits, MOTOR3 and MOTOR4 columns
        const char* phi;
        std::initializer_list<std::string> answers;  // after SET DEV and y
        float chi_lo, chi_hi, phi_lo, phi_hi;
    };
    const Case cases[] = {
        // device 6 sets chi and phi to full turns, within the instrument's own limits
        {" -100.0  100.0", " -170.0  170.0", {"6", "10 10"}, -100, 100, -170, 170},
        {"    0.0    0.0", "    0.0    0.0", {"6", "10 10"}, -180, 180, -180, 180},
        // an accepted answer is narrowed to the configured range
        {" -100.0  100.0", " -170.0  170.0", {"4", "-150 150", "-180 10"}, -100, 100, -170, 10},
        {" -100.0  100.0", " -170.0  170.0", {"4", "", ""}, -100, 100, -170, 170},
        {" -180.0  180.0", " -180.0  180.0", {"5", "-30", ""}, -30, 45, -180, 90},
        // a limit not typed (an empty item, a slash) keeps the default: never a limit of 0
        {" -180.0  180.0", " -180.0  180.0", {"5", ",30", "/"}, -45, 30, -180, 90},
        // a refused answer leaves the configured limits, not the device's wider defaults
        {"  -60.0   60.0", " -180.0  180.0", {"4", "-200 0"}, -60, 60, -180, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chi) + " /" + c.phi + " device " + *c.answers.begin());
        configure(c.chi, c.phi);
        enter({"SET DEV", "y"});
        for (const std::string& a : c.answers) enter({a});
        EXPECT_EQ(LOLIM(3), c.chi_lo);
        EXPECT_EQ(HILIM(3), c.chi_hi);
        EXPECT_EQ(LOLIM(4), c.phi_lo);
        EXPECT_EQ(HILIM(4), c.phi_hi);
        drop_pending();
    }
}

TEST_F(SetTest, ChoosingADeviceClearsTheOldOneFirst) {
    enter({"SET DEV", "y", "1", "60"});
    EXPECT_EQ(DEVICE_BLOCK.DEVICE, 1);
    EXPECT_EQ(DEVICE_BLOCK.GEOMODE, 1);
    EXPECT_EQ(DEVICE_BLOCK.PSIMAX, 60.0F);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    enter({"SET DEV", "y", "6", "70 80"});
    EXPECT_EQ(DEVICE_BLOCK.GEOMODE, 0);
    EXPECT_EQ(DEVICE_BLOCK.XAXLIM, 70.0F);
    EXPECT_EQ(DEVICE_BLOCK.ZAXLIM, 80.0F);
    enter({"SET DEV", "y", "12"});
    EXPECT_EQ(DEVICE_BLOCK.DEVICE, 0);
    EXPECT_EQ(DEVICE_BLOCK.XAXLIM, 0.0F);
    EXPECT_EQ(backend().prompt(), "ILLEGAL DEVICE NUMBER");
    enter({"0"});
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
}

TEST_F(SetTest, AnUnreadableGasketAnswerChangesNothing) {
    enter({"SET DEV", "y", "6", "30 x"});
    EXPECT_EQ(DEVICE_BLOCK.XAXLIM, 0.0F);
    EXPECT_EQ(DEVICE_BLOCK.ZAXLIM, 0.0F);
    EXPECT_EQ(backend().prompt(), "Input angular limits to x and z axes of cell:");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_SET);
    // An empty answer keeps the values the device was cleared to.
    enter({""});
    EXPECT_EQ(DEVICE_BLOCK.XAXLIM, 0.0F);
    EXPECT_EQ(DEVICE_BLOCK.DEVICE, 6);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
}

TEST_F(SetTest, EveryEndedOptionRewritesTheMatFile) {
    for (const char* line : {"SET", "SET NONSENSE", "SET DATA"}) {
        SCOPED_TRACE(line);
        dir().write("TEST.mat", "");
        enter({line});
        EXPECT_NE(dir().read("TEST.mat").find("SHELL    10"), std::string::npos);
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    }
    dir().write("TEST.mat", "");
    enter({"SET TITLE"});
    EXPECT_EQ(dir().read("TEST.mat"), "");  // not before the option ends
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_SET);
    enter({"A new title"});
    EXPECT_NE(dir().read("TEST.mat").find("TITLE A new title"), std::string::npos);
}

TEST_F(SetTest, ADialogueDroppedFromOutsideStartsAfreshNextTime) {
    enter({"SET CENT", "60 300 4 5", "0.3 1"});
    drop_pending();  // the operator declined to quit
    enter({"SET WAVE"});
    EXPECT_EQ(backend().prompt(), "   Type New Values or <RETURN> for no change: >");
    enter({"1.5"});
    EXPECT_EQ(core::WAVEL.WAVE, 1.5F);
    enter({"SET CENT"});
    EXPECT_EQ(backend().prompt(), "Input new values, <RETURN> for no change:");
    EXPECT_EQ(core::CENTER_PARMS.MINRATE, 60.0F);  // answers taken before stay
    EXPECT_EQ(core::CENTER_PARMS.OMW_A, 0.3F);
}

TEST_F(SetTest, InitialWidthsTakeOnlyTheValuesInsideTheirRanges) {
    enter({"SET CENT", ""});
    enter({"0.3 3"});
    EXPECT_EQ(core::CENTER_PARMS.OMW_A, 0.3F);
    EXPECT_EQ(core::CENTER_PARMS.OMW_B, 0.5F);
    drop_pending();
    enter({"SET CENT", "", "6 1"});
    EXPECT_EQ(core::CENTER_PARMS.OMW_A, 0.3F);
    EXPECT_EQ(core::CENTER_PARMS.OMW_B, 1.0F);
}

// The final omega scan needs more points than the profile's five parameters and holds at most
// 200: other counts are refused like the other values outside their ranges.
TEST_F(SetTest, FinalOmegaStepsOnlyWithinWhatTheScanHolds) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    struct Case {
        const char* answer;
        int nom;
    } cases[] = {{"0.8 0.4 201", 40},  {"0.8 0.4 5", 40},  {"0.8 0.4 1e12", 40},
                 {"0.8 0.4 200", 200}, {"0.8 0.4 6.7", 6}, {"0.8 0.4 -3", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        core::CENTER_PARMS.NOM = 40;
        enter({"SET CENT", "", "", "", c.answer});
        EXPECT_EQ(core::CENTER_PARMS.NOM, c.nom);
        drop_pending();
    }
}

// A value its MAT field cannot hold is refused where it is typed, the old value kept, and the
// MAT file is still saved afterwards.
TEST_F(SetTest, CentringValuesTheMatFileCannotHoldAreRefused) {
    core::CenterParms& p = core::CENTER_PARMS;
    p.MINRATE = 50.0F;
    p.FOM_A = 0.8F;
    p.FOM_B = 0.4F;
    enter({"SET CENT", "1e30 300 4 5", "", "", "1e30 3e12 40", "", "", "", ""});
    EXPECT_EQ(p.MINRATE, 50.0F);
    EXPECT_EQ(p.REQCNT, 300.0F);  // the values that fit are taken
    EXPECT_EQ(p.FOM_A, 0.8F);
    EXPECT_EQ(p.FOM_B, 0.4F);
    // each refusal is said, under the question it answers
    for (const char* name :
         {"Min Count Rate", "Final omega width", "Final omega tan(theta) term"}) {
        EXPECT_NE(console().find("          " + std::string(name) +
                                 " refused: too large for the MAT file\n"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    drop_pending();
    // the largest values the fields hold are taken, and saved
    enter({"SET CENT", "99999 300 4 5", "", "", "99999 99999 40", "", "", "", ""});
    EXPECT_EQ(p.MINRATE, 99999.0F);
    EXPECT_EQ(p.FOM_A, 99999.0F);
    enter({"SET DEV", "y", "6", "-1e30 10"});
    EXPECT_EQ(DEVICE_BLOCK.XAXLIM, 0.0F);
    EXPECT_EQ(backend().prompt(), "Invalid values: Retype:");
    enter({"-30 10"});
    EXPECT_EQ(DEVICE_BLOCK.XAXLIM, -30.0F);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    dir().write("TEST.mat", "");
    enter({"SET TITLE", "A title"});
    EXPECT_NE(dir().read("TEST.mat").find("SCANS199999.00"), std::string::npos)
        << dir().read("TEST.mat") << errors();
}

TEST_F(SetTest, WavelengthAnswers) {
    struct Case {
        const char* answer;
        int nwave;
        float wave, lambda2, ratio;
    };
    const Case cases[] = {
        {"1.5406", 1, 1.5406F, 0.71359F, 0.0F},  {"1.5406 1.5444", 2, 1.5406F, 1.5444F, 0.5F},
        {"0 0 0.6", 2, 0.7093F, 0.71359F, 0.6F}, {"", 2, 0.7093F, 0.71359F, 0.5F},
        {"0 1.6 0.25", 2, 0.7093F, 1.6F, 0.25F}, {"abc", 2, 0.7093F, 0.71359F, 0.5F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        core::WAVEL = {2, 0.7093F, 0.71359F, 0.5F};
        enter({"SET WAVE", c.answer});
        EXPECT_EQ(core::WAVEL.NWAVE, c.nwave);
        EXPECT_EQ(core::WAVEL.WAVE, c.wave);
        EXPECT_EQ(core::WAVEL.LAMBDA2, c.lambda2);
        EXPECT_EQ(core::WAVEL.A2RATIO, c.ratio);
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    }
}

// A wavelength that no diffractometer uses refuses the whole answer with a message; 0 (or
// nothing typed) still means no change.
TEST_F(SetTest, WavelengthsOutsideTheRangeAreRefused) {
    for (const char* answer :
         {"3e38", "1e-40", "-1.5", "0.05", "5.5", "1.5406 3e38", "0 -1 0.25"}) {
        SCOPED_TRACE(answer);
        core::WAVEL = {2, 0.7093F, 0.71359F, 0.5F};
        const auto before = console().size();
        enter({"SET WAVE", answer});
        EXPECT_NE(console().find(" WAVELENGTHS MUST LIE BETWEEN 0.1 AND 5 ANGSTROM: NOT CHANGED\n",
                                 before),
                  std::string::npos);
        EXPECT_EQ(core::WAVEL.NWAVE, 2);
        EXPECT_EQ(core::WAVEL.WAVE, 0.7093F);
        EXPECT_EQ(core::WAVEL.LAMBDA2, 0.71359F);
        EXPECT_EQ(core::WAVEL.A2RATIO, 0.5F);
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    }
    for (const char* answer : {"0.1", "5", "2.2909 2.2936"}) {
        SCOPED_TRACE(answer);
        enter({"SET WAVE", answer});
        EXPECT_NE(core::WAVEL.WAVE, 0.7093F);
    }
}

TEST_F(SetTest, LoggingSwitchesTakeOnlyZeroOrOne) {
    enter({"SET LOG", "1", "2", "-1", "1", ""});
    EXPECT_EQ(core::LOG_SWITCHES.LOGSCANS, 1);
    EXPECT_EQ(core::LOG_SWITCHES.LOGPROF, 1);
    EXPECT_EQ(core::LOG_SWITCHES.COMMECHO, 0);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    enter({"SET LOG", "", "", ""});
    EXPECT_EQ(core::LOG_SWITCHES.LOGSCANS, 0);
    EXPECT_EQ(core::LOG_SWITCHES.LOGPROF, 0);
}

}  // namespace
