// Whole sessions of dravix-tty as processes: what the end of the input leaves on disk, and two
// programs started on one MAT file. Every child is ended after a few seconds at most.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/child_process.h"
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

std::filesystem::path made_fifo(const std::filesystem::path& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
}

// A program running on a MAT file, its typed lines fed through a named pipe as the test goes
// on; it is killed when the test ends, if it still runs.
class Running {
  public:
    explicit Running(const testing_support::TempDir& dir)
        : fifo_(made_fifo(dir.path() / ".typed-first")),
          child_({(dir.path() / "dravix-tty").string()}, dir.path(), {fifo_, "", "", true}) {
        // The child opens the pipe for reading as it starts: wait for it, five seconds at most.
        for (auto waited = 0ms; input_ < 0 && waited < 5s; waited += 10ms) {
            input_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (input_ < 0) std::this_thread::sleep_for(10ms);
        }
    }
    ~Running() {
        if (input_ >= 0) close(input_);
    }
    void type(const std::string& lines) const {
        ASSERT_GE(input_, 0);
        EXPECT_EQ(write(input_, lines.data(), lines.size()), ssize_t(lines.size()));
    }
    // Waits up to five seconds for a console line holding `text`.
    bool shows(const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            const auto line = child_.read_line(100ms);
            if (line && line->find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Ends its input and waits for its end, five seconds at most: its exit status, or -1.
    int finish() {
        if (input_ >= 0) close(input_);
        input_ = -1;
        while (child_.read_line(100ms)) {
        }
        return child_.wait_for(5s).value_or(-1);
    }

  private:
    std::filesystem::path fifo_;
    testing_support::ChildProcess child_;
    int input_ = -1;
};

// A MAT file in use by one program is refused to a second one, at start-up and by SET MAT, so
// that neither loses what the other saves.
TEST(Sessions, AMatFileInUseIsRefusedToASecondProgram) {
    testing_support::TempDir dir;
    use_shipped_config(dir);
    fs::copy_file(DRAVIX_TTY_PATH, dir.path() / "dravix-tty");
    Running first(dir);
    first.type("n\nxtal.mat\ny\n");
    ASSERT_TRUE(first.shows("SUCCESSFULLY OPENED MAT FILE"));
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
