// The cell from 2theta values on lists it cannot refine from.
#include "crystal/tth_refinement.h"

#include <gtest/gtest.h>

#include <string>

#include "core/reflection_list.h"
#include "refine_fixture.h"
#include "support/shell_fixture.h"

namespace {

using testing_support::RefineFixture;

class Tlsq : public testing_support::ShellTest {};

// An index far beyond any integer (typed as 1e30) is rounded and squared as a real: it fits a
// cell far beyond the fields, shown as asterisks like any wrong index's large deviations.
TEST_F(Tlsq, AnIndexBeyondAnyIntegerIsRefinedAsAReal) {
    RefineFixture("tlsq", "cubic").install();
    core::ReflectionList& list = core::REFLECTION_LIST;
    list.HKL[0](1) = 1.0e30F;
    crystal::TTHREFINE(crystal::CUBIC);
    const std::string out = console();
    EXPECT_NE(
        out.find("\n  1  28.6710   1.4352 ***  5  3   28.6710    1.4352    0.0000    0.0000\n"),
        std::string::npos)
        << out;
    EXPECT_NE(
        out.find("\n Cell   ******************************  90.000  90.000  90.000**********\n"),
        std::string::npos)
        << out;
    for (const char* bad : {"Inf", "NaN"}) EXPECT_EQ(out.find(bad), std::string::npos) << out;
}

}  // namespace
