#include "shell/matfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "core/center_parms.h"
#include "core/command_state.h"
#include "core/device_block.h"
#include "core/file_names.h"
#include "core/motor_params.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/space_group.h"
#include "measure/datacol_params.h"
#include "runtime/text_file.h"
#include "shell/config_file.h"
#include "support/child_process.h"
#include "support/fake_controller.h"
#include "support/shell_fixture.h"

namespace {

using core::CENTER_PARMS;
using core::DEVICE_BLOCK;
using core::HILIM;
using core::LOLIM;
using core::REFLECTION_LIST;
using measure::DATACOL_PARAMS;

constexpr std::string_view FORMAT_ERROR = "FORMAT ERROR IN MAT FILE LINE WITH LABEL = ";
constexpr std::string_view BANNER = " **********WARNING**********\n";

// The text of the one warning on the console, its pieces of 80 columns joined again.
std::string warning_text(const std::string& out) {
    if (out.substr(0, BANNER.size()) != BANNER) return "not a warning: " + out;
    std::istringstream lines(out.substr(BANNER.size()));
    std::string text;
    // a line that goes on in the next one breaks before a blank or at column 80: the lines
    // joined give the text back
    for (std::string line; std::getline(lines, line);) text += line;
    return text;
}

// The console without the warnings on missing records and on the copy kept (each a banner and
// its text, which may run over several lines up to the next banner).
std::string without_file_report(std::string out) {
    for (const std::string_view text :
         {"MAT FILE RECORDS MISSING:", "MAT FILE TEST.mat IS INCOMPLETE OR DAMAGED"}) {
        const auto at = out.find(std::string(BANNER) + std::string(text));
        if (at == std::string::npos) continue;
        const auto next = out.find(BANNER, at + BANNER.size());
        out.erase(at, next == std::string::npos ? std::string::npos : next - at);
    }
    return out;
}

std::string shipped_config() {
    std::ifstream f(std::string(DRAVIX_SOURCE_DIR) + "/resources/DIFPROF.DAT");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The instrument of the shipped configuration, its defaults in memory, and the MAT file TEST.
class MatFileTest : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        configure();
    }
    void configure() {
        dir().write("DIFPROF.DAT", shipped_config());
        ASSERT_EQ(shell::READ_DIFPROF(), 0);
        crystal::CRYSTAL_BLOCK.UB = core::Mat3{};
        for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
    }
    // A file read into memory as the MAT file in use: the warnings of its records. A file of a
    // few records also lacks the others and is kept as a copy; that report of the whole file has
    // its own tests (DamagedFileTest) and is left out here.
    std::string read_file(const std::string& text) {
        dir().write("TEST.mat", text);
        const auto before = console().size();
        EXPECT_EQ(shell::READ_MATFILE(), 0);
        return without_file_report(console().substr(before));
    }
    std::string mat() const { return dir().read("TEST.mat"); }
    // Opens TEST.mat as a file read in this run.
    void open_matfile() {
        dir().write("TEST.mat", "");
        core::FILE_NAMES.MATOPEN = 1;
    }
};

// Runs `step` while every write past 200 bytes fails (a file-size limit, which holds for root
// too).
template <class Step>
void with_small_files(Step step) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    step();
    setrlimit(RLIMIT_FSIZE, &saved);
}

// A crystal whose every saved value differs from the defaults; values are exact in their fields.
void fill_state() {
    core::Mat3& ub = crystal::CRYSTAL_BLOCK.UB;
    ub = core::Mat3{};
    ub(1, 1) = 0.04F;  // a of 25 Angstrom: the volume fills its whole field
    ub(1, 2) = 0.003F;
    ub(2, 2) = 0.05F;
    ub(2, 3) = -0.0042F;
    ub(3, 3) = 0.03125F;
    core::WAVEL = {2, 1.5406F, 1.5444F, 0.47F};
    CENTER_PARMS = {1,     33,    27,    75.0F, 2.5F,   5.0F,   1.5F,   2.5F,
                    500.F, 0.25F, 0.75F, 0.5F,  0.125F, 0.875F, 0.375F, true};
    DEVICE_BLOCK.DEVICE = 5;
    DEVICE_BLOCK.GEOMODE = 1;
    DEVICE_BLOCK.PSIMAX = 45.0F;
    DEVICE_BLOCK.XAXLIM = 12.5F;
    DEVICE_BLOCK.ZAXLIM = 7.25F;
    LOLIM(3) = -45.0F;
    HILIM(3) = 45.0F;
    LOLIM(4) = -180.0F;
    HILIM(4) = 90.0F;
    core::ReflectionList& l = REFLECTION_LIST;
    l.NREF = 3;
    l.HKL[0] = {{1, 2, -3}};
    l.HKL[1] = {{0.5F, -1.25F, 12.75F}};
    l.HKL[2] = {{-10, 0, 7}};
    l.ANG[0] = {{12.5F, -0.125F, 45.0625F, -179.5F}};
    l.ANG[1] = {{99.9999F, 10.0F, -90.0F, 0.0F}};
    l.ANG[2] = {{3.0F, 0.0F, 1.0F, 2.0F}};
    l.INTENSITY = {1234567, 0, 42};
    l.REF = {2, 0, 8};
    l.USE = {1, 0, 1};
    crystal::SPACE_GROUP.SPG = "p 1 21/c 1";
    measure::DatacolParams& d = DATACOL_PARAMS;
    // the psi increment (element 9) and element 11 fill their F6.2 fields
    d.DSCAN = {1, 5, 0.025F, 1.5F, 1, 20, 3, 1, 100, 0, -12.5F, 1};
    d.SCANW_A = 0.8F;
    d.SCANW_B = 0.45F;
    d.QUAD = {-1, 1, 0, 1, -1, 0};
    d.INCORD = {3, 1, 2};
    d.NSTD = 2;
    d.STDINT = 50;
    d.STDHKL[0] = {2, 0, 0};
    d.STDHKL[3] = {-1, 12, 3};
    d.STDON = {1, 0, 0, 1, 0};
    d.SHELLTH[0] = {3.0F, 30.0F};
    d.SHELLTH[9] = {30.0F, 99.999F};
    d.SHELLON[9] = 1;
    d.TITLE = "Round trip of every record";
}

TEST_F(MatFileTest, AFileWrittenAndReadBackGivesTheSameRecords) {
    fill_state();
    open_matfile();
    shell::WRITE_MATFILE();
    const std::string first = mat();
    ASSERT_NE(first.find("SCANS1"), std::string::npos);

    reset();
    configure();
    EXPECT_EQ(read_file(first), "");
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[8], 100.0F);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[10], -12.5F);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[2], 0.025F);
    EXPECT_EQ(DATACOL_PARAMS.INCORD, (std::array<int, 3>{3, 1, 2}));
    EXPECT_EQ(DATACOL_PARAMS.STDHKL[3], (std::array<int, 3>{-1, 12, 3}));
    EXPECT_EQ(DATACOL_PARAMS.SHELLTH[9][1], 99.999F);
    EXPECT_EQ(DATACOL_PARAMS.TITLE.trimmed(), "Round trip of every record");
    EXPECT_EQ(REFLECTION_LIST.NREF, 3);
    EXPECT_EQ(REFLECTION_LIST.HKL[1], (core::Hkl{{0.5F, -1.25F, 12.75F}}));
    EXPECT_EQ(REFLECTION_LIST.ANG[0], (core::Setting{{12.5F, -0.125F, 45.0625F, -179.5F}}));
    EXPECT_EQ(REFLECTION_LIST.INTENSITY[0], 1234567);
    EXPECT_EQ(REFLECTION_LIST.REF[2], 8);
    EXPECT_EQ(REFLECTION_LIST.USE[1], 0);
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.UB(2, 3), -0.0042F);
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL[6], 16000.0F);
    EXPECT_EQ(core::WAVEL.A2RATIO, 0.47F);
    EXPECT_TRUE(CENTER_PARMS.PARABOLA);
    EXPECT_EQ(CENTER_PARMS.NCHI, 33);
    EXPECT_EQ(CENTER_PARMS.FOM_B, 0.875F);
    EXPECT_EQ(DEVICE_BLOCK.DEVICE, 5);
    EXPECT_EQ(DEVICE_BLOCK.ZAXLIM, 7.25F);
    EXPECT_EQ(LOLIM(3), -45.0F);
    EXPECT_EQ(HILIM(4), 90.0F);
    EXPECT_EQ(crystal::SPACE_GROUP.SPG.trimmed(), "p 1 21/c 1");

    // Saving what was read gives the same file again: nothing is lost on the way.
    core::FILE_NAMES.MATOPEN = 1;
    shell::WRITE_MATFILE();
    EXPECT_EQ(mat(), first);
}

TEST_F(MatFileTest, WriterLaysOutEveryRecordInItsColumns) {
    fill_state();
    open_matfile();
    shell::WRITE_MATFILE();
    std::istringstream lines(mat());
    std::vector<std::string> l;
    for (std::string s; std::getline(lines, s);) l.push_back(s);
    ASSERT_EQ(l.size(), 47U);
    EXPECT_EQ(l[0], "      THIS MAT FILE CREATED BY DRAVIX ON  Thu Dec 17 21:30:44 2026");
    EXPECT_EQ(l[1], "      FILE NAME: TEST");
    EXPECT_EQ(l[2], "TITLE Round trip of every record" + std::string(34, ' '));
    EXPECT_EQ(l[3], "");
    // The volume fills its whole field (a numpy peer gives the same cell from this matrix).
    EXPECT_EQ(l[5], "CELL     25.0458   20.1798   32.0000   82.3453   90.4612   93.464516000.0000");
    EXPECT_EQ(l[6], "UB      0.040000  0.003000  0.000000");
    EXPECT_EQ(l[7], "UB      0.000000  0.050000 -0.004200");
    EXPECT_EQ(l[11], "WAVEL     2  1.540600  1.544400  0.470000");
    EXPECT_EQ(l[12], "SCANS1   75.00    2.50    5.00  500.00  0.7500  0.5000  1.5000  2.5000");
    EXPECT_EQ(l[13], "SCANS2   33   27    1    1    0.3750    0.1250    0.8750    0.2500");
    EXPECT_EQ(l[14], "DEVICE 5 1 1 1   45.00  -45.00   45.00 -180.00   90.00   12.50    7.25");
    EXPECT_EQ(l[17], "REFLECTION LIST START");
    EXPECT_EQ(l[18], "NREFLN    3");
    EXPECT_EQ(l[19],
              "LISTREF  1  1.00  2.00 -3.00   12.5000   -0.1250   45.0625 -179.5000"
              "1234567 2 1");
    EXPECT_EQ(l[20],
              "LISTREF  2  0.50 -1.25 12.75   99.9999   10.0000  -90.0000    0.0000"
              "      0 0 0");
    EXPECT_EQ(l[22], "REFLECTION LIST END");
    EXPECT_EQ(l[25], "         DATA COLLECTION PARAMETERS");
    EXPECT_EQ(l[27], "SGROUP    0p 1 21/c 1          ");
    EXPECT_EQ(l[28], "DSCAN1  0.8000  0.4500");
    EXPECT_EQ(l[29],
              "DSCAN2   1.0   5.0 0.0250   1.5   1.0  20.0   3.0   1.0100.00   0.0-12.50   1.0");
    EXPECT_EQ(l[30], "HKLORD  -1   1   0   1  -1   0   3   1   2");
    EXPECT_EQ(l[31], "ALLSTD    2   50");
    EXPECT_EQ(l[32], "HKLST   1    2    0    0    1");
    EXPECT_EQ(l[35], "HKLST   4   -1   12    3    1");
    EXPECT_EQ(l[37], "SHELL     1    3.000   30.000    1");
    EXPECT_EQ(l[46], "SHELL    10   30.000   99.999    1");
}

TEST_F(MatFileTest, HandWrittenRecordsInFreeFormatAndLowerCaseLoad) {
    const std::string out = read_file(
        "title A crystal typed by hand\n"
        "cell  8, 9, 10, 90, 90, 90, 720\n"
        "wavel 1 1.5418\n"
        "Scans1 40 4 3 150 0.5 0.3 1 1\n"
        "device 3 0 1 0 0 -60 60 0 0 0 0\n"
        "nrefln 1\n"
        "ListRef  1  1.00  0.00  0.00   10.0000    0.0000   20.0000   30.0000    100 2 1\n"
        "sgroup    0P 21 21 21\n"
        "hklord 0 1 0 1 -1 0 2 3 1\n"
        "hklst 3 1 1 1 1\n"
        "shell 2 40 60 1\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(DATACOL_PARAMS.TITLE.trimmed(), "A crystal typed by hand");
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL[2], 10.0F);
    EXPECT_EQ(core::WAVEL.NWAVE, 1);
    EXPECT_EQ(core::WAVEL.WAVE, 1.5418F);
    EXPECT_EQ(core::WAVEL.LAMBDA2, 0.71359F);  // not given: kept
    EXPECT_EQ(CENTER_PARMS.REQCNT, 150.0F);
    EXPECT_EQ(DEVICE_BLOCK.DEVICE, 3);
    EXPECT_EQ(LOLIM(3), -60.0F);
    EXPECT_EQ(HILIM(3), 60.0F);
    EXPECT_EQ(REFLECTION_LIST.NREF, 1);
    EXPECT_EQ(REFLECTION_LIST.ANG[0](4), 30.0F);
    EXPECT_EQ(REFLECTION_LIST.INTENSITY[0], 100);
    EXPECT_EQ(crystal::SPACE_GROUP.SPG.trimmed(), "p 21 21 21");  // lower-cased by SYMMETRY
    EXPECT_EQ(DATACOL_PARAMS.INCORD, (std::array<int, 3>{2, 3, 1}));
    EXPECT_EQ(DATACOL_PARAMS.STDHKL[2], (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(DATACOL_PARAMS.SHELLTH[1][1], 60.0F);
}

// The operator's symbol survives a symbol that cannot be read: it is kept and written back as
// it was, reported once, and P-1's operators serve meanwhile.
TEST_F(MatFileTest, AnUnreadableSpaceGroupIsKeptReportedOnceAndWrittenBack) {
    EXPECT_EQ(read_file("sgroup    0P 4/MMM\n"),
              "Error in Space Group Processing: P 4/MMM kept, P-1 used\n");
    EXPECT_EQ(crystal::SPACE_GROUP.SPG.trimmed(), "P 4/MMM");
    EXPECT_EQ(crystal::SPACE_GROUP.NOPS, 1);
    EXPECT_EQ(crystal::SPACE_GROUP.ICENTRIC, 1);
    core::FILE_NAMES.MATOPEN = 1;
    shell::WRITE_MATFILE();
    EXPECT_NE(mat().find("\nSGROUP    0P 4/MMM             \n"), std::string::npos) << mat();
    EXPECT_EQ(read_file(mat()), "");  // the same symbol again: not reported again
    EXPECT_EQ(crystal::SPACE_GROUP.SPG.trimmed(), "P 4/MMM");
}

TEST_F(MatFileTest, NumbersThatWouldWriteOutsideTheirArraysAreRefused) {
    struct Case {
        const char* line;
        const char* label;
    };
    const Case cases[] = {
        {"NREFLN   61", "NREFLN"},
        {"NREFLN   -1", "NREFLN"},
        {"HKLST   0    1    1    1    1", "HKLST"},
        {"HKLST   6    1    1    1    1", "HKLST"},
        {"SHELL    11    3.000   40.000    1", "SHELL"},
        {"shell 0 3 40 1", "SHELL"},
        {"DEVICE 7 0 1 1   45.00  -45.00   45.00 -180.00   90.00    0.00    0.00", "DEVICE"},
        {"DEVICE-1 0 1 1   45.00  -45.00   45.00 -180.00   90.00    0.00    0.00", "DEVICE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        reset();
        configure();
        REFLECTION_LIST.NREF = 2;
        const measure::DatacolParams before = DATACOL_PARAMS;
        const std::string out = read_file(std::string(c.line) + "\n");
        EXPECT_EQ(out,
                  " **********WARNING**********\n" + std::string(FORMAT_ERROR) + c.label + "\n");
        EXPECT_EQ(REFLECTION_LIST.NREF, 2);
        EXPECT_EQ(DATACOL_PARAMS.STDHKL, before.STDHKL);
        EXPECT_EQ(DATACOL_PARAMS.SHELLTH, before.SHELLTH);
        EXPECT_EQ(DEVICE_BLOCK.DEVICE, 0);
        EXPECT_EQ(DEVICE_BLOCK.GEOMODE, 0);
        EXPECT_EQ(LOLIM(3), -180.0F);
    }
}

TEST_F(MatFileTest, ValuesBeforeAnUnreadableOneAreKept) {
    const std::string out = read_file(
        "NREFLN    2\n"
        "LISTREF  1  1.00  2.00  3.00   10.0000   20.0000   30.0000   40.0000******* 2 1\n"
        "scans2 11 13 x 1 0.9 0.9 0.9 0.9\n"
        "DSCAN2   2.0  36.0 0.0200 ******\n");
    // The list ends before its count: it keeps the one entry the file gives.
    EXPECT_EQ(out, " **********WARNING**********\n" + std::string(FORMAT_ERROR) + "LISTRE\n" +
                       " **********WARNING**********\n" + std::string(FORMAT_ERROR) + "SCANS2\n" +
                       " **********WARNING**********\n" + std::string(FORMAT_ERROR) + "DSCAN2\n" +
                       " **********WARNING**********\n" +
                       " MATFILE: FEWER REFLECTIONS THAN NLST: 1 OF 2\n");
    EXPECT_EQ(REFLECTION_LIST.NREF, 1);
    EXPECT_EQ(REFLECTION_LIST.HKL[0], (core::Hkl{{1, 2, 3}}));
    EXPECT_EQ(REFLECTION_LIST.ANG[0](4), 40.0F);
    EXPECT_EQ(REFLECTION_LIST.INTENSITY[0], 0);
    EXPECT_EQ(CENTER_PARMS.NCHI, 11);
    EXPECT_EQ(CENTER_PARMS.NOM, 13);
    EXPECT_EQ(CENTER_PARMS.CHIW, 0.4F);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[2], 0.02F);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[3], 1.0F);
}

// A value that its field cannot hold would be written as asterisks and lost at the next reading:
// the writer refuses the whole file, and the old one stays.
// A 50 Angstrom cube has a volume of 125000 cubic Angstrom: the CELL record's volume field gives
// up decimals, and the file reads back whole with the cell derived from its matrix.
TEST_F(MatFileTest, TheVolumeOfALargeCellShedsDecimalsAndReadsBack) {
    open_matfile();
    for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.02F;
    shell::WRITE_MATFILE();
    const std::string written = mat();
    EXPECT_NE(written.find("CELL     50.0000   50.0000   50.0000   90.0000   90.0000   90.0000"
                           "125000.000"),
              std::string::npos)
        << written;
    crystal::CRYSTAL_BLOCK.UB = core::Mat3{};
    EXPECT_EQ(read_file(written), "");
    EXPECT_FLOAT_EQ(crystal::CRYSTAL_BLOCK.CELL[6], 125000.0F);
    EXPECT_FLOAT_EQ(crystal::CRYSTAL_BLOCK.UB(2, 2), 0.02F);
}

TEST_F(MatFileTest, AValueTooWideForItsFieldIsNeverWritten) {
    struct Case {
        const char* what;
        void (*set)();
        const char* record;
    };
    const Case cases[] = {
        {"a step count of six digits", [] { CENTER_PARMS.NOM = 123456; }, "SCANS2"},
        {"a wavelength of 3e38", [] { core::WAVEL.WAVE = 3e38F; }, "WAVEL"},
        {"an intensity of eight digits", [] { REFLECTION_LIST.INTENSITY[0] = 12345678; },
         "LISTREF"},
        {"an axis beyond the cell field", [] { crystal::CRYSTAL_BLOCK.UB(1, 1) = 1e-5F; }, "CELL"},
        {"an angle that is not a number",
         [] { REFLECTION_LIST.ANG[0](2) = std::numeric_limits<float>::quiet_NaN(); }, "LISTREF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        configure();
        open_matfile();
        REFLECTION_LIST.NREF = 1;
        shell::WRITE_MATFILE();
        const std::string old = mat();
        c.set();
        const auto before = console().size();
        shell::WRITE_MATFILE();
        EXPECT_EQ(mat(), old);
        EXPECT_EQ(warning_text(console().substr(before)),
                  std::string("WRITE_MATFILE: A VALUE OF THE ") + c.record +
                      " RECORD DOES NOT FIT ITS FIELD, THE .MAT FILE CALLED TEST IS NOT WRITTEN");
    }
}

TEST_F(MatFileTest, ScanStepsTheFinalScansCannotHoldAreNotTaken) {
    const testing_support::Watchdog watchdog(10);  // a fault test ends within its bound
    for (const char* record :
         {"SCANS2   31  250    0    1    0.4000    0.6000    0.2000    0.5000\n",
          "SCANS2    3   33    0    1    0.4000    0.6000    0.2000    0.5000\n",
          "SCANS2   31    1    0    1    0.4000    0.6000    0.2000    0.5000\n"}) {
        SCOPED_TRACE(record);
        CENTER_PARMS.NCHI = 19;
        CENTER_PARMS.NOM = 40;
        const std::string out = read_file(record);
        EXPECT_EQ(out,
                  " **********WARNING**********\n"
                  " MATFILE: NUMBER OF CHI OR OMEGA SCAN STEPS OUT OF RANGE, NOT TAKEN\n");
        EXPECT_EQ(CENTER_PARMS.NCHI, 19);
        EXPECT_EQ(CENTER_PARMS.NOM, 40);
        EXPECT_EQ(CENTER_PARMS.CHIW, 0.4F);  // the rest of the record is taken
    }
}

TEST_F(MatFileTest, ListLinesBeyondTheCountArePassedOverWithOneWarning) {
    const std::string entry =
        "  1.00  0.00  0.00   10.0000    0.0000    0.0000    0.0000      0 0 1\n";
    REFLECTION_LIST.NREF = 1;  // no NREFLN record: the count in memory stands
    const std::string out =
        read_file("LISTREF  1" + entry + "LISTREF  2" + entry + "LISTREF  3" + entry);
    EXPECT_EQ(out, " **********WARNING**********\n MATFILE: MORE REFLECTIONS THAN NLST\n");
    EXPECT_EQ(REFLECTION_LIST.NREF, 1);
    EXPECT_EQ(REFLECTION_LIST.ANG[0](1), 10.0F);
    EXPECT_EQ(REFLECTION_LIST.ANG[1](1), 0.0F);
}

TEST_F(MatFileTest, ListReflectionsReadTheWritersFixedColumns) {
    REFLECTION_LIST.NREF = 1;
    // Digits without a point take the field's decimals: 100 in an F6.2 field is 1.00.
    read_file("LISTREF" + std::string("  1") + "   100" + "  -2.5" + "     3" + "    125000" +
              "    0.0000    0.0000    0.0000" + "     77" + " 1" + " 1\n");
    EXPECT_EQ(REFLECTION_LIST.HKL[0], (core::Hkl{{1.0F, -2.5F, 0.03F}}));
    EXPECT_EQ(REFLECTION_LIST.ANG[0](1), 12.5F);
    EXPECT_EQ(REFLECTION_LIST.INTENSITY[0], 77);
    EXPECT_EQ(REFLECTION_LIST.REF[0], 1);
}

TEST_F(MatFileTest, MatrixRecordsAndTheCellDerivedFromThem) {
    // UB before CELL: the CELL record stands until the next save.
    read_file("UB    0.05 0 0\nUB    0 0.05 0\nUB    0 0 0.05\nCELL  1 2 3 90 90 90 6\n");
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL[0], 1.0F);
    // Only two UB lines: no derivation, the CELL record stands.
    read_file("CELL  1 2 3 90 90 90 6\nUB    0.05 0 0\nUB    0 0.05 0\n");
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL[0], 1.0F);
    // CELL then three UB lines: the cell follows from the matrix.
    read_file("CELL  1 2 3 90 90 90 6\nUB    0.05 0 0\nUB    0 0.05 0\nUB    0 0 0.05\n");
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL[0], 20.0F);
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.CELL[6], 8000.0F);
    const std::string out =
        read_file("UB    0.1 0 0\nUB    0 0.1 0\nUB    0 0 0.1\nUB    1 1 1\nUB    2 2 2\n");
    EXPECT_EQ(out,
              " **********WARNING**********\nMORE THAN 3 UB LINES IN MAT FILE\n"
              " **********WARNING**********\nMORE THAN 3 UB LINES IN MAT FILE\n");
    EXPECT_EQ(crystal::CRYSTAL_BLOCK.UB(1, 1), 0.1F);
}

TEST_F(MatFileTest, ShortRecordsKeepTheRestAndSkipTheirFollowUp) {
    CENTER_PARMS.PARABOLA = true;
    read_file("SCANS2   31   33\n");
    EXPECT_EQ(CENTER_PARMS.NOM, 33);
    EXPECT_TRUE(CENTER_PARMS.PARABOLA);
    read_file("SCANS2   31   33    0    1    0.4000    0.6000    0.2000    0.5000\n");
    EXPECT_FALSE(CENTER_PARMS.PARABOLA);
    // A device record that ends early stores what it gives and touches no limit.
    read_file("DEVICE 4 0 1\n");
    EXPECT_EQ(DEVICE_BLOCK.DEVICE, 4);
    EXPECT_EQ(LOLIM(3), -180.0F);
}

TEST_F(MatFileTest, StoredLimitsOnlyNarrowTheConfiguredRange) {
    core::MOTOR_PARAMS.LOLIM0[2] = -100.0F;  // the instrument restricts chi to -100..100
    core::MOTOR_PARAMS.HILIM0[2] = 100.0F;
    LOLIM(3) = -100.0F;
    HILIM(3) = 100.0F;
    // chi flag 0, phi flag 1: only phi is taken.
    read_file("DEVICE 0 0 0 1    0.00  -20.00   20.00  -90.00   90.00    0.00    0.00\n");
    EXPECT_EQ(LOLIM(3), -100.0F);
    EXPECT_EQ(LOLIM(4), -90.0F);
    EXPECT_EQ(HILIM(4), 90.0F);
    // chi wider than configured on the low side: that side keeps the limit in memory.
    read_file("DEVICE 0 0 1 0    0.00 -150.00   50.00    0.00    0.00    0.00    0.00\n");
    EXPECT_EQ(LOLIM(3), -100.0F);
    EXPECT_EQ(HILIM(3), 50.0F);
    EXPECT_EQ(DEVICE_BLOCK.CHILIM, 1);
    // A circle the instrument does not restrict takes the stored range as it stands.
    DEVICE_BLOCK.PHILIM0 = 0;
    DEVICE_BLOCK.PHILIM = 0;
    read_file("DEVICE 0 0 0 1    0.00    0.00    0.00 -200.00  200.00    0.00    0.00\n");
    EXPECT_EQ(LOLIM(4), -200.0F);
    EXPECT_EQ(DEVICE_BLOCK.PHILIM, 1);
}

TEST_F(MatFileTest, UnknownLabelsAndMarkersArePassedOverSilently) {
    const std::string out = read_file(
        "REFLECTION LIST START\nwhatever 1 2 3\n\n      FILE NAME: X\nREFLECTION LIST END\n");
    EXPECT_EQ(out, "");
}

TEST_F(MatFileTest, AFileThatCannotBeOpenedIsStatusOne) {
    core::FILE_NAMES.MATNAME = "absent";
    EXPECT_EQ(shell::READ_MATFILE(), 1);
    EXPECT_EQ(console(), " **********WARNING**********\nERROR OPENING MAT FILE BY READ_MATFILE\n");
}

TEST_F(MatFileTest, WriterNeedsAnOpenedExistingFile) {
    // Before any MAT file was read in this run nothing is written, so a file left by an
    // earlier run is never overwritten with a state that is not its own.
    dir().write("TEST.mat", "an earlier crystal\n");
    shell::WRITE_MATFILE();
    EXPECT_EQ(mat(), "an earlier crystal\n");
    EXPECT_EQ(console(),
              " **********WARNING**********\n"
              "WRITE_MATFILE: NO MAT FILE IS OPEN, NOTHING WRITTEN\n");
    core::FILE_NAMES.MATOPEN = 1;
    core::FILE_NAMES.MATNAME = "a_mat_file_name_of_more_than_forty_characters";
    shell::WRITE_MATFILE();
    EXPECT_FALSE(dir().exists("a_mat_file_name_of_more_than_forty_characters.mat"));
    EXPECT_NE(console().find("WRITE_MATFILE FAILED TO OPEN .MAT FILE CALLED\n"
                             " a_mat_file_name_of_more_than_forty_chara\n"),
              std::string::npos);
}

TEST_F(MatFileTest, AFailedWriteIsReportedAndLeavesTheOldFileWhole) {
    open_matfile();
    shell::WRITE_MATFILE();
    const std::string old = mat();
    REFLECTION_LIST.NREF = 60;
    with_small_files([] { shell::WRITE_MATFILE(); });
    EXPECT_EQ(mat(), old);
    // the cause, as the system gives it, follows the report
    EXPECT_NE(
        console().find("WRITE_MATFILE FAILED TO OPEN .MAT FILE CALLED TEST: FILE TOO LARGE\n"),
        std::string::npos);
    for (const auto& e : std::filesystem::directory_iterator(dir().path())) {
        EXPECT_EQ(e.path().filename().string().find("TEST.mat."), std::string::npos);
    }
}

// The MAT file choice.

TEST_F(MatFileTest, ANewFileIsCreatedFromTheStateInMemoryReadAndRemembered) {
    DATACOL_PARAMS.TITLE = "the crystal before";
    core::COMMAND_STATE.INPUT_STATE = core::PENDING_SET;
    type("new.mat\ny\n");
    shell::MATFILE();
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 1);
    EXPECT_EQ(core::FILE_NAMES.MATNAME.trimmed(), "new");
    EXPECT_EQ(core::FILE_NAMES.LMAT, 3);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
    EXPECT_NE(dir().read("new.mat").find("TITLE the crystal before"), std::string::npos);
    EXPECT_EQ(dir().read("oldparm.sav"), "new\n" + dir().dir() + "\n");
    const std::string out = console();
    EXPECT_NE(out.find("DRAVIX04: Open Mat File [*.mat|Dravix        ] in " + dir().dir() +
                       " (proposed: TEST.mat; an empty line cancels): new.mat\n"
                       "DRAVIX04: Do you wish to create a new MAT file? <y/n> y\n"
                       "SUCCESSFULLY OPENED MAT FILE:\n"),
              std::string::npos);
    // The user log follows the MAT file.
    EXPECT_NE(dir().read("new.LOG").find("SUCCESSFULLY OPENED MAT FILE:"), std::string::npos);
    EXPECT_FALSE(dir().exists("TEST.LOG"));
}

TEST_F(MatFileTest, TheBaseNameEndsAtTheFirstPoint) {
    dir().write("abc.mat", "TITLE an existing crystal\n");
    type("abc.def.mat\n");
    shell::MATFILE();
    EXPECT_EQ(core::FILE_NAMES.MATNAME.trimmed(), "abc");
    EXPECT_EQ(DATACOL_PARAMS.TITLE.trimmed(), "an existing crystal");
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 1);
}

TEST_F(MatFileTest, RefusingToCreateBrowsesAgainFromTheTypedName) {
    type("other.mat\nn\n\n\n");
    shell::MATFILE();
    EXPECT_NE(console().find("(proposed: other.mat; an empty line cancels): \n"),
              std::string::npos);
    EXPECT_FALSE(dir().exists("other.mat"));
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 0);
}

TEST_F(MatFileTest, AnEmptyNameNeverBecomesTheMatFile) {
    for (const char* typed : {"", "   ", ".mat", " .x"}) {
        SCOPED_TRACE(std::string("'") + typed + "'");
        reset();
        configure();
        const auto before = console().size();
        const auto told = errors().size();
        type(std::string(typed) + "\n");
        shell::MATFILE();
        // Without a file in use the operator is told to choose one (on the error stream, taking
        // no line) and browses again; at the end of the input the choice ends without a file.
        EXPECT_NE(errors().find("DRAVIX04: YOU MUST SELECT A MAT FILE OR CREATE A NEW ONE", told),
                  std::string::npos);
        EXPECT_EQ(console().find("YOU MUST", before), std::string::npos);
        EXPECT_EQ(core::FILE_NAMES.MATOPEN, 0);
        EXPECT_EQ(core::FILE_NAMES.MATNAME.trimmed(), "TEST");
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, 0);
        EXPECT_FALSE(dir().exists(".mat"));
        // With a file in use the choice ends at once and nothing changes.
        core::FILE_NAMES.MATOPEN = 1;
        const auto again = errors().size();
        type(std::string(typed) + "\n");
        shell::MATFILE();
        EXPECT_EQ(errors().find("YOU MUST", again), std::string::npos);
        EXPECT_EQ(core::FILE_NAMES.MATOPEN, 1);
        EXPECT_EQ(core::FILE_NAMES.MATNAME.trimmed(), "TEST");
    }
}

TEST_F(MatFileTest, AfterTheReminderTheBrowserOpensAgain) {
    // The reminder takes no line: the next one is the file's name.
    type("\nchosen.mat\ny\n");
    shell::MATFILE();
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 1);
    EXPECT_EQ(core::FILE_NAMES.MATNAME.trimmed(), "chosen");
    EXPECT_TRUE(dir().exists("chosen.mat"));
}

// A directory of the name is no MAT file: it is named as such and the browser opens again.
TEST_F(MatFileTest, AFileThatCannotBeReadLeadsBackToTheBrowser) {
    std::filesystem::create_directory(dir().path() / "folder.mat");
    type("folder.mat\n\n");
    shell::MATFILE();
    const std::string out = console();
    EXPECT_NE(out.find(" MAT FILE folder.mat IS NOT A REGULAR FILE\nDRAVIX04: Open Mat File "
                       "[*.mat|Dravix        ] in " +
                       dir().dir() + " (proposed: folder.mat; an empty line cancels): \n"),
              std::string::npos);
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 0);
}

// A FIFO chosen as the MAT file is refused by name and the browser opens again; the choice runs
// in a child process, so that a FIFO opened for good fails the test instead of holding it.
TEST_F(MatFileTest, AFifoIsRefusedWithoutWaitingOnIt) {
    ASSERT_EQ(mkfifo((dir().path() / "pipe.mat").c_str(), 0600), 0);
    type("pipe.mat\n\n");
    const auto out = testing_support::output_of_child(
        [&] {
            shell::MATFILE();
            return std::to_string(core::FILE_NAMES.MATOPEN) + console();
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(out.has_value()) << "the choice did not end";
    EXPECT_EQ(out->front(), '0');
    EXPECT_NE(out->find(" MAT FILE pipe.mat IS NOT A REGULAR FILE\nDRAVIX04: Open Mat File "),
              std::string::npos)
        << *out;
}

// A line longer than any of a MAT file is named with the file and its number; nothing of the
// file is taken, and the browser opens again.
TEST_F(MatFileTest, AnOverLongLineRefusesTheFile) {
    const float wave = core::WAVEL.WAVE;
    dir().write("long.mat", "WAVEL     1  1.000000\nTITLE x\n" +
                                std::string(runtime::MAX_LINE + 1, 'x') + "\n");
    type("long.mat\n\n");
    shell::MATFILE();
    EXPECT_NE(console().find(" MAT FILE long.mat LINE 3 IS TOO LONG\nDRAVIX04: Open Mat File "),
              std::string::npos)
        << console();
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 0);
    EXPECT_EQ(core::WAVEL.WAVE, wave);
}

TEST_F(MatFileTest, ACreationThatFailsIsReported) {
    type("/nonexistent-directory/x.mat\ny\n");
    shell::MATFILE();
    const std::string out = console();
    EXPECT_NE(
        out.find("WRITE_MATFILE FAILED TO OPEN .MAT FILE CALLED x: NO SUCH FILE OR DIRECTORY\n"),
        std::string::npos);
    EXPECT_NE(out.find("ERROR OPENING MAT FILE BY READ_MATFILE"), std::string::npos);
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 0);
}

// Damaged and incomplete files: each is reported, naming what is wrong, and its original is kept
// beside it before the rewrite that follows every opening; a whole file opens as before.
class DamagedFileTest : public MatFileTest {
  protected:
    // The whole file of a crystal, as the writer writes it.
    std::string whole_file() {
        fill_state();
        open_matfile();
        shell::WRITE_MATFILE();
        const std::string text = mat();
        reset();
        configure();
        return text;
    }
    // Chooses TEST.mat and saves it again, as SET MAT does.
    void open_and_save() {
        type("TEST.mat\n");
        shell::MATFILE();
        shell::WRITE_MATFILE();
    }
};

// Whether a console line went on in the next one: the next one, not a warning's banner, has a
// first word (with the blank before it) that would not have fitted behind it in 80 columns.
bool goes_on(const std::string& line, const std::string& next) {
    if (next.empty() || BANNER.starts_with(next)) return false;
    const std::size_t blank = next.find(' ', 1);
    const std::size_t word = blank == std::string::npos ? next.size() : blank;
    return line.size() + word > 80;
}

// The console with the lines of the warnings that went on in the next line joined again.
std::string unwrapped(const std::string& out) {
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 == lines.size() || !goes_on(lines[i], lines[i + 1])) text += '\n';
    }
    return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(DamagedFileTest, EachIsReportedAndItsOriginalKept) {
    const std::string whole = whole_file();
    const std::string entry =
        "  1.00  0.00  0.00   10.0000    0.0000   20.0000   30.0000    100 2 1\n";
    const std::string wave_refused = "WAVELENGTH REFUSED IN MAT FILE LINE WITH LABEL = WAVEL  (" +
                                     std::string(core::WAVE_RANGE_TEXT) + ")";
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> messages;  // each on the console
        std::string after;                  // in the file as saved again
        std::string copy;                   // the name of the copy kept ("" for none)
    };
    const Case cases[] = {
        {"a whole file", whole, {}, "NREFLN    3", ""},
        {"a list of one entry of two",
         "NREFLN    2\nLISTREF  1" + entry,
         {"MAT FILE RECORDS MISSING: CELL UB WAVEL SCANS1 SCANS2 DEVICE TITLE SGROUP DSCAN1 DSCAN2 "
          "HKLORD ALLSTD HKLST SHELL",
          " MATFILE: FEWER REFLECTIONS THAN NLST: 1 OF 2"},
         "NREFLN    1\nLISTREF  1  1.00  0.00  0.00   10.0000    0.0000   20.0000   30.0000    100 "
         "2 1\nREFLECTION LIST END",
         "TEST.mat.damaged"},
        {"a typing error in a list line",
         replaced(whole, "LISTREF  2  0.50", "LISTREF  2  O.50"),
         {"FORMAT ERROR IN MAT FILE LINE WITH LABEL = LISTRE"},
         "NREFLN    3",
         "TEST.mat.damaged"},
        {"a file cut off in the middle of a line",
         whole.substr(0, whole.find("LISTREF  3") + 30),
         {"MAT FILE ENDS IN THE MIDDLE OF A LINE",
          "MAT FILE RECORDS MISSING: SGROUP DSCAN1 DSCAN2 HKLORD ALLSTD HKLST SHELL"},
         "NREFLN    3",
         "TEST.mat.damaged"},
        {"a wavelength of 0",
         replaced(whole, "WAVEL     2  1.540600", "WAVEL     2  0.000000"),
         {wave_refused},
         "WAVEL     2  0.709300  0.713590  0.500000",
         "TEST.mat.damaged"},
        {"a denormal wavelength",
         replaced(whole, "WAVEL     2  1.540600", "WAVEL     2 1.0E-40  "),
         {wave_refused},
         "WAVEL     2  0.709300",
         "TEST.mat.damaged"},
        {"more list lines than its count",
         "NREFLN    1\nLISTREF  1" + entry + "LISTREF  2" + entry,
         {" MATFILE: MORE REFLECTIONS THAN NLST"},
         "NREFLN    1",
         "TEST.mat.damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        configure();
        std::filesystem::remove(dir().path() / "TEST.mat.damaged");
        dir().write("TEST.mat", c.content);
        const auto before = console().size();
        open_and_save();
        const std::string out = unwrapped(console().substr(before));
        for (const std::string& m : c.messages)
            EXPECT_NE(out.find(m + "\n"), std::string::npos) << m;
        EXPECT_EQ(core::FILE_NAMES.MATOPEN, 1);
        EXPECT_NE(mat().find(c.after), std::string::npos) << mat();
        if (c.copy.empty()) {
            EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
            EXPECT_FALSE(dir().exists("TEST.mat.damaged"));
        } else {
            EXPECT_NE(
                out.find("MAT FILE TEST.mat IS INCOMPLETE OR DAMAGED: ITS ORIGINAL IS KEPT AS " +
                         c.copy + "\n"),
                std::string::npos)
                << out;
            EXPECT_EQ(dir().read(c.copy), c.content);
        }
    }
}

// An earlier copy is never replaced: the next one takes a new name.
TEST_F(DamagedFileTest, AnEarlierCopyStays) {
    dir().write("TEST.mat.damaged", "earlier\n");
    dir().write("TEST.mat", "NREFLN    0\n");
    open_and_save();
    EXPECT_NE(unwrapped(console()).find("ITS ORIGINAL IS KEPT AS TEST.mat.damaged2\n"),
              std::string::npos);
    EXPECT_EQ(dir().read("TEST.mat.damaged"), "earlier\n");
    EXPECT_EQ(dir().read("TEST.mat.damaged2"), "NREFLN    0\n");
}

// When no copy can be kept, the damaged file is not opened, so nothing is written over it.
TEST_F(DamagedFileTest, WithoutACopyTheFileIsNotOpened) {
    const std::string damaged = "NREFLN    2\n" + std::string(300, ' ') + "\n";
    dir().write("TEST.mat", damaged);
    type("TEST.mat\n");
    with_small_files([] { shell::MATFILE(); });
    EXPECT_NE(console().find("MAT FILE TEST.mat IS INCOMPLETE OR DAMAGED AND NO COPY OF IT CAN BE "
                             "KEPT: IT IS\n NOT OPENED\n"),
              std::string::npos)
        << console();
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 0);
    shell::WRITE_MATFILE();
    EXPECT_EQ(mat(), damaged);
    EXPECT_FALSE(dir().exists("TEST.mat.damaged"));
}

}  // namespace

namespace {

// The choice of a file that cannot be used: a link loop or a file held by another program is
// reported as such and the browser opens again; a loop is never offered for creation.
TEST_F(MatFileTest, AFileThatCannotBeUsedIsReportedAndTheBrowserOpensAgain) {
    std::filesystem::create_symlink("loop-b.mat", dir().path() / "loop-a.mat");
    std::filesystem::create_symlink("loop-a.mat", dir().path() / "loop-b.mat");
    dir().write("held.mat", "NREFLN    0\n");
    const int other = open((dir().path() / "held.mat").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    type("loop-a.mat\nheld.mat\n");
    shell::MATFILE();
    close(other);
    const std::string out = console();
    EXPECT_NE(out.find("CANNOT USE MAT FILE loop-a.mat: ITS SYMBOLIC LINKS FORM A LOOP\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("CANNOT USE MAT FILE held.mat: IT IS IN USE BY ANOTHER DRAVIX\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Do you wish to create a new MAT file?"), std::string::npos);
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 0);
    EXPECT_EQ(dir().read("held.mat"), "NREFLN    0\n");
}

// A MAT file without write permission opens, but is never written: each save says why.
TEST_F(MatFileTest, AReadOnlyFileIsNotOverwritten) {
    fill_state();
    open_matfile();
    shell::WRITE_MATFILE();
    const std::string saved = mat();
    std::filesystem::permissions(dir().path() / "TEST.mat", std::filesystem::perms(0444));
    type("TEST.mat\n");
    shell::MATFILE();
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 1);
    measure::DATACOL_PARAMS.TITLE = "changed";
    const auto before = console().size();
    shell::WRITE_MATFILE();
    EXPECT_EQ(warning_text(console().substr(before)),
              "WRITE_MATFILE FAILED TO OPEN .MAT FILE CALLED TEST: THE FILE IS READ-ONLY");
    EXPECT_EQ(mat(), saved);
    struct stat st {};
    ASSERT_EQ(stat((dir().path() / "TEST.mat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444U);
}

}  // namespace
