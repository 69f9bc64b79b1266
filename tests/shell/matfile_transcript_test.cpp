// Whole sessions that read and rewrite MAT files: the files they leave behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/transcript.h"

namespace {

using testing_support::masked;
using testing_support::TempDir;
using testing_support::transcript_file;

TEST(MatFileSession, AFileWrittenByTheProgramIsWrittenBackUnchanged) {
    TempDir dir;
    const auto run = testing_support::run_transcript(dir, "mat_roundtrip");
    ASSERT_EQ(run.status, 0);
    // The session changed the title only; every other record is saved as it was read.
    std::string expected = transcript_file("mat_roundtrip.files/DRAVIX_TEMP.mat");
    const std::string before = "second mounting";
    expected.replace(expected.find(before), before.size(), "third mounting ");
    EXPECT_EQ(masked(dir.read("DRAVIX_TEMP.mat"), dir.path().string()),
              masked(expected, dir.path().string()));
}

TEST(MatFileSession, AHandEditedFileIsRewrittenWithWhatCouldBeRead) {
    TempDir dir;
    const auto run = testing_support::run_transcript(dir, "mat_handedit");
    ASSERT_EQ(run.status, 0);
    const std::string saved = masked(dir.read("crystal.mat"), dir.path().string());
    const std::filesystem::path golden =
        std::filesystem::path(DRAVIX_SOURCE_DIR) / "tests" / "transcripts" / "mat_handedit.saved";
    if (std::getenv("DRAVIX_UPDATE_TRANSCRIPTS") != nullptr) {
        std::ofstream(golden, std::ios::binary) << saved;
        return;
    }
    EXPECT_EQ(saved, transcript_file("mat_handedit.saved"));
}

}  // namespace
