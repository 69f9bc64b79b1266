// The window: start-up of the program to its first prompt (offscreen, as a fresh process), the
// building of the real layout, and the drawing of a 200-point scan.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_state.h"
#include "core/gui_block.h"
#include "core/instrument.h"
#include "core/scan_plot.h"
#include "core/wavel.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "kit/kit.h"
#include "kit/qt/qt_backend.h"
#include "shell/main_program.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* STARTUP_CHILD = "--startup-child";

// The backend of a start-up run: the first wait for a typed line is the first prompt, where
// the run reports to its parent and ends.
class FirstPromptBackend : public kit::qt::QtBackend {
  public:
    explicit FirstPromptBackend(int report) : report_(report) {}
    int action() override {
        const char ready = 'r';
        if (write(report_, &ready, 1) != 1) _exit(2);
        _exit(0);
    }

  private:
    int report_;
};

// Answers the start question with No (the virtual mode), takes the proposed MAT file and says
// Yes to every other question, as an operator in a hurry does.
void answer_boxes() {
    QTimer* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            const bool start = box->text().contains("REAL");
            QAbstractButton* b = box->button(start ? QMessageBox::No : QMessageBox::Yes);
            (b != nullptr ? b : box->buttons().front())->click();
            return;
        }
        // The browser leaves the main window free: it is not modal.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* browser = qobject_cast<QFileDialog*>(w);
            if (browser != nullptr && browser->isVisible())
                static_cast<QDialog*>(browser)->accept();
        }
    });
    timer->start(0);
}

// The child process: the program as the operator starts it, up to its first prompt.
int startup_child(char* program, int report) {
    int argc = 1;
    char* argv[] = {program, nullptr};
    QApplication app(argc, argv);
    FirstPromptBackend window(report);
    kit::use_backend(&window);
    answer_boxes();
    return shell::DRAVIX();
}

fs::path bench_directory;  // made by the start-up benchmark, removed at the end

// A program directory with the instrument configuration and a copy of this executable.
fs::path program_directory() {
    static const fs::path dir = [] {
        const fs::path d =
            fs::temp_directory_path() / ("dravix-qt-bench-" + std::to_string(getpid()));
        fs::create_directories(d);
        fs::copy_file(fs::read_symlink("/proc/self/exe"), d / "dravix_qt_bench",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(fs::path(DRAVIX_SOURCE_DIR) / "resources" / "DIFPROF.DAT", d / "DIFPROF.DAT",
                      fs::copy_options::overwrite_existing);
        bench_directory = d;
        return d;
    }();
    return dir;
}

// Runs one start-up; the seconds from the start of the process to its first prompt.
double run_startup(const fs::path& dir) {
    int report[2];
    if (pipe(report) != 0) return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(report[1]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string exe = (dir / "dravix_qt_bench").string();
        execl(exe.c_str(), exe.c_str(), STARTUP_CHILD, fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(report[1]);
    char ready = 0;
    const bool reached = read(report[0], &ready, 1) == 1;
    const auto end = std::chrono::steady_clock::now();
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return reached ? std::chrono::duration<double>(end - start).count() : -1;
}

void BM_StartupToFirstPrompt(benchmark::State& state) {
    const fs::path dir = program_directory();
    run_startup(dir);  // the first run creates the MAT file and the save file
    for (auto _ : state) {
        const double seconds = run_startup(dir);
        if (seconds < 0) {
            state.SkipWithError("the program did not reach its first prompt");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartupToFirstPrompt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The real layout built and shown, until its first paint is done.
void BM_RealWindowReady(benchmark::State& state) {
    for (auto _ : state) {
        kit::qt::QtBackend window;
        kit::use_backend(&window);
        core::GUI_BLOCK = {};
        core::CREATE_REAL_MASTER();
        QCoreApplication::processEvents();
        state.PauseTiming();
        kit::gmCloseMenu();
        kit::use_backend(nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RealWindowReady)->Unit(benchmark::kMillisecond);

// A scan of 200 steps drawn into the shown window, with its panel fields.
void BM_PlotScan200(benchmark::State& state) {
    kit::qt::QtBackend window;
    kit::use_backend(&window);
    core::GUI_BLOCK = {};
    core::REALMODE = 1;
    core::WAVEL.WAVE = 0.7093F;
    core::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
    for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
    core::CREATE_REAL_MASTER();
    std::vector<float> x(200), y(200);
    for (int i = 0; i < 200; ++i) {
        x[i] = 10.0F + 0.01F * i;
        y[i] = 50.0F + 2000.0F * std::exp(-0.5F * std::pow((i - 100) / 12.0F, 2.0F));
    }
    const core::Setting at{{20.0F, 1.0F, 30.0F, 45.0F}};
    for (auto _ : state) core::PLOTSCAN(at, x, y, 200, 2);
    kit::gmCloseMenu();
    kit::use_backend(nullptr);
    core::REALMODE = 0;
}
BENCHMARK(BM_PlotScan200)->Unit(benchmark::kMillisecond);

// One console line written into the shown window: each is painted at once.
void BM_ConsoleLine(benchmark::State& state) {
    kit::qt::QtBackend window;
    kit::use_backend(&window);
    core::GUI_BLOCK = {};
    core::CREATE_REAL_MASTER();
    const std::string line = "  1   1.00   2.00   3.00    12.3456    6.1728    45.0000   90.0000";
    for (auto _ : state) kit::gmSetTextSetting(core::GUI_BLOCK.console, line);
    kit::gmCloseMenu();
    kit::use_backend(nullptr);
}
BENCHMARK(BM_ConsoleLine)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], STARTUP_CHILD) == 0) {
        return startup_child(argv[0], std::atoi(argv[2]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!bench_directory.empty()) {
        std::error_code ignored;
        fs::remove_all(bench_directory, ignored);
    }
    return 0;
}
