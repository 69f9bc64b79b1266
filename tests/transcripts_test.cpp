// Every golden transcript under tests/transcripts/: typed lines in, console and logs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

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

// The user logs of the run: the one .LOG file of the program directory as it is, or, when a
// session chose several MAT files, each log in name order behind a line naming it.
std::string user_logs(const testing_support::TempDir& dir) {
    std::vector<fs::path> logs;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().extension() == ".LOG") logs.push_back(e.path());
    }
    std::sort(logs.begin(), logs.end());
    std::string all;
    for (const fs::path& log : logs) {
        if (logs.size() > 1) all += "==> " + log.filename().string() + " <==\n";
        std::ifstream f(log);
        all.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return all;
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
    compare(name, name + ".log", masked(user_logs(dir), dir.path().string()));
    compare(name, name + ".status", std::to_string(run.status) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Golden, Transcript, ::testing::ValuesIn(transcript_names()), [](const auto& info) {
        std::string n = info.param;
        std::replace_if(
            n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return n;
    });

}  // namespace
