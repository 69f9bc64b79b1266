// The data-file and centring-file records: header, R and S lines, the rescaling of large
// counts, and the files that grow by whole records.
#include "measure/std_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <vector>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/instrument.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "measure/datacol.h"
#include "measure/datacol_params.h"
#include "support/child_process.h"
#include "support/shell_fixture.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

core::Setting setting(float t, float o, float c, float p) {
    core::Setting s;
    s.e = {t, o, c, p};
    return s;
}

TEST(StdData, HeaderHasTenLinesInTheirLayout) {
    core::Mat3 ub;
    ub.e = {0.1F, 0.0F, 0.0F, 0.0F, 0.125F, 0.0F, 0.01F, 0.0F, 0.0625F};
    std::string text;
    measure::WRITE_HEADER_STDDATA(text, {10, 8, 16, 90, 95.5F, 90, 1274.1F}, ub, 1.0F,
                                  "TEST CRYSTAL");
    const auto l = lines_of(text);
    ASSERT_EQ(l.size(), 10U);
    EXPECT_EQ(l[0], "H");
    EXPECT_EQ(l[1], "T TEST CRYSTAL" + std::string(48, ' '));
    EXPECT_EQ(l[2], "H   10.0000    8.0000   16.0000   90.0000   95.5000   90.0000 1274.1000");
    EXPECT_EQ(l[3], "H");
    EXPECT_EQ(l[4], "H");
    EXPECT_EQ(l[5], "U   0.1000000   0.0000000   0.0100000");
    EXPECT_EQ(l[6], "U   0.0000000   0.1250000   0.0000000");
    EXPECT_EQ(l[7], "U   0.0000000   0.0000000   0.0625000");
    EXPECT_EQ(l[8], "A  1.000000");
    EXPECT_EQ(l[9], "DATA");
    // A 50 Angstrom cube: the volume keeps its ten columns with fewer decimals.
    text.clear();
    measure::WRITE_HEADER_STDDATA(text, {50, 50, 50, 90, 90, 90, 125000.0F}, ub, 1.0F, "");
    EXPECT_EQ(lines_of(text)[2],
              "H   50.0000   50.0000   50.0000   90.0000   90.0000   90.0000125000.000");
}

TEST(StdData, ScanRecordLinesAndTheirCounts) {
    struct Case {
        int n;
        std::size_t s_lines;
        std::size_t last_width;
    };
    for (const Case c : {Case{23, 3, 25}, Case{20, 2, 81}, Case{10, 1, 81}}) {
        SCOPED_TRACE(c.n);
        std::vector<long long> counts(200, 0);
        for (int i = 0; i < c.n; ++i) counts[static_cast<std::size_t>(i)] = 1000 + i;
        float cfac = 2.5F;
        std::string text;
        measure::WRITE_REF_STDDATA(text, 17, {1, -2, 3}, -10.0F, setting(20, -0.5F, 45, 123.25F),
                                   c.n, 0.04F, cfac, 2, 'R', counts);
        const auto l = lines_of(text);
        ASSERT_EQ(l.size(), c.s_lines + 1);
        EXPECT_EQ(l[0].size(), 98U);
        const std::string steps = c.n < 10 ? "   " : "  ";
        EXPECT_EQ(l[0], "R    17   1  -2   3  -10.0000   20.0000   -0.5000   45.0000  123.2500" +
                            steps + std::to_string(c.n) + "   0.04000   2.50000   2R");
        EXPECT_EQ(l[1].substr(0, 17), "S    1000    1001");
        EXPECT_EQ(l.back().size(), c.last_width);
        EXPECT_EQ(cfac, 2.5F);
    }
}

TEST(StdData, CountsBeyondEightColumnsAreRescaledWhole) {
    struct Case {
        long long largest;
        long long factor;
    };
    for (const Case c :
         {Case{99999999, 1}, Case{100000000, 2}, Case{199999999, 2}, Case{200000000, 3}}) {
        SCOPED_TRACE(c.largest);
        std::vector<long long> counts(200, 0);
        counts[0] = 7;
        counts[5] = c.largest;
        float cfac = 1.5F;
        std::string text;
        measure::WRITE_REF_STDDATA(text, 1, {1, 0, 0}, 0, setting(10, 0, 0, 0), 12, 0.1F, cfac, 0,
                                   'N', counts);
        EXPECT_EQ(counts[5], c.largest / c.factor);
        EXPECT_EQ(counts[0], 7 / c.factor);
        EXPECT_EQ(cfac, 1.5F * static_cast<float>(c.factor));
        EXPECT_EQ(text.find('*'), std::string::npos);
    }
}

class DataFileTest : public testing_support::ShellTest {};

// A whole scan record of n counts (sequence number seq, reflection h 0 0).
std::string scan_record(int seq, int h, int n = 12) {
    std::vector<long long> counts(static_cast<std::size_t>(n), 7);
    float cfac = 1.0F;
    std::string r;
    measure::WRITE_REF_STDDATA(r, seq, {h, 0, 0}, 0.0F, setting(8.15F, 0, 0, 0), n, 0.05F, cfac, 0,
                               'N', counts);
    return r;
}

TEST_F(DataFileTest, TheFirstRecordOfANewFileFollowsTheHeaderAndLaterOnesDoNot) {
    core::FILE_NAMES.DATSET = 1;
    core::FILE_NAMES.DATDIR = dir().dir();
    core::FILE_NAMES.DATFILE = "x.rfl";
    measure::DATACOL_PARAMS.TITLE = "MY TITLE";
    ASSERT_EQ(measure::append_to_data_file(scan_record(1, 1)), 0);
    ASSERT_EQ(measure::append_to_data_file(scan_record(2, 2)), 0);
    const auto l = lines_of(dir().read("x.rfl"));
    ASSERT_EQ(l.size(), 16U);
    EXPECT_EQ(l[1].substr(0, 10), "T MY TITLE");
    EXPECT_EQ(l[10].substr(0, 11), "R     1   1");
    EXPECT_EQ(l[13].substr(0, 11), "R     2   2");
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
}

// A data file whose tail was torn by a program killed while writing it: the next record is
// appended after the last whole one, the torn bytes kept beside the file and named.
TEST_F(DataFileTest, ATornTailIsCutBackAndKeptBeforeTheNextRecord) {
    core::FILE_NAMES.DATSET = 1;
    core::FILE_NAMES.DATDIR = dir().dir();
    core::FILE_NAMES.DATFILE = "x.rfl";
    // the header the program writes to a new file
    std::string header;
    measure::WRITE_HEADER_STDDATA(header, crystal::CRYSTAL_BLOCK.CELL, crystal::CRYSTAL_BLOCK.UB,
                                  1.0F, measure::DATACOL_PARAMS.TITLE.view());
    const std::string one = scan_record(1, 1);
    const std::string two = scan_record(2, 2);
    const struct {
        std::string file, kept;
        const char* what;
    } cases[] = {
        {header + one + two.substr(0, 40), two.substr(0, 40), "inside the R line"},
        {header + one + two.substr(0, 99), two.substr(0, 99), "after the R line"},
        {header + one + two.substr(0, two.size() - 5), two.substr(0, two.size() - 5),
         "inside the last S line"},
        {header + one + two.substr(0, two.size() - 1), two.substr(0, two.size() - 1),
         "before the last line end"},
        {header + one + "garbage\n", "garbage\n", "a line that is no record"},
        {header.substr(0, 30), header.substr(0, 30), "inside the header"},
        {header + one, "", "nothing torn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir().dir() + "x.rfl");
        std::filesystem::remove_all(dir().dir() + "x.rfl.torn");
        dir().write("x.rfl", c.file);
        const auto before = console().size();
        ASSERT_EQ(measure::append_to_data_file(scan_record(3, 3)), 0);
        const bool torn_header = c.what == std::string("inside the header");
        EXPECT_EQ(dir().read("x.rfl"), (torn_header ? header : header + one) + scan_record(3, 3));
        if (c.kept.empty()) {
            EXPECT_FALSE(dir().exists("x.rfl.torn"));
            continue;
        }
        EXPECT_EQ(dir().read("x.rfl.torn"), c.kept);
        EXPECT_NE(console().substr(before).find("KEPT IN x.rfl.torn"), std::string::npos)
            << console();
        // The warning reads whole on the console's 80 columns, no word cut.
        EXPECT_NE(console().substr(before).find(
                      " ENDED IN A TORN RECORD: CUT BACK TO ITS LAST WHOLE RECORD\n THE "),
                  std::string::npos)
            << console();
        std::istringstream lines(console().substr(before));
        for (std::string l; std::getline(lines, l);) EXPECT_LE(l.size(), 80U) << l;
    }
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
}

// The data file `name` chosen in the test's directory.
void choose_data_file(const testing_support::TempDir& dir, const std::string& name) {
    core::FILE_NAMES.DATSET = 1;
    core::FILE_NAMES.DATDIR = dir.dir();
    core::FILE_NAMES.DATFILE = name;
}

std::string data_header() {
    std::string header;
    measure::WRITE_HEADER_STDDATA(header, crystal::CRYSTAL_BLOCK.CELL, crystal::CRYSTAL_BLOCK.UB,
                                  1.0F, measure::DATACOL_PARAMS.TITLE.view());
    return header;
}

// Every console line since `from` within 80 columns.
void expect_lines_fit(const std::string& console) {
    std::istringstream lines(console);
    for (std::string l; std::getline(lines, l);) EXPECT_LE(l.size(), 80U) << l;
}

// An empty data file (its creator killed before the first write) and a header alone are new
// data files: the records follow one header, nothing is cut, numbering starts at 1.
TEST_F(DataFileTest, AnEmptyOrHeaderOnlyFileTakesItsRecordsAfterOneHeader) {
    const std::string header = data_header();
    for (const std::string& start : {std::string(), header}) {
        SCOPED_TRACE(start.size());
        std::filesystem::remove_all(dir().dir() + "x.rfl");
        choose_data_file(dir(), "x.rfl");
        dir().write("x.rfl", start);
        EXPECT_EQ(measure::last_sequence_number(), 0);
        for (int i = 1; i <= 3; ++i) ASSERT_EQ(measure::append_to_data_file(scan_record(i, i)), 0);
        EXPECT_EQ(dir().read("x.rfl"),
                  header + scan_record(1, 1) + scan_record(2, 2) + scan_record(3, 3));
        EXPECT_FALSE(dir().exists("x.rfl.torn"));
        EXPECT_EQ(console().find("TORN"), std::string::npos) << console();
    }
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
}

// Zeros a power loss left after the last record, shorter and longer than the tail read before
// every record: cut back to the last whole record, however far back, and kept beside the file;
// the next record follows a line end. A file of a header and zeros alone keeps its header.
TEST_F(DataFileTest, AJunkTailOfAnyLengthIsCutBackToTheLastWholeRecord) {
    const std::string header = data_header();
    const struct {
        std::size_t zeros;
        bool records;  // whole records before the zeros
    } cases[] = {{65535, true}, {65537, true}, {300000, true}, {300000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.zeros) + (c.records ? " after records" : " after a header"));
        std::filesystem::remove_all(dir().dir() + "x.rfl");
        std::filesystem::remove_all(dir().dir() + "x.rfl.torn");
        choose_data_file(dir(), "x.rfl");
        const std::string whole =
            c.records ? header + scan_record(1, 1) + scan_record(2, 2) : header;
        dir().write("x.rfl", whole + std::string(c.zeros, '\0'));
        EXPECT_EQ(measure::last_sequence_number(), c.records ? 2 : 0);
        const auto before = console().size();
        ASSERT_EQ(measure::append_to_data_file(scan_record(3, 3)), 0);
        EXPECT_EQ(dir().read("x.rfl"), whole + scan_record(3, 3));
        EXPECT_EQ(dir().read("x.rfl.torn"), std::string(c.zeros, '\0'));
        EXPECT_NE(console().substr(before).find(" THE " + std::to_string(c.zeros) +
                                                " BYTES CUT ARE KEPT IN x.rfl.torn"),
                  std::string::npos)
            << console();
    }
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
}

// A data file copied through another system, its lines ended by CR LF: its records are whole,
// the next record is appended to it and numbered on from its last.
TEST_F(DataFileTest, ACrLfFileKeepsItsRecordsAndNumbersOn) {
    std::string lf = data_header() + scan_record(1, 1) + scan_record(2, 2, 23);
    std::string crlf;
    for (const char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    choose_data_file(dir(), "x.rfl");
    dir().write("x.rfl", crlf);
    EXPECT_EQ(measure::last_sequence_number(), 2);
    const auto r = measure::read_data_records(crlf);
    ASSERT_EQ(r.records.size(), 2U);
    EXPECT_EQ(r.whole_end, static_cast<long long>(crlf.size()));
    ASSERT_EQ(measure::append_to_data_file(scan_record(3, 3)), 0);
    EXPECT_EQ(dir().read("x.rfl"), crlf + scan_record(3, 3));
    EXPECT_FALSE(dir().exists("x.rfl.torn"));
    EXPECT_EQ(measure::last_sequence_number(), 3);
    // torn between its CR and its LF: the unended line is cut
    dir().write("x.rfl", crlf.substr(0, crlf.size() - 1));
    ASSERT_EQ(measure::append_to_data_file(scan_record(3, 3)), 0);
    EXPECT_EQ(dir().read("x.rfl"), crlf.substr(0, crlf.rfind("R     2")) + scan_record(3, 3));
}

// A line longer than any of a data file among its records (not in a torn tail) stops the
// collection, the file and the line named; the file is left as it was.
TEST_F(DataFileTest, AnOverLongLineAmongTheRecordsIsRefusedWithItsNumber) {
    const std::string header = data_header();
    const std::string one = scan_record(1, 1);  // three lines
    const struct {
        std::string file;
        const char* line;
        const char* what;
    } cases[] = {
        {header + one + std::string(300, 'x') + "\n" + scan_record(2, 2), "LINE 14 ",
         "in the tail"},
        {header + std::string(70000, 'x') + "\n" + one, "LINE 11 ", "longer than the tail read"},
        {header + one + std::string(100000, 'x') + "\n" + std::string(70000, 'y') + "\n" + one,
         "LINE 15 ", "two over-long lines: the later one named"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core::COMMAND_STATE.ABORT = 0;
        choose_data_file(dir(), "x.rfl");
        dir().write("x.rfl", c.file);
        const auto before = console().size();
        EXPECT_EQ(measure::append_to_data_file(scan_record(3, 3)), 1);
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
        EXPECT_EQ(dir().read("x.rfl"), c.file);
        EXPECT_NE(console().substr(before).find(std::string(c.line) + "IS LONGER THAN 256 BYTES"),
                  std::string::npos)
            << console();
        EXPECT_NE(console().substr(before).find("DATA FILE x.rfl\n"), std::string::npos);
    }
}

// Every message about the data file fits the console's 80 columns with a 40-character name.
TEST_F(DataFileTest, MessagesFitEightyColumnsWithALongName) {
    const std::string name = "crystal_17_second_mount_run3_longer.rfl";
    ASSERT_EQ(name.size(), 40U - 1U);
    const std::string full = name + "x";  // 40 characters
    const std::string header = data_header();
    for (int copies = 1; copies <= 12; ++copies) {
        choose_data_file(dir(), full);
        dir().write(full, header + scan_record(1, 1) + std::string(300000, '\0'));
        ASSERT_EQ(measure::append_to_data_file(scan_record(2, 2)), 0);
    }
    choose_data_file(dir(), full);
    dir().write(full,
                header + scan_record(1, 1) + std::string(300, 'x') + "\n" + scan_record(2, 2));
    EXPECT_EQ(measure::append_to_data_file(scan_record(3, 3)), 1);
    EXPECT_NE(console().find(full + ".torn12"), std::string::npos) << console();
    EXPECT_NE(console().find("DATA FILE " + full + "\n"), std::string::npos);
    expect_lines_fit(console());
}

// Whenever the data file changes between collections, numbering goes on from that file's last
// record; the places of the last standards and header move with it, so that their intervals
// hold. The same file again, or no file, keeps the run's numbering.
TEST_F(DataFileTest, NumberingFollowsTheDataFileChosen) {
    std::string b = data_header();
    for (int i = 1; i <= 5; ++i) b += scan_record(i, i);
    dir().write("b.rfl", b);
    measure::DatacolParams& d = measure::DATACOL_PARAMS;
    const struct {
        const char* file;  // nullptr: no data file
        int iseq_before;   // set before SETISEQ (as if measured)
        int iseq_after;
    } steps[] = {
        {"a.rfl", 0, 1}, {"a.rfl", 3, 3}, {"b.rfl", 3, 6}, {nullptr, 8, 8}, {"a.rfl", 8, 1},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.file == nullptr ? "none" : st.file);
        if (st.file == nullptr) {
            core::FILE_NAMES.DATSET = 0;
        } else {
            choose_data_file(dir(), st.file);
        }
        d.ISEQ = st.iseq_before;
        d.STDSEQ = st.iseq_before - 2;
        d.IHDRSEQ = st.iseq_before - 1;
        measure::SETISEQ();
        EXPECT_EQ(d.ISEQ, st.iseq_after);
        if (st.iseq_before != 0) {
            EXPECT_EQ(d.STDSEQ, st.iseq_after - 2);
            EXPECT_EQ(d.IHDRSEQ, st.iseq_after - 1);
        }
    }
}

// Reading a file back: the whole records with their fields and places; a piece of a file's tail
// starts at its first whole line.
TEST(DataRecords, WholeRecordsReadBackWithTheirPlaces) {
    std::string header;
    measure::WRITE_HEADER_STDDATA(header, {10, 10, 10, 90, 90, 90, 1000}, core::Mat3{}, 1.0F, "T");
    const std::string text = header + scan_record(41, 1, 23) + scan_record(42, -3, 10);
    const auto r = measure::read_data_records(text);
    ASSERT_EQ(r.records.size(), 2U);
    EXPECT_EQ(r.records[0].seq, 41);
    EXPECT_EQ(r.records[1].hkl, (measure::IndexTriple{-3, 0, 0}));
    EXPECT_EQ(r.records[0].begin, static_cast<long long>(header.size()));
    EXPECT_EQ(r.records[1].end, static_cast<long long>(text.size()));
    EXPECT_EQ(r.whole_end, static_cast<long long>(text.size()));
    const long long base = 50;
    const auto tail = measure::read_data_records(std::string_view(text).substr(base), base);
    ASSERT_EQ(tail.records.size(), 2U);
    EXPECT_EQ(tail.records[1].begin, r.records[1].begin);
    EXPECT_EQ(measure::read_data_records(header.substr(0, 20)).whole_end, 0);
}

TEST_F(DataFileTest, AFileThatCannotBeOpenedStopsTheCollection) {
    core::FILE_NAMES.DATSET = 1;
    core::FILE_NAMES.DATDIR = dir().dir() + "removed/";
    core::FILE_NAMES.DATFILE = "x.rfl";
    EXPECT_EQ(measure::append_to_data_file("R first\n"), 1);
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 1);
    EXPECT_NE(console().find("UNABLE TO OPEN DATA FILE: x.rfl"), std::string::npos);
    EXPECT_NE(instrument_log().find("DATA COLLECTION STOPPED: REFLECTION NOT WRITTEN TO x.rfl"),
              std::string::npos);
}

// A directory or FIFO in the data file's place (put there after its choice) is named as no
// file and stops the collection, before the last sequence number or a torn tail is looked for;
// run in a child process, so that a FIFO opened for good fails the test instead of holding it.
TEST_F(DataFileTest, ADataFileThatIsNoRegularFileStopsTheCollection) {
    std::filesystem::create_directory(dir().path() / "folder.rfl");
    ASSERT_EQ(mkfifo((dir().path() / "pipe.rfl").c_str(), 0600), 0);
    for (const char* name : {"folder.rfl", "pipe.rfl"}) {
        SCOPED_TRACE(name);
        core::FILE_NAMES.DATSET = 1;
        core::FILE_NAMES.DATDIR = dir().dir();
        core::FILE_NAMES.DATFILE = name;
        const auto out = testing_support::output_of_child(
            [this] {
                const int last = measure::last_sequence_number();
                const int status = measure::append_to_data_file("R first\n");
                return std::to_string(last) + std::to_string(status) +
                       std::to_string(core::COMMAND_STATE.ABORT) + " " + instrument_log();
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(out.has_value()) << "the data file held the program";
        EXPECT_EQ(out->substr(0, 4), "011 ");
        EXPECT_NE(out->find(" DATA FILE " + std::string(name) + " IS NOT A REGULAR FILE"),
                  std::string::npos)
            << *out;
        EXPECT_EQ(out->find("TORN"), std::string::npos) << *out;
    }
}

TEST_F(DataFileTest, CentringFileRecordsCountFromOneWithTheirTitle) {
    measure::reset_centring_file();
    use_instrument(0.71073F, {-10, -50, -100, -400}, {100, 50, 100, 400});
    core::Mat3 ub;
    ub.e = {0.1F, 0.0F, 0.0F, 0.0F, 0.1F, 0.0F, 0.0F, 0.0F, 0.1F};
    crystal::CRYSTAL_BLOCK.UB = ub;
    control::ScanCounts counts{};
    for (int i = 0; i < 15; ++i) counts[static_cast<std::size_t>(i)] = 10 * i;
    // 2 0 0 in bisecting position: 2theta = 2 asin(0.2 x 0.71073 / 2)
    const core::Setting at = setting(8.1509F, 0.0F, 0.0F, 0.0F);
    measure::WRITE_OMEGASCAN_TOFILE(at, 15, 0.02F, 0.5F, counts);
    // A file that cannot be opened (its directory gone) takes no record number.
    const auto datadir = core::FILE_NAMES.DATADIR;
    core::FILE_NAMES.DATADIR = dir().dir() + "removed/";
    measure::WRITE_OMEGASCAN_TOFILE(at, 15, 0.02F, 0.5F, counts);
    core::FILE_NAMES.DATADIR = datadir;
    measure::WRITE_OMEGASCAN_TOFILE(at, 15, 0.02F, 0.5F, counts);
    const auto l = lines_of(dir().read("TEST_cntr.rfl"));
    ASSERT_EQ(l.size(), 10U + 2U * 3U);
    EXPECT_EQ(l[1], "T REFLECTIONS CENTERED WITH TEST.MAT" + std::string(26, ' '));
    EXPECT_EQ(l[10].substr(0, 19), "R     1   2   0   0");
    EXPECT_EQ(l[10].substr(69), "  15   0.02000   0.04000   0N");
    EXPECT_EQ(l[13].substr(0, 7), "R     2");
}

}  // namespace
