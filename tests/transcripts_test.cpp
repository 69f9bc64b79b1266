// Every golden transcript under tests/transcripts/: typed lines in, console and logs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/transcript.h"

namespace {

namespace fs = std::filesystem;
using testing_support::masked;

std::vector<std::string> transcript_names() {
    std::vector<std::string> names;
    for (const auto& e :
         fs::directory_iterator(fs::path(DRAVIX_SOURCE_DIR) / "tests" / "transcripts")) {
        if (e.path().extension() == ".in") names.push_back(e.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// With DRAVIX_UPDATE_TRANSCRIPTS=1 in the environment the golden files are rewritten.
void compare(const std::string& name, const std::string& expected_file, const std::string& actual) {
    const fs::path golden = fs::path(DRAVIX_SOURCE_DIR) / "tests" / "transcripts" / expected_file;
    if (std::getenv("DRAVIX_UPDATE_TRANSCRIPTS") != nullptr) {
        std::ofstream(golden, std::ios::binary) << actual;
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << name << ": missing " << expected_file;
    EXPECT_EQ(testing_support::transcript_file(expected_file), actual) << name;
}

class Transcript : public ::testing::TestWithParam<std::string> {};

TEST_P(Transcript, MatchesGoldenOutput) {
    const std::string& name = GetParam();
    testing_support::TempDir dir;
    const auto run = testing_support::run_transcript(dir, name);
    compare(name, name + ".out", masked(run.out, dir.path().string()));
    compare(name, name + ".err", masked(run.err, dir.path().string()));
    compare(name, name + ".log", masked(testing_support::user_logs(dir), dir.path().string()));
    compare(name, name + ".status", std::to_string(run.status) + "\n");
    // A real-mode session's golden wire transcript, where it has one (an empty file to start
    // one is filled by an update).
    const fs::path wire = fs::path(DRAVIX_SOURCE_DIR) / "tests" / "transcripts" / (name + ".wire");
    if (fs::exists(wire)) compare(name, name + ".wire", run.wire);
    EXPECT_FALSE(run.timed_out) << name;
}

INSTANTIATE_TEST_SUITE_P(Golden, Transcript, ::testing::ValuesIn(transcript_names()),
                         testing_support::CaseName{});

}  // namespace
