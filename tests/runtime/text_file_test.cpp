/*
 * Checks how files are opened and how lines are taken from them under a length bound. Opening is
 * tried on regular files, a directory, a FIFO and a device, and reading mostly on string streams,
 * where the expected status and text stand beside each input. Calls that could block or use up
 * memory run in a child process, which hands its finding back as a string for the parent to
 * compare.
 */
#include "runtime/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/shell_fixture.h"

namespace {

using testing_support::TempDir;

// The status of open_regular, found in a child process: a FIFO must never hold the test.
std::string status_in_child(const std::string& path, int flags) {
    const auto out = testing_support::output_of_child(
        [&] {
            int fd = -1;
            const int status = runtime::open_regular(path, flags, fd);
            // fd starts at -1, so close is reached only when a descriptor was handed out.
            if (fd >= 0) close(fd);
            return std::to_string(status);
        },
        std::chrono::seconds(10));
    // A child that gives no result turns into "hung", which equals no status number, so the row
    // fails by plain comparison instead of stalling the run.
    return out.value_or("hung");
}

TEST(OpenRegular, OnlyARegularFileIsOpenedAndNothingWaits) {
    TempDir dir;
    dir.write("file", "text\n");
    std::filesystem::create_directory(dir.path() / "folder");
    // Nobody opens the other end of this pipe, so a plain blocking open, for reading or for
    // writing, would wait without end.
    ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        int flags;
        int status;
    };
    const Case cases[] = {
        {"a regular file", dir.dir() + "file", O_RDONLY, runtime::FILE_OPENED},
        {"a regular file to append to", dir.dir() + "file", O_WRONLY | O_APPEND,
         runtime::FILE_OPENED},
        {"no such file", dir.dir() + "missing", O_RDONLY, runtime::FILE_MISSING},
        {"a new file made", dir.dir() + "new", O_WRONLY | O_CREAT, runtime::FILE_OPENED},
        {"a directory", dir.dir() + "folder", O_RDONLY, runtime::FILE_NOT_REGULAR},
        {"a directory to append to", dir.dir() + "folder", O_WRONLY | O_APPEND,
         runtime::FILE_NOT_REGULAR},
        {"a FIFO to read", dir.dir() + "pipe", O_RDONLY, runtime::FILE_NOT_REGULAR},
        {"a FIFO to append to", dir.dir() + "pipe", O_WRONLY | O_APPEND, runtime::FILE_NOT_REGULAR},
        {"a device", "/dev/zero", O_RDONLY, runtime::FILE_NOT_REGULAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(status_in_child(c.path, c.flags), std::to_string(c.status));
    }
    // The child shares the file system with the parent, so the file made there by the O_CREAT row
    // is visible here.
    EXPECT_TRUE(dir.exists("new"));
}

TEST(ReadLine, LinesEndInLfOrCrLfAndAreBounded) {
    // The rows are built from the limit itself, so they stay at its edge when MAX_LINE changes: n
    // characters must pass and n + 1 must not.
    const std::size_t n = runtime::MAX_LINE;
    struct Case {
        const char* what;
        std::string text;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"LF", "1 0 0\nnext\n", runtime::LINE_READ, "1 0 0"},
        {"CR LF", "1 0 0\r\nnext\r\n", runtime::LINE_READ, "1 0 0"},
        {"a last line without its end", "1 0 0", runtime::LINE_READ, "1 0 0"},
        {"an empty file", "", runtime::LINE_END, ""},
        {"a line of the longest length", std::string(n, 'x') + "\n", runtime::LINE_READ,
         std::string(n, 'x')},
        {"the longest line with CR LF", std::string(n, 'x') + "\r\n", runtime::LINE_READ,
         std::string(n, 'x')},
        {"one character more", std::string(n + 1, 'x') + "\n", runtime::LINE_TOO_LONG, ""},
        {"no line end at all", std::string(3 * n, 'x'), runtime::LINE_TOO_LONG, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        std::string line;
        EXPECT_EQ(runtime::read_line(in, line), c.status);
        if (c.status == runtime::LINE_READ) {
            EXPECT_EQ(line, c.line);
        } else {
            // The two characters above the bound leave room for a CR and LF. Even the text of 3n
            // characters may not fill the buffer beyond that.
            EXPECT_LE(line.size(), n + 2);
        }
    }
}

// Successive reads with a bound of 5: lines up to the bound are read, a longer one is refused
// without being read whole.
TEST(ReadLine, SuccessiveLinesUpToASmallBound) {
    struct Step {
        int status;
        // Compared only for LINE_READ; the text left after any other status is not checked.
        std::string line;
    };
    struct Case {
        const char* what;
        std::string text;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"LF lines",
         "ab\ncd\n",
         {{runtime::LINE_READ, "ab"}, {runtime::LINE_READ, "cd"}, {runtime::LINE_END, ""}}},
        {"CR LF lines and an empty one",
         "ab\r\n\r\n",
         {{runtime::LINE_READ, "ab"}, {runtime::LINE_READ, ""}, {runtime::LINE_END, ""}}},
        {"exactly the bound",
         "abcde\nf\n",
         {{runtime::LINE_READ, "abcde"}, {runtime::LINE_READ, "f"}}},
        {"the bound with CR LF",
         "abcde\r\n",
         {{runtime::LINE_READ, "abcde"}, {runtime::LINE_END, ""}}},
        {"one byte over", "abcdef\n", {{runtime::LINE_TOO_LONG, ""}}},
        {"one byte over, CR LF", "abcdef\r\n", {{runtime::LINE_TOO_LONG, ""}}},
        {"zeros without a line end", std::string(100000, '\0'), {{runtime::LINE_TOO_LONG, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        for (const Step& s : c.steps) {
            // A leftover text shows whether a successful read replaces the old content: the empty
            // line between two CR LF pairs must give "", not "old".
            std::string line = "old";
            EXPECT_EQ(runtime::read_line(in, line, 5), s.status);
            if (s.status == runtime::LINE_READ) {
                EXPECT_EQ(line, s.line);
            }
        }
        // Eight is the whole of the row "abcde\nf\n", six bytes for the first line and two for the
        // second. The row of 100000 zeros must stop within the same distance, which shows that a
        // refused line is not read to its end.
        EXPECT_LE(in.tellg(), 8);
    }
}

// The end is part of the result here, so a caller can tell CR LF from LF, and a last line without
// an end comes back bare as "c".
TEST(ReadRawLine, KeepsTheLineEndAsRead) {
    std::istringstream in("a\r\nb\nc");
    std::string line;
    ASSERT_EQ(runtime::read_raw_line(in, line), runtime::LINE_READ);
    EXPECT_EQ(line, "a\r\n");
    ASSERT_EQ(runtime::read_raw_line(in, line), runtime::LINE_READ);
    EXPECT_EQ(line, "b\n");
    ASSERT_EQ(runtime::read_raw_line(in, line), runtime::LINE_READ);
    EXPECT_EQ(line, "c");
    EXPECT_EQ(runtime::read_raw_line(in, line), runtime::LINE_END);
}

// A file of 100 MB without a line end (as a binary chosen by mistake) is given up after its
// first line's bound: read in a child whose address space leaves no room for the whole file.
TEST(ReadLine, AHundredMegabytesWithoutALineEndStaySmall) {
    TempDir dir;
    const std::string path = dir.dir() + "zeros.lst";
    dir.write("zeros.lst", "");
    // Growing the empty file fills it with zero bytes, 100 times 1048576 of them, so there is no
    // line end to find and nothing has to be written out by the test.
    std::filesystem::resize_file(path, 100U << 20);
    const auto out = testing_support::output_of_child(
        [&] {
            runtime::InputFile file;
            if (file.open(path) != runtime::FILE_OPENED) return std::string("no open");
            // The child may grow by 32 MB at most from here.
            std::ifstream maps("/proc/self/status");
            long long vm_kb = 0;
            for (std::string l; std::getline(maps, l);) {
                // The seven characters of "VmSize:" are skipped; stoll then passes over the blanks
                // and stops before the unit, which is kB.
                if (l.rfind("VmSize:", 0) == 0) vm_kb = std::stoll(l.substr(7));
            }
            // RLIMIT_AS bounds the whole address space in bytes, so the present size has to be
            // counted in. With 10000 kB in use the cap is (10000 + 32768) * 1024 = 43794432 bytes,
            // too little for a 100 MB line.
            const rlim_t cap = static_cast<rlim_t>(vm_kb + 32 * 1024) * 1024;
            const rlimit limit{cap, cap};
            if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
            std::string line;
            const int status = runtime::read_line(file.stream(), line);
            return std::to_string(status) + " " + std::to_string(line.size());
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(out.has_value());
    // The size is exact: reading stops at MAX_LINE characters plus the two that a CR LF could have
    // taken.
    EXPECT_EQ(*out,
              std::to_string(runtime::LINE_TOO_LONG) + " " + std::to_string(runtime::MAX_LINE + 2));
}

}  // namespace
