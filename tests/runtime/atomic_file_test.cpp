#include "runtime/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/shell_fixture.h"

namespace {

namespace fs = std::filesystem;

std::size_t files_in(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(ReplaceFile, WritesANewFileAndReplacesAnOldOneWhole) {
    testing_support::TempDir dir;
    const std::string path = dir.dir() + "state.mat";
    ASSERT_EQ(runtime::replace_file(path, "first version, rather long\n"), 0);
    EXPECT_EQ(dir.read("state.mat"), "first version, rather long\n");
    ASSERT_EQ(runtime::replace_file(path, "second\n"), 0);
    EXPECT_EQ(dir.read("state.mat"), "second\n");
    EXPECT_EQ(files_in(dir.path()), 1U);  // no temporary file left behind
}

TEST(ReplaceFile, GivesTheUsualPermissionsOfANewFile) {
    testing_support::TempDir dir;
    const mode_t old_mask = umask(022);
    ASSERT_EQ(runtime::replace_file(dir.dir() + "state.mat", "x"), 0);
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat((dir.dir() + "state.mat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644U);
}

TEST(ReplaceFile, AFailureLeavesTheOldFileAndNoTemporaryFile) {
    testing_support::TempDir dir;
    // A directory in the way: the rename cannot replace it.
    fs::create_directory(dir.path() / "blocked.mat");
    EXPECT_EQ(runtime::replace_file(dir.dir() + "blocked.mat", "x"), 1);
    EXPECT_TRUE(fs::is_directory(dir.path() / "blocked.mat"));
    EXPECT_EQ(files_in(dir.path()), 1U);
    // A directory that does not exist.
    EXPECT_EQ(runtime::replace_file(dir.dir() + "missing/state.mat", "x"), 1);
}

}  // namespace
