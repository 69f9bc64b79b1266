#include "transcript.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace testing_support {

namespace fs = std::filesystem;

static std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

RunResult run_program(const TempDir& dir, const std::string& input) {
    fs::copy_file(DRAVIX_TTY_PATH, dir.path() / "dravix-tty", fs::copy_options::overwrite_existing);
    dir.write(".typed", input);
    // A session that hangs is ended after a minute (status 124), so it fails its test alone.
    const std::string command = "cd '" + dir.path().string() +
                                "' && timeout -k 5 60 ./dravix-tty < .typed > .stdout 2> .stderr";
    const int raw = std::system(command.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = dir.read(".stdout");
    r.err = dir.read(".stderr");
    return r;
}

std::string masked(std::string text, const std::string& dir) {
    std::string::size_type at;
    while (!dir.empty() && (at = text.find(dir)) != std::string::npos) {
        text.replace(at, dir.size(), "<DIR>");
    }
    static const std::regex datetime24(
        R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})");
    static const std::regex date(R"([0-9]{2}-[A-Z]{3}-[0-9]{2}(?![0-9]))");
    static const std::regex seconds(R"([0-9]{2}:[0-9]{2}:[0-9]{2})");
    static const std::regex minutes(R"(DD-MMM-YY:[0-9]{2}:[0-9]{2})");
    text = std::regex_replace(text, datetime24, "Www Mmm DD hh:mm:ss YYYY");
    text = std::regex_replace(text, date, "DD-MMM-YY");
    text = std::regex_replace(text, seconds, "hh:mm:ss");
    text = std::regex_replace(text, minutes, "DD-MMM-YY:hh:mm");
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
        fs::copy(files, dir.path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    return run_program(dir, transcript_file(name + ".in"));
}

}  // namespace testing_support
