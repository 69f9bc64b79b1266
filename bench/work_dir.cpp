// The benchmarks run in a fresh temporary working directory, removed at the end: a routine that
// writes a file by a relative name (a log of an empty data directory, say) can never write into
// the source tree or the build directory, wherever the benchmark program is started from.
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class WorkInTemporaryDirectory {
  public:
    WorkInTemporaryDirectory()
        : dir_(fs::temp_directory_path() / ("dravix-bench-work-" + std::to_string(getpid()))) {
        std::error_code ec;
        fs::create_directories(dir_, ec);
        fs::current_path(dir_, ec);
    }
    ~WorkInTemporaryDirectory() {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(dir_, ec);
    }
    WorkInTemporaryDirectory(const WorkInTemporaryDirectory&) = delete;
    WorkInTemporaryDirectory& operator=(const WorkInTemporaryDirectory&) = delete;

  private:
    fs::path dir_;
};

const WorkInTemporaryDirectory work_dir;

}  // namespace
