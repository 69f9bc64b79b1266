/*
 * Runs whole terminal sessions in a temporary directory and collects what they leave there. A
 * transcript run first puts the configuration and extra files in place, then starts a simulator if
 * the session has options for one, and only then the program, whose typed input and output go
 * through dot files. Separate helpers mask the text that varies between runs and join the user
 * logs.
 */
#include "transcript.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <vector>

#include "real_session.h"

namespace testing_support {

namespace fs = std::filesystem;

static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

BoundedRun run_program_bounded(const TempDir& dir, const std::string& input,
                               std::chrono::milliseconds bound) {
    fs::copy_file(DRAVIX_TTY_PATH, dir.path() / "dravix-tty", fs::copy_options::overwrite_existing);
    dir.write(".typed", input);
    const ChildStreams streams{dir.path() / ".typed", dir.path() / ".stdout",
                               dir.path() / ".stderr", false};
    return run_bounded({(dir.path() / "dravix-tty").string()}, dir.path(), streams, bound);
}

RunResult run_program(const TempDir& dir, const std::string& input) {
    const BoundedRun b = run_program_bounded(dir, input, SESSION_BOUND);
    // A timeout is reported without aborting, so the output produced up to the kill is still
    // returned.
    EXPECT_FALSE(b.timed_out) << "dravix-tty still ran after " << SESSION_BOUND.count() << " ms";
    RunResult r;
    r.status = b.status;
    r.timed_out = b.timed_out;
    r.out = dir.read(".stdout");
    r.err = dir.read(".stderr");
    return r;
}

std::string masked(std::string text, const std::string& dir) {
    std::string::size_type at;
    // An empty `dir` must skip the loop: find("") matches every time, so the loop would never end.
    while (!dir.empty() && (at = text.find(dir)) != std::string::npos) {
        text.replace(at, dir.size(), "<DIR>");
    }
    static const std::regex datetime24(
        R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})");
    static const std::regex date(R"([0-9]{2}-[A-Z]{3}-[0-9]{2}(?![0-9]))");
    static const std::regex seconds(R"([0-9]{2}:[0-9]{2}:[0-9]{2})");
    static const std::regex minutes(R"(DD-MMM-YY:[0-9]{2}:[0-9]{2})");
    // The order matters. The long form goes first, while its time is still digits, and the minutes
    // pattern looks for the date placeholder: "17-DEC-26:21:30" becomes "DD-MMM-YY:21:30" and then
    // "DD-MMM-YY:hh:mm".
    text = std::regex_replace(text, datetime24, "Www Mmm DD hh:mm:ss YYYY");
    text = std::regex_replace(text, date, "DD-MMM-YY");
    text = std::regex_replace(text, seconds, "hh:mm:ss");
    text = std::regex_replace(text, minutes, "DD-MMM-YY:hh:mm");
    // The simulator's pseudo-terminal differs from run to run.
    static const std::regex pty(R"(/dev/pts/[0-9]+)");
    text = std::regex_replace(text, pty, "/dev/pts/N");
    return text;
}

std::string transcript_file(const std::string& name) {
    return slurp(fs::path(DRAVIX_SOURCE_DIR) / "tests" / "transcripts" / name);
}

RunResult run_transcript(const TempDir& dir, const std::string& name) {
    const fs::path base = fs::path(DRAVIX_SOURCE_DIR) / "tests" / "transcripts";
    const fs::path difprof = base / (name + ".difprof");
    const fs::path config =
        fs::exists(difprof) ? difprof : fs::path(DRAVIX_SOURCE_DIR) / "resources" / "DIFPROF.DAT";
    // A configuration of the single word NONE: the program directory has none.
    if (slurp(config) != "NONE\n") {
        fs::copy_file(config, dir.path() / "DIFPROF.DAT", fs::copy_options::overwrite_existing);
    }
    const fs::path files = base / (name + ".files");
    if (fs::is_directory(files)) {
        // Copied after the configuration, so a DIFPROF.DAT in this folder replaces the one placed
        // above.
        fs::copy(files, dir.path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    std::unique_ptr<SimProcess> sim;
    if (fs::exists(base / (name + ".sim"))) {
        // Reads the configuration back from the program directory, so the motor count follows the
        // file that ended up there; if there is none, the text is empty and no --motors is added.
        const auto options = with_motor_count(option_words(transcript_file(name + ".sim")),
                                              slurp(dir.path() / "DIFPROF.DAT"));
        sim = std::make_unique<SimProcess>(dir.path(), options);
    }
    RunResult r = run_program(dir, transcript_file(name + ".in"));
    if (sim) {
        // The simulator is ended before its transcript is read, so the text is no longer growing.
        sim->finish();
        r.wire = sim->transcript();
    }
    return r;
}

std::string user_logs(const TempDir& dir) {
    std::vector<fs::path> logs;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().extension() == ".LOG") logs.push_back(e.path());
    }
    // Directory iteration has no specified order, so sorting keeps the joined text the same from
    // run to run.
    std::sort(logs.begin(), logs.end());
    std::string all;
    for (const fs::path& log : logs) {
        if (logs.size() > 1) all += "==> " + log.filename().string() + " <==\n";
        all += slurp(log);
    }
    return all;
}

}  // namespace testing_support
