// The simulator's command-line options: what the controller and its instrument are like, and
// which faults to show.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Number of motors the controller drives at most.
inline constexpr int MAX_MOTORS = 6;

enum class Timing { INSTANT, POLLS, REAL };

enum class ShutterStuck { NONE, OPEN, CLOSED };

enum class FaultKind {
    SILENT,       // no reply at all
    EMPTY,        // an empty line in place of the reply
    GARBLED,      // the reply's characters replaced by an undecodable text
    LATE,         // the reply comes after `arg` milliseconds
    SPLIT,        // the reply line arrives in two pieces with a pause between
    DOUBLED,      // the reply line is sent twice
    SHORT_COUNT,  // the count array is one line short
    LIMIT,        // the status shows the limit switch of motor `arg`
    NEVER_IDLE,   // the status never shows the motors idle
    DEAD,         // nothing is answered from then on
};

// One --fault: a kind, on every matching exchange (nth 0) or on the nth only, optionally only for
// one query ("P", "S", "IO", "CNT", "GETP"; empty: any query its kind concerns).
struct FaultRequest {
    FaultKind kind = FaultKind::SILENT;
    int arg = 0;
    int nth = 0;
    std::string query;
};

// A hard limit of one motor, controller coordinates.
struct HardLimit {
    int motor = 0;
    double low = 0.0;
    double high = 0.0;
};

struct Options {
    std::string link;                        // path of the symbolic link to the pty's slave
    int motors = 4;                          // motors reported by "?P;" and "?S;": 4 or 6
    std::array<double, MAX_MOTORS> start{};  // start positions, controller coordinates
    Timing timing = Timing::INSTANT;         // how long a started run takes
    int polls = 0;                           // busy status polls of each run (POLLS)
    double scale = 1.0;                      // wall seconds per model second (REAL)
    std::array<double, MAX_MOTORS> steps_per_degree{400, 400, 400, 400, 400, 400};
    std::array<double, MAX_MOTORS> steps_per_second{500, 500, 500, 500, 500, 500};
    std::vector<HardLimit> hard_limits;        // moves beyond are recorded
    bool theta_axis = false;                   // motor 2 carries omega + 2theta / 2
    std::array<double, 4> senses{1, 1, 1, 1};  // 2theta, omega, chi, phi; 2theta's is not used
    double rate = 100.0;                       // counts per second without a crystal
    std::string crystal;                       // crystal model file, "" for none
    unsigned long long seed = 1;               // seed of the counting noise
    ShutterStuck shutter_stuck = ShutterStuck::NONE;
    std::vector<FaultRequest> faults;  // in the order given
    std::string transcript;            // transcript file, "" for none
    double max_seconds = 0.0;          // the simulator ends itself after this long; 0 never
    // Count arrays in place of the model's: a run of as many counts as one of them gets it.
    std::vector<std::vector<int>> scripted_counts;
};

// Reads the arguments into `options`; on an error returns false with a message in `error`.
bool parse_options(const std::vector<std::string_view>& args, Options& options, std::string& error);

// Reads a number (the whole text); false when it is not one.
bool parse_number(std::string_view text, double& value);
bool parse_integer(std::string_view text, long long& value);

// The text split at each separator (empty pieces kept).
std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace sim
