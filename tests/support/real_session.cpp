/*
 * Runs the program against a simulator process that shares its directory. A session writes the
 * configuration and extra files, starts the simulator with a motor count derived from that
 * configuration, and then runs the program on typed input. The simulator is ended before the
 * results are returned, so a session serves one run. The transcript and error text are read back
 * from files in the directory.
 */
#include "real_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "transcript.h"

namespace testing_support {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// How long the simulator may take to come up, and to end after the program hung up.
static constexpr milliseconds SIM_START_BOUND{5000};
static constexpr milliseconds SIM_END_BOUND{2000};
// The simulator's own bound on its life, beyond any test's.
static constexpr const char* SIM_MAX_SECONDS = "300";

static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

SimProcess::SimProcess(const fs::path& dir, const std::vector<std::string>& options, int port)
    : dir_(dir), link_(dir / ("COM" + std::to_string(port))) {
    std::vector<std::string> argv = {DRAVIX_SIM_PATH, "--link",       link_.string(),
                                     "--transcript",  "smc9000.wire", "--max-seconds",
                                     SIM_MAX_SECONDS};
    const bool bounded =
        std::find(options.begin(), options.end(), "--max-seconds") != options.end();
    // Keeps the program, --link with its path and --transcript with its file, five words in all,
    // so that the caller's own --max-seconds is the only one passed.
    if (bounded) argv.resize(5);
    argv.insert(argv.end(), options.begin(), options.end());
    child_ =
        std::make_unique<ChildProcess>(argv, dir, ChildStreams{{}, {}, dir / "smc9000.err", true});
    // Two lines are expected in this order: the device path, then READY. Each has its own time
    // bound, and device_ stays empty unless both arrive.
    const auto device = child_->read_line(SIM_START_BOUND);
    const auto ready = device ? child_->read_line(SIM_START_BOUND) : std::nullopt;
    ready_ = ready && *ready == "READY";
    if (ready_) device_ = *device;
    EXPECT_TRUE(ready_) << "smc9000-sim did not start: " << errors();
}

SimProcess::~SimProcess() {
    finish();
}

int SimProcess::finish() {
    return child_->stop(SIM_END_BOUND);
}

std::string SimProcess::transcript() const {
    return slurp(dir_ / "smc9000.wire");
}

std::string SimProcess::errors() const {
    return slurp(dir_ / "smc9000.err");
}

std::vector<std::string> option_words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string w;
        while (in >> w) words.push_back(w);
    }
    return words;
}

// An explicit --motors wins. Otherwise the first line starting with CONFIG decides: "CONFIG 0 0 0
// 0 0 0 0 1" puts "--motors 6" in front, while another eighth value, or fewer than eight numbers,
// leaves the options as they are.
std::vector<std::string> with_motor_count(std::vector<std::string> options,
                                          const std::string& difprof) {
    if (std::find(options.begin(), options.end(), "--motors") != options.end()) return options;
    std::istringstream lines(difprof);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("CONFIG", 0) != 0) continue;
        std::istringstream words(line.substr(6));
        int value = 0;
        // The eighth value: 1 when the two slit motors are fitted.
        for (int i = 0; i < 8 && (words >> value); ++i) {
        }
        if (words && value == 1) {
            options.insert(options.begin(), {"--motors", "6"});
        }
        break;
    }
    return options;
}

RealSession::RealSession(std::vector<std::string> sim_options, std::optional<std::string> difprof,
                         const std::map<std::string, std::string>& files) {
    const std::string config =
        difprof ? *difprof : slurp(fs::path(DRAVIX_SOURCE_DIR) / "resources" / "DIFPROF.DAT");
    for (const auto& [name, text] : files) dir_.write(name, text);
    // Written after the extra files, so this text wins over an entry in them that is also named
    // DIFPROF.DAT.
    dir_.write("DIFPROF.DAT", config);
    sim_ =
        std::make_unique<SimProcess>(dir_.path(), with_motor_count(std::move(sim_options), config));
}

RealRun RealSession::run(const std::string& input, milliseconds bound) {
    const BoundedRun b = run_program_bounded(dir_, input, bound);
    RealRun r;
    r.status = b.status;
    r.timed_out = b.timed_out;
    r.out = dir_.read(".stdout");
    r.err = dir_.read(".stderr");
    // Ending the simulator here, after the program is done, means wire() called afterwards reads
    // the transcript of a finished process.
    sim_->finish();
    EXPECT_FALSE(r.timed_out) << "dravix-tty still ran after " << bound.count() << " ms";
    return r;
}

std::string RealSession::user_log() const {
    return user_logs(dir_);
}

}  // namespace testing_support
