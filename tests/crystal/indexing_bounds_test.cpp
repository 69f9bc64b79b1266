// INDC's search is bounded: tolerances that make it meaningless are refused with their range
// and asked for again, and a search whose index limits or fitting indices pass their bounds
// stops with its reason, the orientation matrix unchanged; searches of large cells within the
// bounds are answered.
// Each case runs in a child process with a time-out of its own, so that a search that does not
// end fails its case, not the suite.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include "core/command_state.h"
#include "core/reflection_list.h"
#include "core/wavel.h"
#include "crystal/crystal_block.h"
#include "crystal/indexing.h"
#include "indc_lists.h"
#include "support/case_names.h"
#include "support/child_process.h"
#include "support/shell_fixture.h"

namespace {

using namespace std::chrono_literals;

using testing_support::LastEntry;

struct BoundCase {
    const char* name;
    LastEntry last;  // of the triclinic crystal's reflections
    int count;       // reflections in the list
    double cubic;    // edge of the cubic cell INDC is given; 0: the triclinic crystal's own cell
    float wave;      // Angstrom
    const char* answer;
    const char* expected;  // lines of the console
    bool asked_again;      // the question stays (refused tolerances)
    bool ub_kept;
};

using testing_support::PrintTo;

constexpr float MO = 0.71073F;
constexpr const char* REFUSED =
    " Tolerances refused: 2Theta above 0 up to 10.0, angles above 0 up to 45.0\n"
    " degrees: a negative one lets no index fit, a wider one nearly any.\n";

const BoundCase CASES[] = {
    // A 10 Angstrom cell with the 2theta tolerance 180 once searched for minutes.
    {"2theta tolerance 180", LastEntry::kept, 3, 10.0, MO, "180 0.001", REFUSED, true, true},
    {"negative 2theta tolerance", LastEntry::kept, 3, 0.0, MO, "-1 1", REFUSED, true, true},
    {"angle tolerance above 45", LastEntry::kept, 3, 0.0, MO, "1 46", REFUSED, true, true},
    {"negative angle tolerance", LastEntry::kept, 3, 0.0, MO, "1 -0.5", REFUSED, true, true},
    // Once 17.7 s: now the search ends as soon as no later trial can index more.
    {"60 reflections one of which fits no index", LastEntry::unindexable, 60, 0.0, MO, "1 1",
     " The best solution matches 59 of 60 reflections, as follows:\n", false, false},
    // Once 10 s and 32 s.
    {"60 reflections against a cubic 50 Angstrom cell", LastEntry::kept, 60, 50.0, MO,
     "0.001 0.001", " The best solution matches  0 of 60 reflections, as follows:\n", false, true},
    {"60 reflections against a cubic 80 Angstrom cell", LastEntry::kept, 60, 80.0, MO, "1 1",
     " INDC stopped: more than 50000 indices fit the 2Theta of list entry  1\n", false, true},
    {"the widest tolerances allowed", LastEntry::kept, 10, 0.0, MO, "10 45",
     " The best solution matches 10 of 10 reflections, as follows:\n", false, false},
    {"index limits of a 5000 Angstrom cell", LastEntry::kept, 3, 5000.0, MO, "1 1",
     " INDC stopped: index limits beyond 500 for this cell and wavelength\n"
     " Orientation matrix unchanged.\n",
     false, true},
    {"index limits at a wavelength of 1e-40", LastEntry::kept, 3, 0.0, 1.0E-40F, "1 1",
     " INDC stopped: index limits beyond 500 for this cell and wavelength\n", false, true},
    {"indices fitting a 100 Angstrom cell", LastEntry::kept, 10, 100.0, MO, "1 1",
     " INDC stopped: more than 50000 indices fit the 2Theta of list entry  1\n"
     " Orientation matrix unchanged; narrower tolerances make the search smaller.\n",
     false, true},
    // Searches that once passed bounds of 10000 fitting indices, 2E8 index pairs or 2E6 trial
    // matrices, each now done in well under a second.
    {"indices fitting a 40 Angstrom cell", LastEntry::kept, 10, 40.0, MO, "1 1",
     " The best solution matches 10 of 10 reflections, as follows:\n", false, false},
    {"index pairs of a 30 Angstrom cell", LastEntry::kept, 10, 30.0, MO, "0.5 0.001",
     " The best solution matches  3 of 10 reflections, as follows:\n", false, false},
    {"trial matrices at wide tolerances", LastEntry::turned, 30, 0.0, MO, "2 5",
     " The best solution matches 29 of 30 reflections, as follows:\n", false, false},
};

class IndcBounds : public testing_support::ShellTest,
                   public ::testing::WithParamInterface<BoundCase> {};

TEST_P(IndcBounds, RefusesOrStopsWithItsReasonAndKeepsTheMatrix) {
    const BoundCase& c = GetParam();
    const std::array<double, 9> ub = testing_support::triclinic_crystal();
    testing_support::install_indc_list(ub, MO, c.count, c.last);
    if (c.cubic > 0.0) static_cast<void>(testing_support::cubic_crystal(c.cubic));
    core::WAVEL.WAVE = c.wave;
    core::Mat3& current = crystal::CRYSTAL_BLOCK.UB;
    current = {};
    current(1, 1) = current(2, 2) = current(3, 3) = 0.1F;
    const core::Mat3 before = current;

    const std::optional<std::string> result = testing_support::output_of_child(
        [&] {
            crystal::INDXC();
            if (core::COMMAND_STATE.INPUT_STATE != core::PENDING_INDC) return console();
            core::COMMAND_STATE.INPUT_LINE = c.answer;
            crystal::INDXC();
            const bool pending = core::COMMAND_STATE.INPUT_STATE == core::PENDING_INDC;
            return console() + (pending ? "[asked again]" : "[ended]") +
                   (crystal::CRYSTAL_BLOCK.UB == before ? "[UB kept]" : "[UB changed]");
        },
        20s);
    ASSERT_TRUE(result.has_value()) << c.name << ": INDC did not end within 20 s";
    const std::string& out = *result;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    EXPECT_NE(out.find(c.asked_again ? "[asked again]" : "[ended]"), std::string::npos) << out;
    EXPECT_NE(out.find(c.ub_kept ? "[UB kept]" : "[UB changed]"), std::string::npos) << out;
    for (const char* bad : {"NaN", "Inf"}) {
        EXPECT_EQ(out.find(bad), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IndcBounds, ::testing::ValuesIn(CASES),
                         testing_support::CaseName{});

}  // namespace
