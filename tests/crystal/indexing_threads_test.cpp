// INDC under a process limit (as in a container with a pids limit): the threads the system
// refuses are done without, down to the calling thread alone, and the answer is the one the
// search gives on one thread and on two.
// Each search runs in a child process with a time-out of its own; the limited one in a child
// whose user may start only a few processes (root, whom the limit does not bind, becomes the
// user nobody there).
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/command_state.h"
#include "crystal/crystal_block.h"
#include "crystal/indexing.h"
#include "indc_lists.h"
#include "support/child_process.h"
#include "support/shell_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr uid_t NOBODY = 65534;

class IndcThreadLimit : public testing_support::ShellTest,
                        public ::testing::WithParamInterface<rlim_t> {
  protected:
    // The whole command on the triclinic crystal's 30 reflections, one of them turned off its
    // direction so that every pair is searched; console output of the answer.
    std::string indc(int threads) {
        testing_support::install_indc_list(testing_support::triclinic_crystal(), 0.71073, 30,
                                           testing_support::LastEntry::turned);
        const std::size_t from = console().size();
        testing_support::run_indc(threads);
        return console().substr(from);
    }
};

TEST_P(IndcThreadLimit, RunsOnTheThreadsThatStartedWithTheSameAnswer) {
    const std::optional<std::string> one =
        testing_support::output_of_child([&] { return indc(1); }, 120s);
    const std::optional<std::string> two =
        testing_support::output_of_child([&] { return indc(2); }, 120s);
    ASSERT_TRUE(one.has_value() && two.has_value());
    ASSERT_NE(one->find(" The best solution matches 29 of 30 reflections"), std::string::npos)
        << *one;
    EXPECT_EQ(*one, *two);
    const rlim_t limit = GetParam();
    const std::optional<std::string> limited = testing_support::output_of_child(
        [&] {
            const rlimit l{limit, limit};
            if (::setrlimit(RLIMIT_NPROC, &l) != 0) return std::string("[no limit]");
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) {
                return std::string("[still root]");
            }
            return indc(0);
        },
        120s);
    ASSERT_TRUE(limited.has_value()) << "INDC under the limit did not end";
    EXPECT_EQ(*limited, *one);
}

// The child alone (no thread may start), and a few threads besides it.
INSTANTIATE_TEST_SUITE_P(Limits, IndcThreadLimit, ::testing::Values(rlim_t{1}, rlim_t{3}),
                         [](const ::testing::TestParamInfo<rlim_t>& info) {
                             return "Processes" + std::to_string(info.param);
                         });

}  // namespace

namespace {

// The bounds of time grow with the threads the search runs on, and are those of the search's
// first bounds on 32 threads: 2.5E12 index pairs and 3E9 trial matrices.
TEST(IndcBoundsOfTime, GrowWithTheThreads) {
    struct Case {
        int threads;
        double share;
        long long pairs;
        long long trials;
    };
    const Case cases[] = {
        {32, 1.0, 2500000000000, 3000000000}, {1, 1.0, 78125000000, 93750000},
        {4, 1.0, 312500000000, 375000000},    {64, 1.0, 5000000000000, 6000000000},
        {4, 1.0 / 64.0, 4882812500, 5859375},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        const crystal::SearchBounds b = crystal::search_bounds(c.threads, c.share);
        EXPECT_EQ(b.pairs, c.pairs);
        EXPECT_EQ(b.trials, c.trials);
    }
}

}  // namespace
