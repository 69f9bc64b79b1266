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

fs::path program_directory() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / ("dravix-bench-" + std::to_string(getpid()));
        fs::create_directories(d);
        fs::copy_file(DRAVIX_TTY_PATH, d / "dravix-tty", fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(DRAVIX_SOURCE_DIR) / "resources" / "DIFPROF.DAT", d / "DIFPROF.DAT",
                      fs::copy_options::overwrite_existing);
        std::ofstream(d / "create") << "n\nBENCH.mat\ny\nEXIT\n";
        std::ofstream(d / "typed") << "n\nBENCH.mat\nEXIT\n";
        return d;
    }();
    return dir;
}

// Runs one session on the typed lines of the file `typed`; returns the child's peak resident
// memory in kilobytes.
long run_session(const fs::path& dir, const char* typed = "typed") {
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

void BM_StartupToFirstPrompt(benchmark::State& state) {
    const fs::path dir = program_directory();
    if (!fs::exists(dir / "BENCH.mat")) run_session(dir, "create");
    long rss = 0;
    for (auto _ : state) rss = std::max(rss, run_session(dir));
    state.counters["peak_rss_kB"] = static_cast<double>(rss);
}
BENCHMARK(BM_StartupToFirstPrompt)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
