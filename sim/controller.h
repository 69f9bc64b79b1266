// The SMC9000 controller as the program sees it over the wire: motor positions and status, the
// stored command group run by "START:;" (moves together, or a main program calling a counting
// subroutine), the count array, the shutter, filter and half slits.
#pragma once

#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "crystal_model.h"
#include "options.h"

namespace sim {

using Positions = std::array<double, MAX_MOTORS>;

// Faults of the reply's content that act on one exchange.
struct ContentFaults {
    bool short_count = false;  // the count array one line short
    int limit_motor = 0;       // motor whose limit switch the status shows (0 none)
    bool never_idle = false;   // the status shows the motors busy
};

// One stretch of a run: the motors go from `from` to `to` in `duration` model seconds, then
// the count array is cleared or gets `count`.
struct Segment {
    Positions from{};
    Positions to{};
    double duration = 0.0;
    double end = 0.0;  // model seconds from the start of the run to the end of this segment
    bool clear_counts = false;
    std::optional<int> count;
};

class Controller {
  public:
    Controller(const Options& options, std::optional<CrystalModel> crystal);

    // Handles one received line (CR and LF removed) at `now` wall seconds from the start: the
    // reply lines, none for a command that has no reply.
    std::vector<std::string> receive(std::string_view line, double now,
                                     const ContentFaults& faults = {});
    // The HARD LIMIT records of the moves started since the last call.
    std::vector<std::string> take_notes();

    // Present state, for tests and the transcript.
    Positions positions(double now) const;
    bool running(double now) const;
    bool shutter_open() const;
    int filter() const { return filter_; }
    int half_slit() const { return half_slit_; }
    const std::vector<int>& counts() const { return counts_; }

  private:
    struct Run {
        double start = 0.0;  // wall seconds
        int polls = 0;       // busy status polls answered
        std::vector<Segment> segments;
        double total = 0.0;  // model seconds
    };

    std::vector<std::string> query(std::string_view name, double now, const ContentFaults& f);
    void command(std::string_view line, double now);
    void start(double now);
    void stop(double now);
    void settle(double now);
    double model_time(double now) const;
    // Positions and count array after `t` model seconds of the present run.
    void replay(double t, Positions& pos, std::vector<int>* counts) const;
    int count(double seconds, const Positions& at);
    // A scripted count array of the run's length replaces the counts of its count lines.
    void script_counts(std::vector<Segment>& segments) const;
    void check_hard_limits(const Positions& target, const Positions& from);

    Options options_;
    std::optional<CrystalModel> crystal_;
    std::mt19937_64 random_;
    Positions pos_{};
    std::optional<Run> run_;
    std::vector<std::string> program_;  // lines stored since "CLR;", in order
    std::vector<int> counts_;
    bool shutter_ = false;  // commanded open
    int filter_ = 0;
    int half_slit_ = 0;
    std::vector<std::string> notes_;
};

}  // namespace sim
