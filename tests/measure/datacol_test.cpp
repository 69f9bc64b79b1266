// The data collection without the instrument: the scan checks made before any motion, the
// column header, the list-file reader, the resume point's file text, and the dialogues of
// INTS and PSI up to their measurements.
// clang-format off
#include "shell/dispatcher.h"  // before gtest, whose macro TEST would hide the routine TEST
// clang-format on
#include "measure/datacol.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/command_state.h"
#include "core/files.h"
#include "core/target_block.h"
#include "crystal/crystal_block.h"
#include "measure/datacol_params.h"
#include "measure/intall.h"
#include "measure/list_file.h"
#include "measure/scanref.h"
#include "runtime/text_file.h"
#include "support/shell_fixture.h"

namespace {

using measure::DATACOL_PARAMS;

class DatacolTest : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        use_instrument(0.71073F, {-10, -60, -180, -180}, {120, 60, 180, 180});
        crystal::CRYSTAL_BLOCK.UB.e = {0.1F, 0, 0, 0, 0.1F, 0, 0, 0, 0.1F};
        DATACOL_PARAMS.DSCAN = {2, 1, 0.02F, 1.0F, 0, 20, 3, 0, 10, 0, 3, 0};
        DATACOL_PARAMS.SCANW_A = 1.2F;
        DATACOL_PARAMS.SCANW_B = 0.35F;
    }
};

TEST_F(DatacolTest, ScansThatCannotBeMadeAreRefusedWithTheirReason) {
    struct Case {
        float type;
        float width_a;
        float step;
        float time;
        const char* text;
    };
    const Case cases[] = {
        {2.0F, 0.15F, 0.02F, 1.0F, "    8steps in scan: at least 10 needed"},
        {2.0F, 4.0F, 0.02F, 1.0F, "  201steps in scan: 200 allowed"},
        {2.0F, 1.2F, 0.0F, 1.0F, "Scan step of  0.0000 degrees: it must be above 0"},
        {2.0F, 1.2F, -0.02F, 1.0F, "Scan step of -0.0200 degrees: it must be above 0"},
        {2.0F, 1.2F, 0.02F, 0.0F, "Time per step of    0.00 s: it must be above 0"},
        // scan types 0 and 3 would scan chi (code 3 - type) or nothing
        {0.0F, 1.2F, 0.02F, 1.0F, "Scan type   0.0: it must be 1 (omega) or 2 (omega/2theta)"},
        {0.4F, 1.2F, 0.02F, 1.0F, "Scan type   0.4: it must be 1 (omega) or 2 (omega/2theta)"},
        {2.5F, 1.2F, 0.02F, 1.0F, "Scan type   2.5: it must be 1 (omega) or 2 (omega/2theta)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        core::COMMAND_STATE.ABORT = 0;
        DATACOL_PARAMS.DSCAN[0] = c.type;
        DATACOL_PARAMS.SCANW_A = c.width_a;
        DATACOL_PARAMS.SCANW_B = 0.0F;
        DATACOL_PARAMS.DSCAN[2] = c.step;
        DATACOL_PARAMS.DSCAN[3] = c.time;
        EXPECT_EQ(measure::check_scan(20.0F), 1);
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
        EXPECT_NE(instrument_log().find(c.text), std::string::npos);
    }
    for (float type : {0.5F, 1.0F, 2.0F, 2.4F}) {  // omega and omega/2theta to the nearest
        SCOPED_TRACE(type);
        core::COMMAND_STATE.ABORT = 0;
        DATACOL_PARAMS.DSCAN[0] = type;
        DATACOL_PARAMS.SCANW_A = 1.2F;
        DATACOL_PARAMS.DSCAN[2] = 0.02F;
        DATACOL_PARAMS.DSCAN[3] = 1.0F;
        EXPECT_EQ(measure::check_scan(20.0F), 0);
    }
    core::COMMAND_STATE.ABORT = 0;
    DATACOL_PARAMS.SCANW_A = 0.18F;  // 10 steps: the fewest
    DATACOL_PARAMS.DSCAN[2] = 0.02F;
    DATACOL_PARAMS.DSCAN[3] = 1.0F;
    EXPECT_EQ(measure::scan_steps(20.0F), 10);
    EXPECT_EQ(measure::check_scan(20.0F), 0);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
}

// Sequence numbers end at 999999, the data file's six columns: a series is refused when its
// last number would pass it, and so is every scan once ISEQ has.
TEST_F(DatacolTest, SequenceNumbersBeyondTheDataFileAreRefused) {
    const struct {
        int iseq;
        long long count;
        int status;
    } cases[] = {{999999, 1, 0}, {1000000, 1, 1}, {999998, 2, 0}, {999998, 3, 1},
                 {1, 999999, 0}, {1, 1000000, 1}, {999999, 0, 0}, {500000, 1LL << 40, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iseq) + " " + std::to_string(c.count));
        core::COMMAND_STATE.ABORT = 0;
        DATACOL_PARAMS.ISEQ = c.iseq;
        EXPECT_EQ(measure::check_sequence_numbers(c.count), c.status);
        EXPECT_EQ(core::COMMAND_STATE.ABORT, c.status);
        EXPECT_EQ(measure::check_scan(20.0F), c.iseq > 999999 ? 1 : 0);
    }
    EXPECT_NE(instrument_log().find("Sequence number 1000000 would not fit the data file: "
                                    "999999 at most"),
              std::string::npos);
}

TEST_F(DatacolTest, ScanWidthGrowsWithTanTheta) {
    // W = 2.0 degrees and step 0.04: 51 steps.
    DATACOL_PARAMS.SCANW_A = 2.0F;
    DATACOL_PARAMS.SCANW_B = 0.0F;
    DATACOL_PARAMS.DSCAN[2] = 0.04F;
    EXPECT_EQ(measure::scan_steps(30.0F), 51);
    // 1.2 + 0.35 tan(45) = 1.55 at 2theta 90: 78 steps of 0.02
    DATACOL_PARAMS.SCANW_A = 1.2F;
    DATACOL_PARAMS.SCANW_B = 0.35F;
    DATACOL_PARAMS.DSCAN[2] = 0.02F;
    EXPECT_EQ(measure::scan_steps(90.0F), 78);
}

TEST_F(DatacolTest, ColumnHeaderIsSeventySixColumns) {
    DATACOL_PARAMS.ISEQ = 17;
    measure::PRINTHEADER();
    EXPECT_EQ(console(),
              "\n SEQ    H   K   L 2TH   OMEGA     CHI     PHI    PSI    INT   SIGI FLAG TIME\n\n");
    EXPECT_EQ(DATACOL_PARAMS.IHDRSEQ, 17);
}

TEST(ListFile, BlankLinesArePassedOverAndBadLinesNamed) {
    std::istringstream in("1 2 3\n\n   \n-1,0,4.5 9 9\r\n2 2\nx y z\n4 4 4\n");
    int line = 0;
    core::Hkl h;
    ASSERT_EQ(measure::read_list_reflection(in, line, h), measure::LIST_LINE_READ);
    EXPECT_EQ(h, (core::Hkl{{1, 2, 3}}));
    ASSERT_EQ(measure::read_list_reflection(in, line, h), measure::LIST_LINE_READ);
    EXPECT_EQ(h, (core::Hkl{{-1, 0, 4.5F}}));
    EXPECT_EQ(line, 4);
    EXPECT_EQ(measure::read_list_reflection(in, line, h), measure::LIST_LINE_BAD);
    EXPECT_EQ(line, 5);  // a short line
    EXPECT_EQ(h, (core::Hkl{{-1, 0, 4.5F}}));
    EXPECT_EQ(measure::read_list_reflection(in, line, h), measure::LIST_LINE_BAD);
    EXPECT_EQ(line, 6);  // letters
    ASSERT_EQ(measure::read_list_reflection(in, line, h), measure::LIST_LINE_READ);
    EXPECT_EQ(measure::read_list_reflection(in, line, h), measure::LIST_FILE_END);
}

// A line beyond any list line's length (a binary chosen as the list file) is named by number.
TEST(ListFile, AnOverLongLineIsNamed) {
    std::istringstream in("1 0 0\n" + std::string(runtime::MAX_LINE + 1, '7') + "\n0 1 0\n");
    int line = 0;
    core::Hkl h;
    ASSERT_EQ(measure::read_list_reflection(in, line, h), measure::LIST_LINE_READ);
    EXPECT_EQ(measure::read_list_reflection(in, line, h), measure::LIST_LINE_LONG);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(h, (core::Hkl{{1, 0, 0}}));
}

TEST(ResumePoint, FileTextReadsBackTheSamePoint) {
    measure::CollectionPoint p;
    p.shell = 3;
    p.hkl = {-4, 0, 7};
    p.psi_next = 2;
    p.offset = 123456;
    p.iseq = 88;
    p.settings = "  -1   1   0   1   0   1   3   1   2    3.000 my crystal";
    measure::CollectionPoint q;
    ASSERT_TRUE(measure::read_resume_text(measure::resume_text(p), q));
    EXPECT_EQ(q.shell, 3);
    EXPECT_EQ(q.hkl, p.hkl);
    EXPECT_EQ(q.psi_next, 2);
    EXPECT_EQ(q.offset, 123456);
    EXPECT_EQ(q.iseq, 88);
    EXPECT_EQ(q.settings, p.settings);
}

// A damaged resume file is not taken: each number is checked against its range, each key must
// be there once.
TEST(ResumePoint, DamagedTextsAreRefused) {
    measure::CollectionPoint p;
    p.shell = 1;
    p.hkl = {1, 0, 0};
    p.offset = 700;
    p.iseq = 5;
    p.settings = "x";
    const std::string good = measure::resume_text(p);
    const auto with = [&](const std::string& key, const std::string& value) {
        const std::size_t at = good.find("\n" + key + " ") + 1;
        const std::size_t end = good.find('\n', at);
        return good.substr(0, at) + key + " " + value + good.substr(end);
    };
    const struct {
        std::string text;
        const char* what;
    } cases[] = {
        {"", "empty"},
        {"something else\n", "garbage"},
        {good.substr(0, good.size() / 2), "cut short"},
        {"INTA RESUME POINT\nshell x\n", "a word for a number"},
        {with("shell", "11"), "shell beyond 10"},
        {with("shell", "-1"), "negative shell"},
        {with("hkl", "5000 0 0"), "indices beyond the data file's fields"},
        {with("hkl", "1 0"), "two indices"},
        {with("psi_next", "0"), "psi position 0"},
        {with("psi_next", "99999999999"), "psi position beyond any count"},
        {with("offset", "-7"), "negative offset"},
        {with("offset", "1e300"), "offset no file has"},
        {with("offset", "nan"), "offset not a number"},
        {with("offset", "12.5"), "offset not whole"},
        {with("iseq", "2147483647"), "sequence number beyond the I6 field"},
        {with("iseq", "-3"), "negative sequence number"},
        {with("at_start", "7"), "at_start not 0 or 1"},
        {with("complete", "2"), "complete not 0 or 1"},
        {good.substr(0, good.find("end\n")) + "shell 2\nend\n", "a key twice"},
        {good.substr(0, good.find("end\n")) + "extra 1\nend\n", "an unknown key"},
        {good.substr(0, good.size() - 4), "without its end line"},
        {good + "shell 2\n", "a line after the end"},
    };
    measure::CollectionPoint q;
    ASSERT_TRUE(measure::read_resume_text(good, q));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(measure::read_resume_text(c.text, q));
    }
}

// Every line of a resume file is read with a bound: an over-long line is refused and named by
// its number, wherever it lies, whatever its line end; a line at the bound is read.
TEST(ResumePoint, AnOverLongLineIsRefusedWithItsNumber) {
    measure::CollectionPoint p;
    p.shell = 1;
    p.settings = std::string(measure::RESUME_LINE_BYTES - 9, 's');  // "settings " + value
    const std::string good = measure::resume_text(p);
    const std::string long_value(measure::RESUME_LINE_BYTES, '7');
    const struct {
        std::string text;
        int status;
        int line;  // the over-long line's number
        const char* what;
    } cases[] = {
        {good, measure::RESUME_READ, 0, "a settings line at the bound"},
        {std::string(100000, '\0'), measure::RESUME_LONG_LINE, 1, "zeros without a line end"},
        {"INTA RESUME POINT\nshell " + long_value + "\n", measure::RESUME_LONG_LINE, 2,
         "a long number"},
        {good.substr(0, good.find("settings")) + "settings " + long_value + "x\r\nend\n",
         measure::RESUME_LONG_LINE, 9, "settings one byte too long, CR LF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        measure::CollectionPoint q;
        int line = 0;
        EXPECT_EQ(measure::read_resume(in, q, line), c.status);
        if (c.status == measure::RESUME_LONG_LINE) {
            EXPECT_EQ(line, c.line);
        }
    }
}

// The dialogues, in the real mode; the typed reflections lie beyond the wavelength's reach, so
// that nothing is driven.
class DatacolDialogueTest : public DatacolTest {
  protected:
    void SetUp() override {
        DatacolTest::SetUp();
        core::REALMODE = 1;
    }
};

TEST_F(DatacolDialogueTest, IntsEndsOnNoAndOnZeroIndices) {
    output_of("INTS");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_INTS);
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "Continue with these parameters <Y/N>?");
    output_of("n");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    output_of("INTS");
    EXPECT_NE(output_of("y").find(" SEQ    H   K   L"), std::string::npos);
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), " Input indices:");
    output_of("a b c");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "Error on input, try again:");
    // Indices beyond any integer's range neither end the input nor reach the instrument.
    for (const char* far : {"30 0 0", "1e30 0 0", "3e38 3e38 -3e38", "0 0 9.9e18"}) {
        SCOPED_TRACE(far);
        EXPECT_EQ(output_of(far), "      Reflection Inaccessable\n");
        EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_INTS);
    }
    output_of("0.4 0.3 0");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
}

TEST_F(DatacolDialogueTest, PsiRefusesABadRangeAndTakesAtMostThirtyReflections) {
    output_of("PSI");
    output_of("y");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "Input psi min,max,step:");
    // Also refused: psi beyond the data file's psi field, and more positions than a count holds.
    for (const char* bad : {"0 0 5", "0 90 -5", "0 90 0", "", "0 3e38 1e-30", "-3e38 3e38 1",
                            "0 100000 10", "-100000 0 10", "0 90 1e-30",
                            // beyond one turn; more positions than the data file can number
                            "0 99999 0.001", "0 360.5 1", "-180 181 1", "0 360 0.0001"}) {
        SCOPED_TRACE(bad);
        output_of(bad);
        EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "Invalid input, try again:");
    }
    output_of("0 90 10");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), " Input indices (<cr> to end):");
    output_of("x");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "Error on input, try again:");
    for (int i = 1; i < 30; ++i) {
        output_of("30 0 " + std::to_string(i));
        ASSERT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_PSI);
        // the error text stays the prompt
        EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "Error on input, try again:");
    }
    const std::string out = output_of("30 0 30");  // the thirtieth starts the measurement
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_NE(out.find(" SEQ    H   K   L"), std::string::npos);
}

// Sequence numbers beyond the data file's six columns are refused before anything moves: a
// range of more positions than are left, and a further reflection whose series would not fit.
TEST_F(DatacolDialogueTest, PsiRefusesSeriesWhoseNumbersWouldNotFit) {
    measure::DATACOL_PARAMS.ISEQ = 999991;
    output_of("PSI");
    output_of("y");
    output_of("0 90 10");  // 10 positions: 999991 to 1000000
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "Invalid input, try again:");
    output_of("0 80 10");  // 9 positions: 999991 to 999999
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), " Input indices (<cr> to end):");
    output_of("30 0 1");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), " Input indices (<cr> to end):");
    output_of("30 0 2");  // a second series would pass 999999
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "Invalid input, try again:");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_PSI);
    output_of("");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
}

// The check covers every series typed so far: two series of 900,001 positions each pass the
// data file's 999999, though either alone fits.
TEST_F(DatacolDialogueTest, PsiRefusesASecondSeriesThatAllTogetherWouldNotFit) {
    output_of("PSI");
    output_of("y");
    output_of("0 360 0.0004");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), " Input indices (<cr> to end):");
    output_of("1 0 1");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), " Input indices (<cr> to end):");
    output_of("2 0 1");
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "Invalid input, try again:");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_PSI);
    output_of("");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
}

TEST_F(DatacolDialogueTest, PsiWithAnEmptyFirstAnswerPrintsTheHeaderOnly) {
    output_of("PSI");
    output_of("y");
    output_of("0 360 10");
    const std::string out = output_of("");
    EXPECT_EQ(out,
              "\n SEQ    H   K   L 2TH   OMEGA     CHI     PHI    PSI    INT   SIGI FLAG TIME\n\n");
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
}

// A list collection stopped by a failure closes its list file: here the controller link is
// not open, so the first drive fails.
TEST_F(DatacolDialogueTest, IntlClosesItsListFileWhenTheCollectionFails) {
    dir().write("list.lst", "2 0 0\n1 1 0\n");
    output_of("INTL");
    output_of("y");
    output_of("y\n" + dir().dir() + "list.lst");  // the answer, then the file browser's line
    ASSERT_TRUE(core::LIST_FILE.file.is_open());
    EXPECT_EQ(core::COMMAND_STATE.PROMPT.trimmed(), "Input Indices of first reflection:");
    output_of("");
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_EQ(core::COMMAND_STATE.INPUT_STATE, core::PENDING_NONE);
    EXPECT_FALSE(core::LIST_FILE.file.is_open());
}

}  // namespace
