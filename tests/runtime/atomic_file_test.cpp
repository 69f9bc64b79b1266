#include "runtime/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// A replacement through a symbolic link reaches the link's target; the link stays a link. A
// chain of relative links through another directory and a dangling link are followed too.
TEST(ReplaceFile, WritesThroughSymbolicLinksToTheirTarget) {
    testing_support::TempDir dir;
    fs::create_directory(dir.path() / "store");
    dir.write("store/real.mat", "old\n");
    fs::create_symlink("store/real.mat", dir.path() / "hop.mat");
    fs::create_symlink("hop.mat", dir.path() / "state.mat");
    ASSERT_EQ(runtime::replace_file(dir.dir() + "state.mat", "new\n"), runtime::REPLACE_OK);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "state.mat"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "hop.mat"));
    EXPECT_EQ(dir.read("store/real.mat"), "new\n");
    EXPECT_EQ(files_in(dir.path() / "store"), 1U);

    fs::create_symlink("store/later.mat", dir.path() / "dangling.mat");
    ASSERT_EQ(runtime::replace_file(dir.dir() + "dangling.mat", "made\n"), runtime::REPLACE_OK);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.mat"));
    EXPECT_EQ(dir.read("store/later.mat"), "made\n");
}

TEST(ReplaceFile, KeepsTheModeOfTheOldFile) {
    testing_support::TempDir dir;
    for (const mode_t mode : {0600U, 0640U, 0664U}) {
        SCOPED_TRACE(mode);
        dir.write("state.mat", "old\n");
        fs::permissions(dir.path() / "state.mat", static_cast<fs::perms>(mode));
        ASSERT_EQ(runtime::replace_file(dir.dir() + "state.mat", "new\n"), runtime::REPLACE_OK);
        EXPECT_EQ(mode_of(dir.path() / "state.mat"), mode);
        EXPECT_EQ(dir.read("state.mat"), "new\n");
    }
}

// Files that a replacement must not touch: each is refused with its reason and stays as it was.
TEST(ReplaceFile, RefusesFilesItMustNotReplace) {
    testing_support::TempDir dir;
    dir.write("readonly.mat", "kept\n");
    fs::permissions(dir.path() / "readonly.mat", static_cast<fs::perms>(0444));
    dir.write("linked.mat", "kept\n");
    fs::create_hard_link(dir.path() / "linked.mat", dir.path() / "other-name.mat");
    fs::create_symlink("loop-b.mat", dir.path() / "loop-a.mat");
    fs::create_symlink("loop-a.mat", dir.path() / "loop-b.mat");
    struct Case {
        const char* name;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {"readonly.mat", runtime::REPLACE_READ_ONLY, "THE FILE IS READ-ONLY"},
        {"linked.mat", runtime::REPLACE_HARD_LINKED,
         "THE FILE HAS OTHER HARD LINKS, WHICH A REPLACEMENT WOULD SPLIT"},
        {"loop-a.mat", runtime::REPLACE_LINK_LOOP, "ITS SYMBOLIC LINKS FORM A LOOP"},
    };
    const std::size_t before = files_in(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runtime::replace_file(dir.dir() + c.name, "new\n"), c.status);
        EXPECT_EQ(runtime::explained("NOT WRITTEN", c.status),
                  std::string("NOT WRITTEN: ") + c.reason);
    }
    EXPECT_EQ(dir.read("readonly.mat"), "kept\n");
    EXPECT_EQ(mode_of(dir.path() / "readonly.mat"), 0444U);
    EXPECT_EQ(dir.read("other-name.mat"), "kept\n");
    EXPECT_EQ(fs::hard_link_count(dir.path() / "linked.mat"), 2U);
    EXPECT_EQ(files_in(dir.path()), before);  // nothing made, not even a temporary file
    EXPECT_EQ(runtime::explained("NOT WRITTEN", runtime::REPLACE_FAILED), "NOT WRITTEN");
}

// The program's own temporary files of the file, left by a run that was killed, are removed
// before it is written; a temporary file still being written (its lock held), another file's
// temporary file and names that merely look alike stay.
TEST(ReplaceFile, RemovesItsOwnStaleTemporaryFilesAndNothingElse) {
    testing_support::TempDir dir;
    dir.write("state.mat", "old\n");
    const std::vector<std::string> stale = {"state.mat.dravix-AbC123", "state.mat.dravix-000000"};
    const std::vector<std::string> kept = {"state.mat.dravix-Held99", "other.mat.dravix-AbC123",
                                           "state.mat.backup",        "state.mat.dravix-toolong1",
                                           "state.mat.dravix-ab.123", "state.mat.damaged"};
    for (const std::string& n : stale) dir.write(n, "half a fi");
    for (const std::string& n : kept) dir.write(n, "someone's\n");
    // Another program is writing this one: it holds its lock.
    const int writer = open((dir.path() / "state.mat.dravix-Held99").c_str(), O_RDONLY);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    ASSERT_EQ(runtime::replace_file(dir.dir() + "state.mat", "new\n"), runtime::REPLACE_OK);
    close(writer);
    for (const std::string& n : stale) EXPECT_FALSE(dir.exists(n)) << n;
    for (const std::string& n : kept) EXPECT_EQ(dir.read(n), "someone's\n") << n;
    EXPECT_EQ(dir.read("state.mat"), "new\n");
}

// The hold on a file keeps other holders out, also across its replacements.
TEST(FileLock, OneHolderAtATimeAlsoAfterAReplacement) {
    testing_support::TempDir dir;
    dir.write("state.mat", "old\n");
    const std::string path = dir.dir() + "state.mat";
    runtime::FileLock mine;
    runtime::FileLock theirs;
    ASSERT_EQ(runtime::lock_file(path, mine), runtime::REPLACE_OK);
    EXPECT_EQ(runtime::lock_file(path, mine), runtime::REPLACE_OK);  // held already
    EXPECT_EQ(runtime::lock_file(path, theirs), runtime::LOCK_IN_USE);
    ASSERT_EQ(runtime::replace_file(path, "new\n", &mine), runtime::REPLACE_OK);
    EXPECT_EQ(runtime::lock_file(path, theirs), runtime::LOCK_IN_USE);
    EXPECT_EQ(runtime::explained("CANNOT USE", runtime::LOCK_IN_USE),
              "CANNOT USE: IT IS IN USE BY ANOTHER DRAVIX");
    runtime::release_lock(mine);
    EXPECT_EQ(runtime::lock_file(path, theirs), runtime::REPLACE_OK);
    runtime::release_lock(theirs);
}

// A kept copy never replaces an earlier one.
TEST(KeepCopy, TakesTheNextFreeName) {
    testing_support::TempDir dir;
    dir.write("state.mat", "damaged\n");
    std::string copy;
    ASSERT_EQ(runtime::keep_copy(dir.dir() + "state.mat", ".damaged", "first\n", copy),
              runtime::REPLACE_OK);
    EXPECT_EQ(copy, dir.dir() + "state.mat.damaged");
    ASSERT_EQ(runtime::keep_copy(dir.dir() + "state.mat", ".damaged", "second\n", copy),
              runtime::REPLACE_OK);
    EXPECT_EQ(copy, dir.dir() + "state.mat.damaged2");
    EXPECT_EQ(dir.read("state.mat.damaged"), "first\n");
    EXPECT_EQ(dir.read("state.mat.damaged2"), "second\n");
}

}  // namespace
