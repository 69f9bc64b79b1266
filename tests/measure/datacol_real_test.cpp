// Data collection end to end: dravix-tty against the controller simulator's crystal model
// (a cubic 10 Angstrom crystal in the start-up orientation), with a fixed seed for the counting
// noise. The data files are compared byte for byte with golden files in tests/fixtures/datacol/
// (rewritten with DRAVIX_UPDATE_TRANSCRIPTS=1 after a deliberate change). Every session runs
// under its own bound: a hang fails its test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/real_session.h"
#include "support/transcript.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::RealSession;

// The simulator's crystal model and the instrument (motor 2 the theta axis, slits fitted).
const std::string CRYSTAL = DRAVIX_SOURCE_DIR "/tests/fixtures/datacol/cubic_crystal.txt";
const std::string INSTRUMENT = DRAVIX_SOURCE_DIR "/tests/fixtures/datacol/instrument.difprof";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The settings of a collection, as the MAT file holds them.
struct Settings {
    std::string dscan2 =
        "   2.0   1.0 0.0500   1.0   0.0  20.0   3.0   0.0 10.00   0.0  3.00   0.0";
    std::string dscan1 = "  1.2000  0.0000";
    std::string hklord = "   0   1   0   1   0   1   1   2   3";
    std::string allstd = "    0  100";
    std::string standard1 = "    0    0    0    0";
    std::string shell1 = "    3.000   12.000    1";
    std::string shell2 = "    0.000    0.000    0";
};

// A whole MAT file, as the program writes one.
std::string matfile(const Settings& s) {
    std::string m =
        "TITLE CUBIC TEST CRYSTAL\n"
        "CELL     10.0000   10.0000   10.0000   90.0000   90.0000   90.0000 1000.0000\n"
        "UB      0.100000  0.000000  0.000000\n"
        "UB      0.000000  0.100000  0.000000\n"
        "UB      0.000000  0.000000  0.100000\n"
        "WAVEL     1  0.710730  0.000000  0.000000\n"
        "SCANS1   50.00    3.00    4.00  200.00  1.0000  0.5000  2.0000  2.0000\n"
        "SCANS2   19   21    0    1    0.4000    0.6000    0.2000    0.5000\n"
        "DEVICE 0 0 1 1    0.00 -180.00  180.00 -180.00  180.00    0.00    0.00\n"
        "REFLECTION LIST START\n"
        "NREFLN    0\n"
        "REFLECTION LIST END\n"
        "SGROUP    0p 1\n";
    m += "DSCAN1" + s.dscan1 + "\n";
    m += "DSCAN2" + s.dscan2 + "\n";
    m += "HKLORD" + s.hklord + "\n";
    m += "ALLSTD" + s.allstd + "\n";
    m += "HKLST   1" + s.standard1 + "\n";
    for (int i = 2; i <= 5; ++i) m += "HKLST   " + std::to_string(i) + "    0    0    0    0\n";
    m += "SHELL     1" + s.shell1 + "\n";
    m += "SHELL     2" + s.shell2 + "\n";
    for (int i = 3; i <= 10; ++i) {
        m += std::string("SHELL    ") + (i < 10 ? " " : "") + std::to_string(i) +
             "    0.000    0.000    0\n";
    }
    return m;
}

// The simulator's hard limits are the instrument's software limits: a move beyond them is
// recorded as HARD LIMIT in its transcript.
const std::vector<std::string> SIM_OPTIONS = {
    "--theta-axis",
    "--motors",
    "6",
    "--positions",
    "0,0,0,0,2,2",
    "--timing",
    "instant",
    "--crystal",
    CRYSTAL,
    "--seed",
    "11",
    "--hard-limits",
    "1:-120:120,2:-60:60,3:-180:180,4:-180:180,5:0:10,6:0:10"};

// The start of every session: the real mode, the MAT file, the data file.
const char* const START = "y\nxtal.mat\nSET DATF\ndata.rfl\ny\n";

void prepare(const testing_support::TempDir& dir, const Settings& s) {
    dir.write("xtal.mat", matfile(s));
}

// The instrument with motor 2 the omega circle itself, carried along with 2theta (CONFIG value 5
// of 0), where `theta_axis` is false.
std::unique_ptr<RealSession> session(const Settings& s, std::vector<std::string> extra = {},
                                     bool theta_axis = true) {
    std::vector<std::string> options = SIM_OPTIONS;
    std::string instrument = slurp(INSTRUMENT);
    if (!theta_axis) {
        std::erase(options, "--theta-axis");
        const std::string with = "CONFIG    1    1    1    1    1";
        const auto at = instrument.find(with);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            instrument.replace(at, with.size(), "CONFIG    1    1    1    1    0");
    }
    options.insert(options.end(), extra.begin(), extra.end());
    auto r = std::make_unique<RealSession>(options, instrument);
    prepare(r->dir(), s);
    return r;
}

// With DRAVIX_UPDATE_TRANSCRIPTS=1 the golden file is rewritten.
void expect_golden(const std::string& name, const std::string& actual) {
    const fs::path golden = fs::path(DRAVIX_SOURCE_DIR) / "tests" / "fixtures" / "datacol" / name;
    if (std::getenv("DRAVIX_UPDATE_TRANSCRIPTS") != nullptr) {
        std::ofstream(golden, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << golden;
    const std::string expected{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    EXPECT_EQ(actual, expected) << name;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// One scan record of the data file.
struct Record {
    int seq = 0;
    std::array<int, 3> hkl{};
    float psi = 0.0F;
    int steps = 0;
    int standard = 0;
    int s_lines = 0;
};

int field(const std::string& l, std::size_t first, std::size_t width) {
    return std::stoi(l.substr(first - 1, width));
}

// The records of a data file; the file must be whole: its header once, every R line followed
// by exactly the S lines its step count asks for.
std::vector<Record> records_of(const std::string& text) {
    std::vector<Record> out;
    const auto l = lines_of(text);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "a partial last line";
    EXPECT_GE(l.size(), 10U);
    if (l.size() < 10) return out;
    EXPECT_EQ(l[0], "H");
    EXPECT_EQ(l[9], "DATA");
    for (std::size_t i = 10; i < l.size(); ++i) {
        if (l[i][0] == 'R') {
            EXPECT_EQ(l[i].size(), 98U);
            Record r;
            r.seq = field(l[i], 2, 6);
            r.hkl = {field(l[i], 8, 4), field(l[i], 12, 4), field(l[i], 16, 4)};
            r.psi = std::stof(l[i].substr(19, 10));
            r.steps = field(l[i], 70, 4);
            r.standard = field(l[i], 94, 4);
            out.push_back(r);
        } else {
            EXPECT_EQ(l[i][0], 'S') << "line " << i + 1;
            if (!out.empty()) ++out.back().s_lines;
        }
    }
    for (const Record& r : out) EXPECT_EQ(r.s_lines, (r.steps + 9) / 10) << "record " << r.seq;
    return out;
}

// The ordinary reflections of the records, each with the number of its records.
std::map<std::array<int, 3>, int> ordinary(const std::vector<Record>& records) {
    std::map<std::array<int, 3>, int> m;
    for (const Record& r : records) {
        if (r.standard == 0) ++m[r.hkl];
    }
    return m;
}

// Every reflection h, k, l >= 0 of the cubic crystal with 2theta in [3, 12).
std::set<std::array<int, 3>> expected_shell() {
    std::set<std::array<int, 3>> s;
    for (int h = 0; h <= 4; ++h) {
        for (int k = 0; k <= 4; ++k) {
            for (int l = 0; l <= 4; ++l) {
                const double tth =
                    2.0 * std::asin(std::sqrt(h * h + k * k + l * l) * 0.1 * 0.71073 / 2.0) *
                    57.29578;
                if (tth >= 3.0 && tth < 12.0) s.insert({h, k, l});
            }
        }
    }
    return s;
}

// Scan records begun so far (R lines).
int records_of_count(const std::string& text) {
    int n = 0;
    for (const std::string& l : lines_of(text)) n += !l.empty() && l[0] == 'R' ? 1 : 0;
    return n;
}

// The console line just before the end line of a completed collection.
std::string line_before_end(const std::string& out) {
    const std::size_t end = out.find(std::string(30, ' ') + "****END OF DATA****");
    if (end == std::string::npos || end < 2) return "(no end line)";
    const std::size_t start = out.rfind('\n', end - 2);
    return out.substr(start == std::string::npos ? 0 : start + 1,
                      end - 1 - (start == std::string::npos ? 0 : start + 1));
}

void expect_no_hard_limit_and_shutter_closed(const std::string& wire) {
    EXPECT_EQ(wire.find("HARD LIMIT"), std::string::npos);
    const std::size_t open = wire.rfind("> IO1;");
    const std::size_t closed = wire.rfind("> IO0;");
    if (open != std::string::npos) {
        ASSERT_NE(closed, std::string::npos);
        EXPECT_GT(closed, open) << "shutter left open";
    }
}

TEST(DatacolReal, IntsMeasuresOneReflectionIntoTheDataFile) {
    auto s = session(Settings{});
    const auto run = s->run(std::string(START) + "INTS\ny\n2 0 0\n0 0 0\nEXIT\n", 30s);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find("WARNING"), std::string::npos) << run.out;  // a whole MAT file
    EXPECT_NE(run.out.find("   1:   2   0   0  8.15  0.00    0.00    0.00    0.0"),
              std::string::npos)
        << run.out;
    expect_golden("ints_one.rfl", s->dir().read("data.rfl"));
    expect_no_hard_limit_and_shutter_closed(s->wire());
}

// The counts of the S lines of a data file, summed.
long long summed_counts(const std::string& text) {
    long long sum = 0;
    for (const std::string& l : lines_of(text)) {
        if (l.empty() || l[0] != 'S') continue;
        std::istringstream in(l.substr(1));
        for (long long c = 0; in >> c;) sum += c;
    }
    return sum;
}

// Where motor 2 is the omega circle itself the scan stays on the peak as on a theta axis: the
// same crystal and seed give an intensity within three sigma of it.
TEST(DatacolReal, IntsWithoutThetaAxisMeasuresAsWithOne) {
    std::array<long long, 2> sums{};
    for (const bool theta_axis : {true, false}) {
        SCOPED_TRACE(theta_axis);
        auto s = session(Settings{}, {}, theta_axis);
        const auto run = s->run(std::string(START) + "INTS\ny\n2 0 0\n0 0 0\nEXIT\n", 30s);
        EXPECT_EQ(run.status, 0);
        const std::string data = s->dir().read("data.rfl");
        const std::vector<Record> records = records_of(data);
        ASSERT_EQ(records.size(), 1U) << run.out;
        EXPECT_EQ(records[0].hkl, (std::array<int, 3>{2, 0, 0}));
        sums[theta_axis ? 0 : 1] = summed_counts(data);
        expect_no_hard_limit_and_shutter_closed(s->wire());
    }
    EXPECT_GT(sums[0], 25 * 1000);  // 25 points at least a third of the top
    const double sigma = std::sqrt(static_cast<double>(sums[0] + sums[1]));
    EXPECT_LE(std::abs(static_cast<double>(sums[0] - sums[1])), 3.0 * sigma)
        << sums[0] << " " << sums[1];
}

// The count arrays that the simulator sent, in order.
std::vector<std::vector<int>> count_arrays(const std::string& wire) {
    std::vector<std::vector<int>> arrays;
    bool in_reply = false;
    for (const std::string& l : lines_of(wire)) {
        if (l == "> ?CNT;") {
            arrays.emplace_back();
            in_reply = true;
        } else if (l == "< CEND" || l.rfind("> ", 0) == 0) {
            in_reply = false;
        } else if (in_reply && l.rfind("< ", 0) == 0) {
            arrays.back().push_back(std::stoi(l.substr(2)));
        }
    }
    return arrays;
}

// The demonstration crystal with the shipped settings (omega/2theta scans of 2theta steps 0.02,
// motor 2 omega itself): each scan shows the crystal's width seen through the detector, so both
// of its ends lie on the peak's far tails, not on the detector's wide profile.
TEST(DatacolReal, IntsOfTheDemonstrationCrystalEndsOnTheTails) {
    RealSession s({"--crystal", "demo.crystal", "--seed", "3", "--timing", "instant"}, std::nullopt,
                  {{"demo.crystal", slurp(DRAVIX_SOURCE_DIR "/sim/demo.crystal")}});
    const auto run = s.run("y\nreal.mat\ny\nINTS\ny\n4 2 1\n2 0 0\n3 3 0\n0 0 0\nEXIT\n", 30s);
    EXPECT_EQ(run.status, 0);
    const auto arrays = count_arrays(s.wire());
    ASSERT_EQ(arrays.size(), 3U) << run.out;
    for (const std::vector<int>& c : arrays) {
        ASSERT_GE(c.size(), 60U);
        const int top = *std::max_element(c.begin(), c.end());
        EXPECT_GT(top, 1500);
        EXPECT_LT(c.front(), top / 20);
        EXPECT_LT(c.back(), top / 20);
    }
}

// The demonstration crystal's strong reflections with the shipped settings come out unflagged:
// the scans cover the alpha1 and alpha2 peaks, both backgrounds on the tails alike.
TEST(DatacolReal, IntsOfTheDemonstrationCrystalLeavesStrongReflectionsUnflagged) {
    RealSession s({"--crystal", "demo.crystal", "--seed", "3", "--timing", "instant"}, std::nullopt,
                  {{"demo.crystal", slurp(DRAVIX_SOURCE_DIR "/sim/demo.crystal")}});
    const auto run = s.run("y\nreal.mat\ny\nINTS\ny\n4 2 1\n2 0 0\n3 3 0\n0 0 0\nEXIT\n", 30s);
    EXPECT_EQ(run.status, 0);
    for (const char* hkl : {"   4   2   1", "   2   0   0", "   3   3   0"}) {
        SCOPED_TRACE(hkl);
        std::string scan;
        for (const std::string& l : lines_of(run.out)) {
            if (l.size() >= 70 && l.compare(4, 13, std::string(":") + hkl) == 0) scan = l;
        }
        ASSERT_FALSE(scan.empty()) << run.out;
        // strong: I / sigma(I) above 50
        EXPECT_GT(std::stof(scan.substr(52, 9)), 50.0F * std::stof(scan.substr(61, 5))) << scan;
        EXPECT_EQ(scan.substr(67, 3), "   ") << scan;  // no flag
    }
}

TEST(DatacolReal, IntlMeasuresTheReflectionsOfAListFile) {
    auto s = session(Settings{});
    s->dir().write("list.lst", "2 0 0\n\n1 1 0\n0 2 1 extra numbers 7\n");
    const auto run = s->run(std::string(START) + "INTL\ny\ny\nlist.lst\n\nEXIT\n", 30s);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("LIST-BASED DATA COLLECTION STARTED ON"), std::string::npos);
    EXPECT_EQ(line_before_end(run.out), "") << run.out;  // one blank line before the end
    const auto records = records_of(s->dir().read("data.rfl"));
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[2].hkl, (std::array<int, 3>{0, 2, 1}));
    expect_golden("intl_list.rfl", s->dir().read("data.rfl"));
    expect_no_hard_limit_and_shutter_closed(s->wire());
    // The circles end at zero.
    EXPECT_NE(s->wire().rfind("1:A0.000"), std::string::npos);
}

TEST(DatacolReal, IntlStopsAtAShortLineAndNamesIt) {
    auto s = session(Settings{});
    s->dir().write("list.lst", "2 0 0\n1 1\n0 2 1\n");
    const auto run = s->run(std::string(START) + "INTL\ny\ny\nlist.lst\n\nEXIT\n", 30s);
    // The warning, cut into console lines of 80 columns.
    EXPECT_NE(run.out.find("DATA COLLECTION STOPPED BY ERROR IN LIST FILE: LAST REFLECTION READ "
                           "WAS:    2.00\n   0.00   0.00 (LINE 2)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("****END OF DATA****"), std::string::npos);
    EXPECT_EQ(records_of(s->dir().read("data.rfl")).size(), 1U);
}

// A bad line after the standards names the last line read, not the standard measured since.
TEST(DatacolReal, IntlBadLineAfterTheStandardsNamesTheLastLineRead) {
    Settings st;
    st.allstd = "    1    1";
    st.standard1 = "    2    0    0    1";
    auto s = session(st);
    s->dir().write("list.lst", "1 0 0\n1 1 0\nx y z\n");
    const auto run = s->run(std::string(START) + "INTL\ny\ny\nlist.lst\n\nEXIT\n", 60s);
    EXPECT_NE(run.out.find("DATA COLLECTION STOPPED BY ERROR IN LIST FILE: LAST REFLECTION READ "
                           "WAS:    1.00\n   1.00   0.00 (LINE 3)"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(ordinary(records_of(s->dir().read("data.rfl"))).size(), 2U);
    expect_no_hard_limit_and_shutter_closed(s->wire());
}

TEST(DatacolReal, PsiMeasuresASeriesOfOneReflection) {
    auto s = session(Settings{});
    const auto run = s->run(std::string(START) + "PSI\ny\n0 20 10\n1 1 1\n\nEXIT\n", 30s);
    EXPECT_EQ(run.status, 0);
    const auto records = records_of(s->dir().read("data.rfl"));
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[1].psi, 10.0F);
    expect_golden("psi_series.rfl", s->dir().read("data.rfl"));
    expect_no_hard_limit_and_shutter_closed(s->wire());
}

// One shell, 3 to 12 degrees, quadrant h+ k+ l+, h fastest.
Settings one_shell() {
    return Settings{};
}

TEST(DatacolReal, IntaCollectsTheShell) {
    auto s = session(one_shell());
    const auto run = s->run(std::string(START) + "INTA\ny\nEXIT\n", 60s);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("  SHELL NO  1 FROM  3.00 TO 12.00 TWO-THETA STARTED ON"),
              std::string::npos);
    // The end line follows the last reflection's line directly.
    EXPECT_NE(line_before_end(run.out).find(":   0   2   2"), std::string::npos) << run.out;
    const auto records = records_of(s->dir().read("data.rfl"));
    const auto got = ordinary(records);
    const auto want = expected_shell();
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [hkl, n] : got) {
        EXPECT_EQ(n, 1);
        EXPECT_EQ(want.count(hkl), 1U);
    }
    EXPECT_EQ(records.size(), got.size());
    expect_golden("inta_shell.rfl", s->dir().read("data.rfl"));
    expect_no_hard_limit_and_shutter_closed(s->wire());
}

// The standard 2 0 0, re-centred and measured at the start, after every ten reflections and at
// the end: its records carry its number, its console lines the flag S and its offsets.
TEST(DatacolReal, IntaMeasuresItsStandardAtIntervals) {
    Settings st;
    st.allstd = "    1   10";
    st.standard1 = "    2    0    0    1";
    auto s = session(st);
    const auto run = s->run(std::string(START) + "INTA\ny\nEXIT\n", 60s);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("****END OF DATA****"), std::string::npos);
    const auto records = records_of(s->dir().read("data.rfl"));
    int standards = 0;
    for (const Record& r : records) {
        if (r.standard == 0) continue;
        EXPECT_EQ(r.standard, 1);
        EXPECT_EQ(r.hkl, (std::array<int, 3>{2, 0, 0}));
        ++standards;
    }
    EXPECT_GE(standards, 4);
    int deltas = 0;
    for (std::size_t at = 0; (at = run.out.find("               DELTAS:", at)) != std::string::npos;
         ++at) {
        ++deltas;
    }
    EXPECT_EQ(deltas, standards);
    const auto got = ordinary(records);
    EXPECT_EQ(got.size(), expected_shell().size());
    for (const auto& [hkl, n] : got) EXPECT_EQ(n, 1);
    expect_golden("inta_standards.rfl", s->dir().read("data.rfl"));
    expect_no_hard_limit_and_shutter_closed(s->wire());
}

// A standard that cannot be reached is reported at the start, after every ten reflections and
// at the end of the shell; the collection goes on.
TEST(DatacolReal, IntaReportsAStandardOutOfBoundsAtItsIntervals) {
    Settings st;
    st.allstd = "    1   10";
    st.standard1 = "   30    0    0    1";
    auto s = session(st);
    const auto run = s->run(std::string(START) + "INTA\ny\nEXIT\n", 60s);
    int reported = 0;
    for (std::size_t at = 0;
         (at = run.out.find("      30   0   0 Standard out of bounds", at)) != std::string::npos;
         ++at) {
        ++reported;
    }
    EXPECT_EQ(reported, 4);
    EXPECT_NE(run.out.find("****END OF DATA****"), std::string::npos);
    EXPECT_EQ(ordinary(records_of(s->dir().read("data.rfl"))).size(), expected_shell().size());
}

// Simulator options that garble the count arrays of six counts in a row from the `first`:
// more than the repeats of one count allow, so the collection stops there.
std::vector<std::string> garbled_counts(int first) {
    std::vector<std::string> faults;
    for (int n = first; n < first + 6; ++n) {
        faults.insert(faults.end(), {"--fault", "garbled@" + std::to_string(n) + "/CNT"});
    }
    return faults;
}

// Count arrays that never come right stop the collection in the middle; INTA typed again
// resumes there: in the end every reflection of the shell is in the file once.
TEST(DatacolReal, IntaInterruptedByAnAbortResumesWithoutRepeatOrGap) {
    const std::vector<std::string> faults = garbled_counts(12);
    auto s = session(one_shell(), faults);
    const auto run = s->run(std::string(START) + "INTA\ny\nINTA\ny\nEXIT\n", 60s);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Unable to recover from read error of count array"), std::string::npos);
    // The first collection stopped before its end: one end line, from the resumed one.
    const std::size_t end = run.out.find("****END OF DATA****");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(run.out.find("****END OF DATA****", end + 1), std::string::npos);
    const auto records = records_of(s->dir().read("data.rfl"));
    const auto got = ordinary(records);
    const auto want = expected_shell();
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [hkl, n] : got) EXPECT_EQ(n, 1) << hkl[0] << hkl[1] << hkl[2];
    std::set<int> seqs;
    for (const Record& r : records) EXPECT_TRUE(seqs.insert(r.seq).second) << r.seq;
    expect_no_hard_limit_and_shutter_closed(s->wire());
}

// A psi series of three positions at every reflection, interrupted between two positions of one
// reflection: the resumed collection measures the remaining positions only, and the data file
// holds the same reflections and psi values as a collection never interrupted, each once.
TEST(DatacolReal, IntaResumesAPsiSeriesAtItsNextPosition) {
    Settings st;
    st.dscan2 = "   2.0   3.0 0.0500   1.0   0.0  20.0   3.0   0.0 10.00   0.0  3.00   1.0";
    using Measured = std::map<std::pair<std::array<int, 3>, float>, int>;
    const auto measured = [](const std::string& text) {
        Measured m;
        for (const Record& r : records_of(text)) ++m[{r.hkl, r.psi}];
        return m;
    };
    auto whole = session(st);
    whole->run(std::string(START) + "INTA\ny\nEXIT\n", 60s);
    const Measured expected = measured(whole->dir().read("data.rfl"));
    ASSERT_GT(expected.size(), 40U);
    const std::vector<std::string> faults = garbled_counts(20);
    auto s = session(st, faults);
    s->run(std::string(START) + "INTA\ny\nINTA\ny\nEXIT\n", 60s);
    const Measured got = measured(s->dir().read("data.rfl"));
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& [key, n] : got) {
        EXPECT_EQ(n, 1) << key.first[0] << key.first[1] << key.first[2] << " psi " << key.second;
        EXPECT_EQ(expected.count(key), 1U);
    }
}

// After a completed collection the next INTA asks before it collects the shell again into the
// data file that holds it: yes collects it again, numbered on from the file's last, and only
// then says that the shell starts again; no (or the end of the input) leaves the file as it was
// and says that the shell is not collected again.
TEST(DatacolReal, IntaAfterACompletedOneAsksBeforeStartingAgain) {
    const struct {
        const char* answer;
        int times;
    } cases[] = {{"y\n", 2}, {"n\n", 1}, {"", 1}};
    const std::string question = "already holds reflections of shell 1: collect the shell again";
    const std::string restart =
        " Initial reflection not in shell  1 So starting at beginning of shell  1";
    const std::string kept = " Shell  1 not collected again";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        auto s = session(one_shell());
        const auto run =
            s->run(std::string(START) + "INTA\ny\nINTA\ny\n" + c.answer + "EXIT\n", 60s);
        const std::size_t asked = run.out.find(question);
        ASSERT_NE(asked, std::string::npos) << run.out;
        const bool again = c.times == 2;
        EXPECT_EQ(run.out.find(restart) != std::string::npos, again) << run.out;
        EXPECT_EQ(run.out.find(kept) != std::string::npos, !again) << run.out;
        EXPECT_GT(run.out.find(again ? restart : kept), asked);  // found: checked above
        const auto records = records_of(s->dir().read("data.rfl"));
        const auto got = ordinary(records);
        EXPECT_EQ(got.size(), expected_shell().size());
        for (const auto& [hkl, n] : got) EXPECT_EQ(n, c.times);
        for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].seq, int(i) + 1);
    }
}

// After a failure a new data file may be chosen (the old disk full, say): INTA resumes into it,
// and the two files together hold every reflection once.
TEST(DatacolReal, IntaResumesIntoANewDataFile) {
    const std::vector<std::string> faults = garbled_counts(9);
    auto s = session(one_shell(), faults);
    const auto run =
        s->run(std::string(START) + "INTA\ny\nSET DATF\nsecond.rfl\ny\nINTA\ny\nEXIT\n", 60s);
    EXPECT_EQ(run.status, 0);
    auto got = ordinary(records_of(s->dir().read("data.rfl")));
    const auto first_part = got.size();
    for (const auto& [hkl, n] : ordinary(records_of(s->dir().read("second.rfl")))) got[hkl] += n;
    EXPECT_GT(first_part, 3U);
    EXPECT_EQ(got.size(), expected_shell().size());
    for (const auto& [hkl, n] : got) EXPECT_EQ(n, 1) << hkl[0] << hkl[1] << hkl[2];
}

// A new orientation matrix of the same crystal keeps the resume point: the next INTA goes on
// after the last reflection written, none twice, none skipped.
TEST(DatacolReal, IntaAfterANewMatrixResumes) {
    const std::vector<std::string> faults = garbled_counts(6);
    auto s = session(one_shell(), faults);
    const auto run = s->run(
        std::string(START) + "INTA\ny\nOM\n0.1 0 0\n0 0.1 0\n0 0 0.1000001\nINTA\ny\nEXIT\n", 60s);
    EXPECT_EQ(run.status, 0);
    const auto records = records_of(s->dir().read("data.rfl"));
    ASSERT_FALSE(records.empty());
    const auto got = ordinary(records);
    EXPECT_EQ(got.size(), expected_shell().size());
    for (const auto& [hkl, n] : got) EXPECT_EQ(n, 1) << hkl[0] << hkl[1] << hkl[2];
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].seq, int(i) + 1);
}

// The program started again in a session's directory after its first run, against a new
// simulator: INTA typed again.
std::string resume_in_new_program(const RealSession& s) {
    testing_support::SimProcess sim(s.dir().path(), SIM_OPTIONS);
    EXPECT_TRUE(sim.ready());
    const auto b = testing_support::run_program_bounded(
        s.dir(), "y\nxtal.mat\nSET DATF\ndata.rfl\nINTA\ny\nEXIT\n", 60s);
    EXPECT_FALSE(b.timed_out);
    return s.dir().read(".stdout");
}

// Every reflection of the shell once in the data file, numbered 1, 2, 3, ... without a gap.
void expect_shell_once_numbered_on(const std::string& data) {
    const auto records = records_of(data);
    const auto got = ordinary(records);
    EXPECT_EQ(got.size(), expected_shell().size());
    for (const auto& [hkl, n] : got) EXPECT_EQ(n, 1) << hkl[0] << hkl[1] << hkl[2];
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].seq, static_cast<int>(i) + 1);
    }
}

// The ordinary records of a data file by indices and psi position (psi over the increment,
// rounded: the typed and the stored increment give the same position), each with its count.
using Positions = std::map<std::pair<std::array<int, 3>, long>, int>;
Positions positions_of(const std::vector<Record>& records, float increment) {
    Positions m;
    for (const Record& r : records) {
        if (r.standard == 0) ++m[{r.hkl, std::lround(r.psi / increment)}];
    }
    return m;
}

// The simulator of a program to be killed: motions and counts take a share of their time, so
// that the kill lands in the middle of the collection.
const std::vector<std::string> TIMED_SIM_OPTIONS = {
    "--timing", "real:0.002", "--crystal",    CRYSTAL,       "--seed",     "11",
    "--motors", "6",          "--theta-axis", "--positions", "0,0,0,0,2,2"};

// A program typed `typed` and then INTA, killed (SIGKILL: no handler runs) once the data file
// holds `records` records and the resume file is there.
void kill_during_inta(const testing_support::TempDir& dir, const std::string& typed, int records) {
    testing_support::SimProcess sim(dir.path(), TIMED_SIM_OPTIONS);
    ASSERT_TRUE(sim.ready());
    dir.write(".typed", std::string(START) + typed + "INTA\ny\nEXIT\n");
    fs::copy_file(DRAVIX_TTY_PATH, dir.path() / "dravix-tty", fs::copy_options::overwrite_existing);
    testing_support::ChildProcess program(
        {(dir.path() / "dravix-tty").string()}, dir.path(),
        {dir.path() / ".typed", dir.path() / ".stdout1", dir.path() / ".stderr1", false});
    bool enough = false;
    for (int i = 0; i < 400 && !enough; ++i) {
        std::this_thread::sleep_for(50ms);
        enough = dir.exists("data.rfl.resume") && records_of_count(dir.read("data.rfl")) >= records;
    }
    ASSERT_TRUE(enough) << dir.read(".stdout1");
    program.send(SIGKILL);
    EXPECT_EQ(program.wait_for(5000ms), 128 + SIGKILL);
}

// The psi settings typed into the data-collection dialogue: psi scans on, three positions, an
// increment of 12.345 degrees that the MAT file keeps as 12.35.
const char* const PSI_TYPED = "SET DATA\n\n\n\n\n\n\ny\n3\n12.345\n/\no\n";

// The program killed (kill -9) at several points of INTA, with values typed to more digits than
// the MAT file keeps, and started again: INTA goes on after the last record, none twice, none
// skipped, the numbers 1, 2, 3, ... without a gap, no question and no new start of the shell.
TEST(DatacolReal, IntaKilledAndStartedAgainResumesWithoutRepeatOrGap) {
    const struct {
        const char* what;
        std::string typed;
        int records;  // in the data file when the program is killed
    } cases[] = {
        {"before the first record", "", 0},
        {"after the first record", "", 1},
        {"in the middle of the shell", "", 8},
        {"a typed over-precise cell", "CELL\n10.1234567 10.1234567 10.1234567 90 90 90\n", 5},
        {"psi series, within the second", PSI_TYPED, 4},
        {"psi series, later", PSI_TYPED, 9},
        {"in the first write: an empty data file", "", 0},
        {"in the first write: a header alone", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const float increment = c.typed == PSI_TYPED ? 12.345F : 1.0F;
        // The same collection never interrupted.
        auto whole = session(one_shell());
        whole->run(std::string(START) + c.typed + "INTA\ny\nEXIT\n", 60s);
        const Positions expected =
            positions_of(records_of(whole->dir().read("data.rfl")), increment);
        ASSERT_GE(expected.size(), expected_shell().size());

        testing_support::TempDir dir;
        prepare(dir, one_shell());
        fs::copy_file(INSTRUMENT, dir.path() / "DIFPROF.DAT");
        kill_during_inta(dir, c.typed, c.records);
        // A kill inside the first write leaves an empty data file, or one of a header alone.
        const std::string what = c.what;
        if (what.find("in the first write") != std::string::npos) {
            const std::string data = whole->dir().read("data.rfl");
            dir.write("data.rfl", what.find("empty") != std::string::npos
                                      ? ""
                                      : data.substr(0, data.find("\nR") + 1));
        }
        const std::string at_kill = dir.read("data.rfl");
        if (!at_kill.empty()) {
            EXPECT_LT(positions_of(records_of(at_kill), increment).size(), expected.size());
        }
        // A data file not yet begun is created anew.
        const std::string create = dir.exists("data.rfl") ? "" : "y\n";
        testing_support::SimProcess sim(dir.path(), SIM_OPTIONS);
        ASSERT_TRUE(sim.ready());
        const auto b = testing_support::run_program_bounded(
            dir, "y\nxtal.mat\nSET DATF\ndata.rfl\n" + create + "INTA\ny\nEXIT\n", 60s);
        EXPECT_FALSE(b.timed_out);
        const std::string out = dir.read(".stdout");
        EXPECT_EQ(out.find("already holds"), std::string::npos) << out;
        EXPECT_EQ(out.find("Initial reflection not in shell"), std::string::npos) << out;
        EXPECT_EQ(out.find("disagrees with the data file"), std::string::npos) << out;
        EXPECT_NE(out.find("****END OF DATA****"), std::string::npos) << out;
        expect_no_hard_limit_and_shutter_closed(sim.transcript());
        const auto records = records_of(dir.read("data.rfl"));
        EXPECT_EQ(positions_of(records, increment).size(), expected.size());
        for (const auto& [key, n] : positions_of(records, increment)) {
            EXPECT_EQ(n, 1) << key.first[0] << key.first[1] << key.first[2] << " psi "
                            << key.second;
            EXPECT_EQ(expected.count(key), 1U);
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].seq, static_cast<int>(i) + 1);
        }
    }
}

// The indices of the ordinary records, in the order of the file.
std::vector<std::array<int, 3>> ordinary_in_order(const std::vector<Record>& records) {
    std::vector<std::array<int, 3>> v;
    for (const Record& r : records) {
        if (r.standard == 0) v.push_back(r.hkl);
    }
    return v;
}

// The crystal slipped on its mount while the program was down: turned 20 degrees about phi.
// The standard 2 0 0 is lost twice and INTA stops; the operator enters the new matrix with OM
// and types INTA again: the collection resumes at the interrupted reflection, and the data file
// holds the shell in the walk's order once, numbered on without a gap.
TEST(DatacolReal, IntaAfterLostStandardsAndANewMatrixResumesAtTheInterruptedReflection) {
    Settings st;
    st.allstd = "    1   10";
    st.standard1 = "    2    0    0    1";
    auto whole = session(st);
    whole->run(std::string(START) + "INTA\ny\nEXIT\n", 60s);
    const auto expected = ordinary_in_order(records_of(whole->dir().read("data.rfl")));
    ASSERT_EQ(expected.size(), expected_shell().size());

    testing_support::TempDir dir;
    prepare(dir, st);
    fs::copy_file(INSTRUMENT, dir.path() / "DIFPROF.DAT");
    kill_during_inta(dir, "", 6);
    const std::size_t before = ordinary_in_order(records_of(dir.read("data.rfl"))).size();
    EXPECT_LT(before, expected.size());
    dir.write("slipped.txt",
              "ub 0.0939693 -0.0342020 0  0.0342020 0.0939693 0  0 0 0.1\n"
              "wavelength 0.71073\nfwhm 0.25 1.0 1.0\nheight 3000\nbackground 5\n");
    std::vector<std::string> options = SIM_OPTIONS;
    options[8] = (dir.path() / "slipped.txt").string();
    testing_support::SimProcess sim(dir.path(), options);
    ASSERT_TRUE(sim.ready());
    const auto b = testing_support::run_program_bounded(
        dir,
        "y\nxtal.mat\nSET DATF\ndata.rfl\nINTA\ny\n"
        "OM\n0.0939693 -0.0342020 0\n0.0342020 0.0939693 0\n0 0 0.1\nINTA\ny\nEXIT\n",
        60s);
    EXPECT_FALSE(b.timed_out);
    const std::string out = dir.read(".stdout");
    const std::size_t failed = out.find(" Reorientation failed -abort data collection");
    ASSERT_NE(failed, std::string::npos) << out;
    EXPECT_EQ(out.find(" Reorientation failed", failed + 1), std::string::npos);
    EXPECT_NE(out.find("Standard not found"), std::string::npos);
    EXPECT_NE(out.find("****END OF DATA****", failed), std::string::npos) << out;
    EXPECT_EQ(out.find("already holds"), std::string::npos) << out;
    EXPECT_EQ(out.find("disagrees with the data file"), std::string::npos) << out;
    // The records of the killed program, then the rest of the walk in its order from the
    // interrupted reflection (expected[before]) on.
    const auto records = records_of(dir.read("data.rfl"));
    EXPECT_EQ(ordinary_in_order(records), expected);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].seq, static_cast<int>(i) + 1);
    }
    expect_no_hard_limit_and_shutter_closed(sim.transcript());
}

// A damage to the resume file: one key's value replaced.
std::function<void(const testing_support::TempDir&)> resume_value(std::string key,
                                                                  std::string value) {
    return [key, value](const testing_support::TempDir& d) {
        std::string r = d.read("data.rfl.resume");
        const auto at = r.find(key + " ");
        r.replace(at, r.find('\n', at) - at, key + " " + value);
        d.write("data.rfl.resume", r);
    };
}

// A damage to the resume file: the offset of the data file's last record, so that a record of
// another reflection lies at and after it.
void last_record_offset(const testing_support::TempDir& d) {
    const std::string data = d.read("data.rfl");
    resume_value("offset", std::to_string(data.rfind("\nR") + 1))(d);
}

// An interrupted collection whose resume file or data file was damaged before the program was
// started again: the data file decides, and in the end the shell is in it once, numbered on.
// A number in range that the data file contradicts is named.
TEST(DatacolReal, IntaResumesThroughADamagedResumeFileOrDataFile) {
    const std::string header_end = "DATA\n";
    const struct {
        const char* what;
        std::function<void(const testing_support::TempDir&)> damage;
        const char* message;
    } cases[] = {
        {"empty resume file", [](const auto& d) { d.write("data.rfl.resume", ""); },
         "cannot be read: the data file decides"},
        {"garbage", [](const auto& d) { d.write("data.rfl.resume", "\x01\x02 garbage\n"); },
         "cannot be read"},
        {"cut short",
         [](const auto& d) {
             const std::string r = d.read("data.rfl.resume");
             d.write("data.rfl.resume", r.substr(0, r.size() / 2));
         },
         "cannot be read"},
        {"huge sequence number", resume_value("iseq", "2147483647"), "cannot be read"},
        // a FIFO in the resume file's place would hold the program for good if it were opened
        // to wait for a writer
        {"a FIFO",
         [](const auto& d) {
             std::filesystem::remove(d.dir() + "data.rfl.resume");
             ASSERT_EQ(::mkfifo((d.dir() + "data.rfl.resume").c_str(), 0600), 0);
         },
         "cannot be read: the data file decides"},
        {"huge psi position", resume_value("psi_next", "99999"), "beyond the data file"},
        {"data file shorter than the point",
         [](const auto& d) {
             const std::string data = d.read("data.rfl");
             const auto last = data.rfind("\nR");
             d.write("data.rfl", data.substr(0, data.rfind("\nR", last - 1) + 1));
         },
         "beyond the data file"},
        {"data file torn inside a record",
         [](const auto& d) {
             const std::string data = d.read("data.rfl");
             d.write("data.rfl", data.substr(0, data.size() - 30));
         },
         "KEPT IN data.rfl.torn"},
        // Numbers in range that the data file contradicts: the collection stopped while
        // taking up 0 1 1, after 2 0 1 (the eleventh record).
        {"an earlier reflection", resume_value("hkl", "1 0 0"),
         " Resume point (hkl) disagrees with the data file: the data file decides\n"},
        {"a reflection before the last written", resume_value("hkl", "1 0 1"), "(hkl) disagrees"},
        {"a later reflection", resume_value("hkl", "2 2 1"), "(hkl) disagrees"},
        {"a reflection outside the shell", resume_value("hkl", "999 999 999"), "(hkl) disagrees"},
        {"the offset of the last record", last_record_offset, "(hkl) disagrees"},
        {"an offset inside a record", resume_value("offset", "2000"), "(offset) disagrees"},
        {"at the start of the shell", resume_value("at_start", "1"), "(at_start) disagrees"},
        {"a shell not chosen", resume_value("shell", "2"), "(shell) disagrees"},
        {"complete in the middle of the shell", resume_value("complete", "1"),
         "(complete) disagrees"},
        {"another sequence number", resume_value("iseq", "2"), "(iseq) disagrees"},
    };
    const std::vector<std::string> faults = garbled_counts(12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = session(one_shell(), faults);
        s->run(std::string(START) + "INTA\ny\nEXIT\n", 60s);
        ASSERT_TRUE(s->dir().exists("data.rfl.resume"));
        c.damage(s->dir());
        const std::string out = resume_in_new_program(*s);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("already holds"), std::string::npos) << out;
        expect_shell_once_numbered_on(s->dir().read("data.rfl"));
    }
}

// The resume messages name a data file of 40 characters on lines that fit 80 columns.
TEST(DatacolReal, ResumeMessagesFitEightyColumnsWithALongName) {
    const std::string name = "crystal_17_second_mount_run3_resumed.rfl";
    ASSERT_EQ(name.size(), 40U);
    const struct {
        const char* what;
        std::string key, value;
        const char* message;
    } cases[] = {
        {"unreadable", "shell", "x", "cannot be read: the data file decides"},
        {"beyond the data file", "psi_next", "99999", ": the data file decides"},
    };
    const std::vector<std::string> faults = garbled_counts(12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = session(one_shell(), faults);
        const std::string start = "y\nxtal.mat\nSET DATF\n" + name + "\n";
        s->run(start + "y\nINTA\ny\nEXIT\n", 60s);
        ASSERT_TRUE(s->dir().exists(name + ".resume"));
        std::string r = s->dir().read(name + ".resume");
        const auto at = r.find(c.key + " ");
        r.replace(at, r.find('\n', at) - at, c.key + " " + c.value);
        s->dir().write(name + ".resume", r);
        testing_support::SimProcess sim(s->dir().path(), SIM_OPTIONS);
        ASSERT_TRUE(sim.ready());
        const auto b =
            testing_support::run_program_bounded(s->dir(), start + "INTA\ny\nEXIT\n", 60s);
        EXPECT_FALSE(b.timed_out);
        const std::string out = s->dir().read(".stdout");
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find(name), std::string::npos) << out;
        // the console lines of the resume messages (the terminal's prompts are no console lines)
        for (const std::string& l : lines_of(out)) {
            if (l.find("Resume") != std::string::npos || l.find("decides") != std::string::npos) {
                EXPECT_LE(l.size(), 80U) << l;
            }
        }
    }
}

// INTS appends after the last whole record of a data file whose tail a killed write tore.
TEST(DatacolReal, IntsAfterATornRecordAppendsAfterTheLastWholeOne) {
    auto s = session(Settings{});
    s->run(std::string(START) + "INTS\ny\n2 0 0\n1 1 0\n0 0 0\nEXIT\n", 30s);
    const std::string data = s->dir().read("data.rfl");
    const std::string torn = data.substr(0, data.size() - 30);
    s->dir().write("data.rfl", torn);
    testing_support::SimProcess sim(s->dir().path(), SIM_OPTIONS);
    ASSERT_TRUE(sim.ready());
    const auto b = testing_support::run_program_bounded(
        s->dir(), "y\nxtal.mat\nSET DATF\ndata.rfl\nINTS\ny\n1 0 0\n0 0 0\nEXIT\n", 30s);
    EXPECT_FALSE(b.timed_out);
    const std::string out = s->dir().read(".stdout");
    EXPECT_NE(out.find("KEPT IN data.rfl.torn"), std::string::npos) << out;
    const auto records = records_of(s->dir().read("data.rfl"));
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1].hkl, (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(s->dir().read("data.rfl.torn"), torn.substr(torn.rfind("\nR") + 1));
}

// An empty data file (a program killed in its first write) and a header alone: INTS writes one
// header and every record once, numbered from 1, nothing cut.
TEST(DatacolReal, IntsIntoAnEmptyOrHeaderOnlyDataFileKeepsEveryRecord) {
    for (const bool header_only : {false, true}) {
        SCOPED_TRACE(header_only ? "header only" : "empty");
        auto s = session(Settings{});
        std::string start;
        if (header_only) {
            s->run(std::string(START) + "INTS\ny\n2 0 0\n0 0 0\nEXIT\n", 30s);
            const std::string data = s->dir().read("data.rfl");
            start = data.substr(0, data.find("\nR") + 1);
        }
        s->dir().write("data.rfl", start);
        testing_support::SimProcess sim(s->dir().path(), SIM_OPTIONS);
        ASSERT_TRUE(sim.ready());
        const auto b = testing_support::run_program_bounded(
            s->dir(),
            "y\nxtal.mat\nSET DATF\ndata.rfl\nINTS\ny\n2 0 0\n0 2 0\n0 0 2\n0 0 0\nEXIT\n", 30s);
        EXPECT_FALSE(b.timed_out);
        const std::string out = s->dir().read(".stdout");
        EXPECT_EQ(out.find("TORN"), std::string::npos) << out;
        EXPECT_FALSE(s->dir().exists("data.rfl.torn"));
        const auto records = records_of(s->dir().read("data.rfl"));
        ASSERT_EQ(records.size(), 3U);
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].seq, static_cast<int>(i) + 1);
        }
    }
}

// SET DATF between two collections of one run: the second numbers on from the new file's last
// record, the first file keeps its own numbers.
TEST(DatacolReal, SetDatfBetweenCollectionsNumbersOnFromTheNewFile) {
    auto s = session(Settings{});
    s->run(std::string(START) + "INTS\ny\n2 0 0\n0 2 0\n1 1 0\n1 0 1\n0 1 1\n0 0 0\nEXIT\n", 30s);
    fs::rename(s->dir().path() / "data.rfl", s->dir().path() / "b.rfl");
    testing_support::SimProcess sim(s->dir().path(), SIM_OPTIONS);
    ASSERT_TRUE(sim.ready());
    const auto run = testing_support::run_program_bounded(
        s->dir(),
        std::string(START) +
            "INTS\ny\n2 0 0\n0 2 0\n0 0 0\nSET DATF\nb.rfl\nINTS\ny\n0 0 2\n0 0 0\nEXIT\n",
        30s);
    EXPECT_FALSE(run.timed_out);
    const auto a = records_of(s->dir().read("data.rfl"));
    ASSERT_EQ(a.size(), 2U);
    EXPECT_EQ(a[1].seq, 2);
    const auto b = records_of(s->dir().read("b.rfl"));
    ASSERT_EQ(b.size(), 6U) << s->dir().read(".stdout");
    EXPECT_EQ(b[5].seq, 6);
    EXPECT_EQ(b[5].hkl, (std::array<int, 3>{0, 0, 2}));
}

// A new program's first collection into a data file that holds records numbers on from its last
// record, whichever command writes: numbering never starts again inside one data file.
TEST(DatacolReal, ANewProgramNumbersOnFromTheDataFile) {
    const struct {
        const char* command;  // typed after the MAT file and the data file
        std::size_t added;    // records it writes
    } cases[] = {
        {"INTS\ny\n1 0 0\n0 0 0\n", 1},
        {"INTL\ny\ny\nlist.lst\n\n", 2},
        {"PSI\ny\n0 10 10\n1 1 1\n\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto s = session(Settings{});
        s->dir().write("list.lst", "2 0 0\n1 1 0\n");
        s->run(std::string(START) + "INTS\ny\n2 0 0\n1 1 0\n0 0 0\nEXIT\n", 30s);
        testing_support::SimProcess sim(s->dir().path(), SIM_OPTIONS);
        ASSERT_TRUE(sim.ready());
        const auto b = testing_support::run_program_bounded(
            s->dir(), std::string("y\nxtal.mat\nSET DATF\ndata.rfl\n") + c.command + "EXIT\n", 30s);
        EXPECT_FALSE(b.timed_out);
        const auto records = records_of(s->dir().read("data.rfl"));
        ASSERT_EQ(records.size(), 2 + c.added) << s->dir().read(".stdout");
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].seq, static_cast<int>(i) + 1) << "record " << i;
        }
    }
}

// Count times in a reflection scan: 0.02 s (sent as 0.0) refused before anything moves; 0.05 s
// goes out as 0.1 s and the count factor is that of 0.1 s.
TEST(DatacolReal, CountTimesTheCountLineCarries) {
    const struct {
        const char* time;
        const char* count_line;
        float factor;  // 100 x step / time counted
    } cases[] = {
        {"0.02", nullptr, 0.0F}, {"0.05", "> CNT0.1;", 50.0F}, {"0.1", "> CNT0.1;", 50.0F}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        Settings st;
        std::string t = c.time;
        t.insert(0, 6 - t.size(), ' ');
        st.dscan2 = "   2.0   1.0 0.0500" + t + "   0.0  20.0   3.0   0.0 10.00   0.0  3.00   0.0";
        auto s = session(st);
        // No EXIT: the end of the input closes the window without parking.
        const auto run = s->run(std::string(START) + "INTS\ny\n2 0 0\n0 0 0\n", 30s);
        const std::string wire = s->wire();
        if (c.count_line == nullptr) {
            EXPECT_NE(run.err.find("the controller counts it as 0.0 s"), std::string::npos)
                << run.err;
            EXPECT_EQ(wire.find("> IO1;"), std::string::npos);
            EXPECT_EQ(wire.find("START:;", wire.find("> IO0;")), std::string::npos);
            EXPECT_FALSE(s->dir().exists("data.rfl"));
            continue;
        }
        EXPECT_NE(wire.find(c.count_line), std::string::npos);
        const auto l = lines_of(s->dir().read("data.rfl"));
        ASSERT_GE(l.size(), 11U);
        EXPECT_NEAR(std::stof(l[10].substr(83, 10)), c.factor, 0.001F);
    }
}

// Constant precision that is never reached: three scans summed, each started where the first
// one was centred (2theta and omega driven back), flag M, the count factor of three scans.
TEST(DatacolReal, RepeatScansStartWhereTheFirstWasCentred) {
    Settings st;
    st.dscan2 = "   2.0   1.0 0.0500   1.0   1.0 900.0   3.0   0.0 10.00   0.0  3.00   0.0";
    auto s = session(st);
    const auto run = s->run(std::string(START) + "INTS\ny\n2 0 0\n0 0 0\nEXIT\n", 30s);
    const auto l = lines_of(s->dir().read("data.rfl"));
    ASSERT_GE(l.size(), 11U);
    EXPECT_EQ(l[10].substr(73), "   0.05000   1.66667   0M") << run.out;
    // Between the scans 2theta goes back to 8.150 and the theta axis with it to omega 0
    // (4.075): never where a scan ended.
    const std::string wire = s->wire();
    int back = 0;
    for (std::size_t at = 0; (at = wire.find("> 1:A8.150", at)) != std::string::npos; ++at) {
        const std::size_t next = wire.find('\n', at) + 1;
        EXPECT_EQ(wire.substr(next, 10), "> 2:A4.075");
        ++back;
    }
    EXPECT_EQ(back, 3);  // the drive to the reflection and two drives back
    expect_no_hard_limit_and_shutter_closed(wire);
}

// A standard's repeat omega scans (constant precision never reached) start where its
// re-centring put it, 0.1 degree in omega from its calculated setting, not at the calculated
// setting: all its scans are summed at one setting. An ordinary reflection's start at its own.
TEST(DatacolReal, StandardRepeatsStartAtItsRecentredSetting) {
    Settings st;
    st.dscan2 = "   1.0   1.0 0.0500   1.0   1.0 900.0   2.0   0.0 10.00   0.0  0.00   0.0";
    st.allstd = "    1   10";
    st.standard1 = "    2    0    0    1";
    std::vector<std::string> options = SIM_OPTIONS;
    options[8] = DRAVIX_SOURCE_DIR "/tests/fixtures/datacol/cubic_zero_crystal.txt";
    RealSession s(options, slurp(INSTRUMENT));
    prepare(s.dir(), st);
    s.dir().write("list.lst", "1 0 0\n");
    const auto run = s.run(std::string(START) + "INTL\ny\ny\nlist.lst\n\nEXIT\n", 60s);
    const std::size_t deltas = run.out.find("DELTAS:");
    ASSERT_NE(deltas, std::string::npos) << run.out;
    const float domega = std::stof(run.out.substr(deltas + 7, 7));
    EXPECT_NEAR(domega, 0.1F, 0.03F);
    // The drives back: the first move after a reflection scan of 25 points that another such
    // scan follows (no re-centring scan, no other reflection between): the theta axis to omega
    // + 2theta / 2, for the standard (2theta 8.150) its re-centred omega, for 1 0 0 (2theta
    // 4.072) its calculated omega 0.
    std::vector<float> standard_backs;
    std::vector<float> ordinary_backs;
    const auto wire = lines_of(s.wire());
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] != "> GSB10*25;") continue;
        std::size_t move = i + 1;
        while (move < wire.size() && wire[move].rfind("> 2:A", 0) != 0) ++move;
        std::size_t next_scan = move;
        while (next_scan < wire.size() && wire[next_scan].rfind("> GSB10*", 0) != 0) ++next_scan;
        if (move == wire.size() || next_scan == wire.size() || wire[next_scan] != "> GSB10*25;") {
            continue;
        }
        // a drive to another reflection (or to the standard's calculated setting) moves 2theta
        bool other_reflection = false;
        for (std::size_t k = i + 1; k < move; ++k) {
            other_reflection = other_reflection || wire[k].rfind("> 1:A", 0) == 0;
        }
        const float motor2 = std::stof(wire[move].substr(5));
        if (other_reflection) continue;
        (motor2 > 3.0F ? standard_backs : ordinary_backs).push_back(motor2);
    }
    ASSERT_EQ(standard_backs.size(), 2U);  // the standard at the start and at the end
    for (float v : standard_backs) EXPECT_NEAR(v, 4.075F + domega, 0.006F);
    ASSERT_EQ(ordinary_backs.size(), 1U);
    EXPECT_NEAR(ordinary_backs[0], 2.036F, 0.003F);
    // The file's first reflection is measured, not the standard measured just before it.
    const auto got = ordinary(records_of(s.dir().read("data.rfl")));
    EXPECT_EQ(got, (std::map<std::array<int, 3>, int>{{{1, 0, 0}, 1}}));
    expect_no_hard_limit_and_shutter_closed(s.wire());
}

// A scan of fewer than ten steps is refused before anything moves or the shutter opens.
TEST(DatacolReal, TooFewStepsAreRefusedBeforeAnyMotion) {
    Settings st;
    st.dscan2 = "   2.0   1.0 0.2000   1.0   0.0  20.0   3.0   0.0 10.00   0.0  3.00   0.0";
    auto s = session(st);
    // No EXIT: the end of the input closes the window without parking.
    const auto run = s->run(std::string(START) + "INTS\ny\n2 0 0\n", 30s);
    EXPECT_NE(run.err.find("    7steps in scan: at least 10 needed"), std::string::npos) << run.err;
    const std::string wire = s->wire();
    const std::size_t after_start = wire.find("> IO0;");  // the shutter closed at start-up
    EXPECT_EQ(wire.find("START:;", after_start), std::string::npos);
    EXPECT_EQ(wire.find("> IO1;"), std::string::npos);
    EXPECT_FALSE(s->dir().exists("data.rfl"));
}

// PROF's count time against the controller: 0.02 s (the count line would carry 0.0) is asked
// again before anything moves; 0.05 s goes out as 0.1 s and pkprof.dat divides the counts by
// the 0.1 s counted. Without a crystal the simulator counts 100 per second everywhere.
TEST(DatacolReal, ProfCountsTheTimeTheCountLineCarries) {
    const struct {
        const char* time;
        bool refused;
    } cases[] = {{"0.02", true}, {"0.05", false}, {"0.1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        RealSession s({"--theta-axis", "--motors", "6", "--positions", "10,5,0,0,2,2", "--timing",
                       "instant", "--rate", "100"},
                      slurp(INSTRUMENT));
        prepare(s.dir(), Settings{});
        // No EXIT: the end of the input closes the window without parking.
        const auto run = s.run(
            std::string("y\nxtal.mat\nSET LOG\n0\n1\n0\nPROF\n2\n11\n0.01\n") + c.time + "\n0\n",
            30s);
        const std::string wire = s.wire();
        const std::size_t after_start = wire.find("> IO0;");
        ASSERT_NE(after_start, std::string::npos);
        if (c.refused) {
            EXPECT_NE(run.out.find("ENTER COUNT TIME PER STEP:" + std::string(c.time) +
                                   "\nInvalid Value, ReType:"),
                      std::string::npos)
                << run.out;
            EXPECT_EQ(wire.find("START:;", after_start), std::string::npos);
            EXPECT_EQ(wire.find(":A", after_start), std::string::npos);
            EXPECT_EQ(wire.find("> IO1;"), std::string::npos);
            EXPECT_FALSE(s.dir().exists("pkprof.dat"));
            continue;
        }
        EXPECT_NE(wire.find("> CNT0.1;"), std::string::npos);
        const auto l = lines_of(s.dir().read("pkprof.dat"));
        ASSERT_EQ(l.size(), 12U) << s.dir().read("pkprof.dat");
        for (std::size_t i = 1; i < l.size(); ++i) EXPECT_EQ(l[i].substr(11), "    100.00");
    }
}

// Sequence numbers end at 999999, the data file's six columns. A data file numbered up to
// 999997 (here by an edit after INTS) takes two more records from INTA, which then stops,
// before the circles move to the next reflection, with a message; INTA resumed from a file at
// 999999, INTS and INTL are refused before anything moves. No record is numbered beyond.
TEST(DatacolReal, SequenceNumbersBeyondTheDataFileAreRefusedBeforeAnyMotion) {
    auto s = session(one_shell());
    s->run(std::string(START) + "INTS\ny\n2 0 0\n0 0 0\nEXIT\n", 30s);
    std::string data = s->dir().read("data.rfl");
    const std::size_t r = data.find("\nR") + 2;
    data.replace(r, 6, "999997");
    s->dir().write("data.rfl", data);
    testing_support::SimProcess sim(s->dir().path(), SIM_OPTIONS);
    ASSERT_TRUE(sim.ready());
    // No EXIT: the end of the input closes the window without parking.
    const auto b = testing_support::run_program_bounded(
        s->dir(), "y\nxtal.mat\nSET DATF\ndata.rfl\nINTA\ny\ny\nINTA\ny\nINTS\ny\nINTL\ny\nn\n",
        30s);
    EXPECT_FALSE(b.timed_out);
    const std::string err = s->dir().read(".stderr");
    int refusals = 0;
    for (std::size_t at = 0;
         (at = err.find("Sequence number 1000000 would not fit the data file: 999999 at most",
                        at)) != std::string::npos;
         ++at) {
        ++refusals;
    }
    EXPECT_EQ(refusals, 4) << err;  // INTA twice, INTS, INTL
    const std::string after = s->dir().read("data.rfl");
    const auto records = records_of(after);
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[1].seq, 999998);
    EXPECT_EQ(records[2].seq, 999999);
    // Nothing moved after the last scan but the shutter.
    const std::string wire = sim.transcript();
    const std::size_t last_scan = wire.rfind("> GSB10*");
    ASSERT_NE(last_scan, std::string::npos);
    EXPECT_EQ(wire.find(":A", last_scan), std::string::npos);
    EXPECT_EQ(wire.find("START:;", wire.find("START:;", last_scan) + 1), std::string::npos);
    EXPECT_EQ(wire.find("> IO1;", last_scan), std::string::npos);
}

}  // namespace
