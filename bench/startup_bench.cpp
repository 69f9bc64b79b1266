// Start-up of dravix-tty in the virtual mode to its first prompt (and straight out again with
// EXIT), and its peak resident memory. Each session opens an existing MAT file, as an operator's
// start-up does: read, checked, held and saved again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs one session in `dir` with `typed` as its standard input; returns the child's peak
// resident memory in kilobytes.
long run_session(const fs::path& dir, const char* typed) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int in = open(typed, O_RDONLY);
        const int null = open("/dev/null", O_WRONLY);
        dup2(in, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl("./dravix-tty", "dravix-tty", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

// The program directory of the runs: the program, its configuration and the MAT file
// bench.mat, which a first session creates; removed with everything in it at the end.
class ProgramDirectory {
  public:
    ProgramDirectory()
        : dir_(fs::temp_directory_path() / ("dravix-bench-" + std::to_string(getpid()))) {
        fs::create_directories(dir_);
        fs::copy_file(DRAVIX_TTY_PATH, dir_ / "dravix-tty", fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(DRAVIX_SOURCE_DIR) / "resources" / "DIFPROF.DAT",
                      dir_ / "DIFPROF.DAT", fs::copy_options::overwrite_existing);
        std::ofstream(dir_ / "create") << "n\nbench.mat\ny\nEXIT\n";
        std::ofstream(dir_ / "typed") << "n\nbench.mat\nEXIT\n";
        run_session(dir_, "create");
    }
    ~ProgramDirectory() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    ProgramDirectory(const ProgramDirectory&) = delete;
    ProgramDirectory& operator=(const ProgramDirectory&) = delete;
    const fs::path& path() const { return dir_; }

  private:
    fs::path dir_;
};

void BM_StartupToFirstPrompt(benchmark::State& state) {
    const ProgramDirectory dir;
    long rss = 0;
    for (auto _ : state) rss = std::max(rss, run_session(dir.path(), "typed"));
    state.counters["peak_rss_kB"] = static_cast<double>(rss);
}
BENCHMARK(BM_StartupToFirstPrompt)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
