// Whole sessions of dravix-tty as processes: what the end of the input leaves on disk, and two
// programs started on one MAT file. Every child is ended after a few seconds at most.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/transcript.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void use_shipped_config(const testing_support::TempDir& dir) {
    fs::copy_file(fs::path(DRAVIX_SOURCE_DIR) / "resources" / "DIFPROF.DAT",
                  dir.path() / "DIFPROF.DAT", fs::copy_options::overwrite_existing);
}

// A session that ends its input early answers no question Yes but the close: no real mode, no
// new file.
TEST(Sessions, TheEndOfTheInputCreatesNothing) {
    for (const char* typed : {"", "n\n", "n\nnew.mat\n"}) {
        SCOPED_TRACE(typed);
        testing_support::TempDir dir;
        use_shipped_config(dir);
        const auto run = testing_support::run_program(dir, typed);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.find("CONTROLLER LINK"), std::string::npos);
        EXPECT_EQ(run.err.find("CONTROLLER LINK"), std::string::npos);
        EXPECT_FALSE(dir.exists("new.mat"));
        EXPECT_FALSE(dir.exists("DRAVIX_TEMP.mat"));
    }
}

// A program running on a MAT file, fed through a pipe; it is ended when the test ends.
class Running {
  public:
    Running(const testing_support::TempDir& dir, const std::string& typed) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            const int out = open(".first", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(pipe_fds[0], 0);
            dup2(out, 1);
            dup2(out, 2);
            close(pipe_fds[1]);
            execl("./dravix-tty", "dravix-tty", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe_fds[0]);
        input_ = pipe_fds[1];
        type(typed);
    }
    ~Running() {
        finish();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void type(const std::string& lines) const {
        if (input_ < 0) return;
        EXPECT_EQ(write(input_, lines.data(), lines.size()), ssize_t(lines.size()));
    }
    // Ends its input and waits for it to end, at most five seconds; its exit status, or -1.
    int finish() {
        if (input_ >= 0) close(input_);
        input_ = -1;
        for (auto waited = 0ms; pid_ > 0 && waited < 5s; waited += 10ms) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
};

// Waits up to five seconds for `text` in the file `name` of the directory.
bool appears(const testing_support::TempDir& dir, const std::string& name,
             const std::string& text) {
    for (auto waited = 0ms; waited < 5s; waited += 10ms) {
        if (dir.read(name).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A MAT file in use by one program is refused to a second one, at start-up and by SET MAT, so
// that neither loses what the other saves.
TEST(Sessions, AMatFileInUseIsRefusedToASecondProgram) {
    testing_support::TempDir dir;
    use_shipped_config(dir);
    fs::copy_file(DRAVIX_TTY_PATH, dir.path() / "dravix-tty");
    Running first(dir, "n\nxtal.mat\ny\n");
    ASSERT_TRUE(appears(dir, ".first", "SUCCESSFULLY OPENED MAT FILE"));
    first.type("INH\n1 1 1\n\n");

    // The second program is installed in a directory of its own and names the first one's file.
    testing_support::TempDir elsewhere;
    use_shipped_config(elsewhere);
    const std::string xtal_path = dir.dir() + "xtal.mat";
    const auto second = testing_support::run_program(
        elsewhere, "n\n" + xtal_path + "\nother.mat\ny\nSET TITLE\nsecond program\nSET MAT\n" +
                       xtal_path + "\n");
    EXPECT_EQ(second.status, 0);
    const std::string refused = "CANNOT USE MAT FILE xtal.mat: IT IS IN USE BY ANOTHER DRAVIX\n";
    const auto at = second.out.find(refused);
    ASSERT_NE(at, std::string::npos) << second.out;
    EXPECT_NE(second.out.find(refused, at + 1), std::string::npos) << second.out;  // by SET MAT

    first.type("SET TITLE\nfirst program\nEXIT\n");
    EXPECT_EQ(first.finish(), 0);
    const std::string xtal = dir.read("xtal.mat");
    EXPECT_NE(xtal.find("TITLE first program"), std::string::npos) << xtal;
    EXPECT_NE(xtal.find("NREFLN    1"), std::string::npos) << xtal;
    // A bare name lies in the directory of the last choice: the first program's.
    EXPECT_NE(dir.read("other.mat").find("TITLE second program"), std::string::npos);
}

}  // namespace
