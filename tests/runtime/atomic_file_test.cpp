#include "runtime/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

TEST(AppendWhole, ANewFileGetsItsHeaderOnceThenRecordsFollow) {
    testing_support::TempDir dir;
    const std::string path = dir.dir() + "x.rfl";
    ASSERT_EQ(runtime::append_whole(path, "HEAD\n", "R1\n"), runtime::APPEND_DONE);
    ASSERT_EQ(runtime::append_whole(path, "HEAD\n", "R2\n"), runtime::APPEND_DONE);
    EXPECT_EQ(dir.read("x.rfl"), "HEAD\nR1\nR2\n");
}

TEST(AppendWhole, AMissingDirectoryCreatesNothing) {
    testing_support::TempDir dir;
    const std::string path = dir.dir() + "gone/x.rfl";
    EXPECT_EQ(runtime::append_whole(path, "HEAD\n", "R1\n"), runtime::APPEND_NO_OPEN);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A full disk, made by a file-size limit in a child process: the record that does not fit is
// cut off whole and the records before it stay as they were; a new file that cannot take its
// header and first record is removed. The child is killed after 10 s so a hang fails here.
int append_with_size_limit(const std::string& path, rlim_t limit, const std::string& record) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        _exit(runtime::append_whole(path, "HEAD\n", record));
    }
    for (int waited = 0; waited < 1000; ++waited) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -2;
}

TEST(AppendWhole, AFullDiskCutsTheFileBackToItsLastWholeRecord) {
    testing_support::TempDir dir;
    const std::string path = dir.dir() + "x.rfl";
    ASSERT_EQ(runtime::append_whole(path, "HEAD\n", "R1\n"), runtime::APPEND_DONE);
    EXPECT_EQ(append_with_size_limit(path, 12, "R2 is a long record\n"), runtime::APPEND_FAILED);
    EXPECT_EQ(dir.read("x.rfl"), "HEAD\nR1\n");
    EXPECT_EQ(append_with_size_limit(dir.dir() + "new.rfl", 3, "R1\n"), runtime::APPEND_FAILED);
    EXPECT_FALSE(dir.exists("new.rfl"));
}

}  // namespace
