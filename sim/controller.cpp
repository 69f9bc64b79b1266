/*
 * Simulates a motor and counter controller that is driven by text lines. Queries are answered at
 * once, a few commands act at once, and program lines are stored until "START:;". Starting decodes
 * the stored lines and plans them into timed segments, with the counts already worked out. While a
 * run lasts, positions and counts are not advanced step by step but recomputed by replaying the
 * segments up to the current model time. When the run ends or is stopped, one last replay writes
 * its outcome into pos_ and counts_, and the run is dropped.
 */
#include "controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

namespace sim {

namespace {

// One stored program line, decoded.
struct Statement {
    enum Kind {
        MOVE_ABSOLUTE,
        MOVE_RELATIVE,
        COUNT,
        CLEAR_COUNTS,
        CALL,
        SEPARATOR,
        END,
        LABEL,
        RETURN
    };
    // The default matters: decode() returns an untouched Statement for "NL;".
    Kind kind = SEPARATOR;
    int motor = 0;        // moves
    double value = 0.0;   // target, step or count time
    int label = 0;        // CALL, LABEL
    long long times = 0;  // CALL
};

// Most segments one run may make: a runaway program ends there.
constexpr std::size_t MAX_SEGMENTS = 100000;
// Deepest nesting of subroutine calls.
constexpr int MAX_DEPTH = 8;

// The text of `line` after `prefix`, or nullopt.
std::optional<std::string_view> after(std::string_view line, std::string_view prefix) {
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    return line.substr(prefix.size());
}

// The ramp field of a move line: two columns, a number right-justified (" 5", "10") or "**".
bool ramp_field(std::string_view f) {
    if (f.size() != 2) return false;
    if (f == "**") return true;
    long long n = 0;
    return parse_integer(f.front() == ' ' ? f.substr(1) : f, n) && n >= 0;
}

// The speed fields of a move line after its "S": a speed, or a speed, "L" and a top speed, "B"
// and a ramp.
bool speed_fields(std::string_view f) {
    long long n = 0;
    // Without an "L" the whole field must be one speed; with it the "B" part is required too.
    // "500L2000B 5" splits into 500, 2000 and the ramp " 5".
    const auto top = f.find('L');
    if (top == std::string_view::npos) return parse_integer(f, n);
    const std::string_view rest = f.substr(top + 1);
    const auto ramp = rest.find('B');
    return ramp != std::string_view::npos && parse_integer(f.substr(0, top), n) &&
           parse_integer(rest.substr(0, ramp), n) && ramp_field(rest.substr(ramp + 1));
}

// A move line: m ":" ["A"] x "S" speed [ "L" l "B" b ] ";". A line that only begins like one
// (the start of a line cut short, joined to the next line sent) is no statement.
std::optional<Statement> move_line(std::string_view line) {
    if (line.size() < 4 || line[1] != ':' || line.back() != ';') return std::nullopt;
    const int motor = line[0] - '0';
    if (motor < 1 || motor > MAX_MOTORS) return std::nullopt;
    // Drops the motor, the colon and the final semicolon: "2:A10.5S500;" leaves "A10.5S500".
    std::string_view rest = line.substr(2, line.size() - 3);
    Statement s;
    s.kind = Statement::MOVE_RELATIVE;
    if (!rest.empty() && rest.front() == 'A') {
        s.kind = Statement::MOVE_ABSOLUTE;
        rest.remove_prefix(1);
    }
    // The speed fields are checked for form but not kept; the planner takes its speeds from the
    // options.
    const auto speed = rest.find('S');
    if (speed == std::string_view::npos || !parse_number(rest.substr(0, speed), s.value) ||
        !speed_fields(rest.substr(speed + 1))) {
        return std::nullopt;
    }
    s.motor = motor;
    return s;
}

// Gives nullopt for a line that is no statement. command() uses that to choose what to store and
// start() decodes the stored lines again, so the result must depend on the text alone.
std::optional<Statement> decode(std::string_view line) {
    Statement s;
    if (line == "NL;") return s;
    if (line == "END;") {
        s.kind = Statement::END;
        return s;
    }
    if (line == "RET;") {
        s.kind = Statement::RETURN;
        return s;
    }
    if (line == "CCNT;") {
        s.kind = Statement::CLEAR_COUNTS;
        return s;
    }
    long long n = 0;
    if (auto label = after(line, "LIN"); label && label->ends_with(';')) {
        s.kind = Statement::LABEL;
        if (!parse_integer(label->substr(0, label->size() - 1), n)) return std::nullopt;
        s.label = static_cast<int>(n);
        return s;
    }
    // "GSB1*200;" calls label 1 200 times. Zero times is accepted and makes no pass; a negative
    // number is refused.
    if (auto call = after(line, "GSB"); call && call->ends_with(';')) {
        const auto parts = split(call->substr(0, call->size() - 1), '*');
        if (parts.size() != 2 || !parse_integer(parts[0], n)) return std::nullopt;
        s.kind = Statement::CALL;
        s.label = static_cast<int>(n);
        if (!parse_integer(parts[1], s.times) || s.times < 0) return std::nullopt;
        return s;
    }
    if (auto t = after(line, "CNT"); t && t->ends_with(';')) {
        s.kind = Statement::COUNT;
        if (!parse_number(t->substr(0, t->size() - 1), s.value) || s.value < 0.0) {
            return std::nullopt;
        }
        return s;
    }
    return move_line(line);
}

// Turns a stored program into the segments of its run.
class Planner {
  public:
    // The program and the options are held by reference and must outlive the planner; the start
    // position is copied and moves on with the plan.
    Planner(const std::vector<Statement>& program, const Positions& start, const Options& options)
        : program_(program), pos_(start), options_(options) {
        // A label maps to the line after it, where its subroutine starts. emplace keeps the first
        // of two equal labels.
        for (std::size_t i = 0; i < program.size(); ++i) {
            if (program[i].kind == Statement::LABEL) labels_.emplace(program[i].label, i + 1);
        }
    }

    // Runs the main program (the lines up to "END;"); `count` gives the counts of a CNT line.
    template <class Count>
    std::vector<Segment> plan(Count&& count) {
        // The flush afterwards emits moves that no later line has forced out. The segments are
        // then moved away, so a planner serves for one plan.
        execute(0, 0, count);
        flush();
        return std::move(segments_);
    }

  private:
    template <class Count>
    void execute(std::size_t at, int depth, Count& count) {
        for (; at < program_.size() && segments_.size() < MAX_SEGMENTS; ++at) {
            const Statement& s = program_[at];
            switch (s.kind) {
                case Statement::MOVE_ABSOLUTE:
                case Statement::MOVE_RELATIVE: {
                    const int m = s.motor - 1;
                    // A relative move adds to a target already loaded, not to the position: from
                    // 10, two steps of 1 load 11 and then 12, and become one segment from 10 to
                    // 12.
                    const double base = target_[m] ? *target_[m] : pos_[m];
                    target_[m] = s.kind == Statement::MOVE_ABSOLUTE ? s.value : base + s.value;
                    break;
                }
                case Statement::COUNT: {
                    // Pending moves must become a segment first, so that the count is taken where
                    // they end.
                    flush();
                    Segment g{pos_, pos_, s.value, 0.0, false, count(s.value, pos_)};
                    segments_.push_back(g);
                    break;
                }
                case Statement::CLEAR_COUNTS: {
                    flush();
                    // The clearing is only marked here; it takes effect when a replay passes this
                    // segment.
                    Segment g{pos_, pos_, 0.0, 0.0, true, std::nullopt};
                    segments_.push_back(g);
                    break;
                }
                case Statement::CALL: {
                    flush();
                    const auto label = labels_.find(s.label);
                    // An unknown label, or a call made at depth 8, is skipped, and the program
                    // goes on with the next line.
                    if (label == labels_.end() || depth >= MAX_DEPTH) break;
                    for (long long i = 0; i < s.times && segments_.size() < MAX_SEGMENTS; ++i) {
                        execute(label->second, depth + 1, count);
                        // Ends the pass with its own moves done, so that they do not merge with
                        // those of the next pass.
                        flush();
                    }
                    break;
                }
                case Statement::END:
                // Both leave the current level only: an END met in a subroutine goes back to the
                // caller.
                case Statement::RETURN:
                    return;
                case Statement::LABEL:
                    // The main program ends where the first subroutine begins.
                    if (depth == 0) return;
                    // Within a subroutine a further label is passed over, so a body without "RET;"
                    // runs on into the next one.
                    break;
                case Statement::SEPARATOR:
                    // Nothing is flushed here, so moves on both sides of a separator still join in
                    // one segment.
                    break;
            }
        }
    }

    // The moves loaded so far run together as one segment.
    void flush() {
        Segment g{pos_, pos_, 0.0, 0.0, false, std::nullopt};
        bool any = false;
        for (int m = 0; m < MAX_MOTORS; ++m) {
            if (!target_[m]) continue;
            any = true;
            g.to[m] = *target_[m];
            const double seconds = std::fabs(g.to[m] - g.from[m]) * options_.steps_per_degree[m] /
                                   options_.steps_per_second[m];
            // The slowest motor sets the time: with moves of 2 s and 1 s the segment lasts 2 s,
            // and replay() spreads both evenly over it.
            g.duration = std::max(g.duration, seconds);
            target_[m].reset();
        }
        // No segment without a loaded move, but a move to the present position still makes one, of
        // zero length.
        if (!any) return;
        pos_ = g.to;
        segments_.push_back(g);
    }

    const std::vector<Statement>& program_;
    Positions pos_;
    const Options& options_;
    std::map<int, std::size_t> labels_;
    // An empty entry means that no move is loaded for that motor.
    std::array<std::optional<double>, MAX_MOTORS> target_{};
    std::vector<Segment> segments_;
};

std::string fixed3(double x) {
    // Rounding comes before the zero test, so that -0.0004 is caught by it as well.
    double r = std::round(x * 1000.0) / 1000.0;
    if (r == 0.0) r = 0.0;  // no "-0.000"
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", r);
    return text;
}

}  // namespace

Controller::Controller(const Options& options, std::optional<CrystalModel> crystal)
    : options_(options), crystal_(std::move(crystal)), random_(options.seed), pos_(options.start) {
    // The senses in the options replace those that came with the crystal model.
    if (crystal_) crystal_->senses = options_.senses;
}

// A stuck shutter overrides the commanded state, which shutter_ still remembers.
bool Controller::shutter_open() const {
    switch (options_.shutter_stuck) {
        case ShutterStuck::OPEN:
            return true;
        case ShutterStuck::CLOSED:
            return false;
        case ShutterStuck::NONE:
            break;
    }
    return shutter_;
}

// Seconds of the run's own time that have passed, from 0 to its total. By polls, a 10 s run with 4
// polls stands at 2.5 s after the first; in real timing a scale of 0.1 makes it pass ten times as
// fast.
double Controller::model_time(double now) const {
    if (!run_) return 0.0;
    switch (options_.timing) {
        case Timing::INSTANT:
            return run_->total;
        case Timing::POLLS:
            // Returns the exact total at the last poll, and keeps a setting of 0 polls from
            // reaching the division.
            if (run_->polls >= options_.polls) return run_->total;
            return run_->total * run_->polls / options_.polls;
        case Timing::REAL:
            if (options_.scale <= 0.0) return run_->total;
            return std::min(run_->total, (now - run_->start) / options_.scale);
    }
    return run_->total;
}

bool Controller::running(double now) const {
    if (!run_) return false;
    // Judged by polls and not by time, so that even a run of zero length stays busy for the set
    // number of polls.
    if (options_.timing == Timing::POLLS) return run_->polls < options_.polls;
    return model_time(now) < run_->total;
}

// Needs a run. Segments that end at or before t count in full, with their clearing and their
// count; the one in progress gives only a position between its ends. Each call starts from the
// first segment, so replaying into counts_ twice would add the same counts again.
void Controller::replay(double t, Positions& pos, std::vector<int>* counts) const {
    for (const Segment& g : run_->segments) {
        if (t < g.end) {
            // With an end of 12, a duration of 4 and t at 9, the fraction is (9 - 8) / 4 = 0.25. A
            // zero-length segment ends where the one before it did, so t has already passed it and
            // the duration here is not 0.
            const double f = (t - (g.end - g.duration)) / g.duration;
            for (int m = 0; m < MAX_MOTORS; ++m) pos[m] = g.from[m] + (g.to[m] - g.from[m]) * f;
            return;
        }
        pos = g.to;
        if (counts && g.clear_counts) counts->clear();
        if (counts && g.count) counts->push_back(*g.count);
    }
}

Positions Controller::positions(double now) const {
    Positions p = pos_;
    if (run_) replay(model_time(now), p, nullptr);
    return p;
}

// Dropping the run right after the replay keeps its counts from being added a second time.
void Controller::settle(double now) {
    if (!run_ || running(now)) return;
    replay(run_->total, pos_, &counts_);
    run_.reset();
}

// Freezes the motors where they are. A count in progress is lost, and the segments after it never
// happen.
void Controller::stop(double now) {
    if (!run_) return;
    replay(model_time(now), pos_, &counts_);
    run_.reset();
}

int Controller::count(double seconds, const Positions& at) {
    double counts = 0.0;
    if (!crystal_) {
        // Without a crystal the count is exact, with no noise, and the shutter plays no part.
        counts = std::round(options_.rate * seconds);
    } else if (shutter_open()) {
        // With a theta axis half of at[0] is taken off: 30 and 15 give an omega of 0.
        const double omega = options_.theta_axis ? at[1] - at[0] / 2.0 : at[1];
        const double rate = count_rate(*crystal_, {at[0], omega, at[2], at[3]});
        // A Poisson distribution needs a mean above zero, hence the tiny floor.
        std::poisson_distribution<long long> noise(std::max(rate * seconds, 1e-9));
        counts = static_cast<double>(noise(random_));
    }
    // The upper limit keeps a count within the five columns that the CNT answer prints.
    return static_cast<int>(std::clamp(counts, 0.0, 99999.0));
}

// The first script with as many entries as the run has counts replaces them in order; if none
// fits, the computed counts stay.
void Controller::script_counts(std::vector<Segment>& segments) const {
    const auto n = static_cast<std::size_t>(
        std::count_if(segments.begin(), segments.end(), [](const Segment& g) { return g.count; }));
    for (const std::vector<int>& script : options_.scripted_counts) {
        if (script.size() != n) continue;
        auto c = script.begin();
        for (Segment& g : segments) {
            if (g.count) g.count = *c++;
        }
        return;
    }
}

// Only notes the violation; the move itself is still made. A motor that the segment does not move
// is not reported, even if it stands outside its limits, and the limits themselves are allowed.
void Controller::check_hard_limits(const Positions& target, const Positions& from) {
    for (const HardLimit& h : options_.hard_limits) {
        const double x = target[h.motor - 1];
        if (x == from[h.motor - 1] || (x >= h.low && x <= h.high)) continue;
        notes_.push_back("HARD LIMIT motor " + std::to_string(h.motor) + " to " + fixed3(x) +
                         " outside " + fixed3(h.low) + " to " + fixed3(h.high));
    }
}

void Controller::start(double now) {
    // Must come first: it brings pos_ up to date, and the plan starts from there.
    stop(now);
    std::vector<Statement> program;
    // command() stores only lines that decode, so there is a value to dereference.
    for (const std::string& line : program_) program.push_back(*decode(line));
    Planner planner(program, pos_, options_);
    Run run;
    run.start = now;
    // The counts are drawn now, in program order, so the shutter as it stands at the start decides
    // them for the whole run.
    run.segments = planner.plan([this](double t, const Positions& at) { return count(t, at); });
    script_counts(run.segments);
    // The same sums end every segment and the run, so the run's end completes them all.
    for (Segment& g : run.segments) {
        run.total += g.duration;
        g.end = run.total;
        check_hard_limits(g.to, g.from);
    }
    run_ = std::move(run);
    // as the controller, which keeps its stored lines, moves too, until "CLR;"
    settle(now);
}

// Hands over the notes and leaves the list empty, so each is delivered once.
std::vector<std::string> Controller::take_notes() {
    return std::exchange(notes_, {});
}

std::vector<std::string> Controller::query(std::string_view name, double now,
                                           const ContentFaults& f) {
    if (name == "P") {
        const Positions p = positions(now);
        std::string line;
        for (int m = 0; m < options_.motors; ++m) (line += ':') += fixed3(p[m]);
        return {line};
    }
    if (name == "S") {
        // Read before the poll is counted: with 2 polls, two answers say busy and the third idle.
        const bool busy = running(now) || f.never_idle;
        if (run_ && options_.timing == Timing::POLLS && running(now)) ++run_->polls;
        std::string line;
        for (int m = 1; m <= options_.motors; ++m) {
            // Bit 0 is set when idle and 4 is added for the motor at its limit: two idle motors,
            // the second at its limit, answer ":1;:5;".
            const int status = (busy ? 0 : 1) | (m == f.limit_motor ? 4 : 0);
            ((line += ':') += std::to_string(status)) += ';';
        }
        settle(now);
        return {line};
    }
    if (name == "IO") return {shutter_open() ? "1" : "0"};
    if (name == "CNT") {
        // Works on a copy, to which a run in progress adds the counts it has finished so far;
        // counts_ itself changes only when the run is settled or stopped.
        std::vector<int> c = counts_;
        if (run_) {
            Positions unused{};
            replay(model_time(now), unused, &c);
        }
        if (f.short_count && !c.empty()) c.pop_back();
        std::vector<std::string> lines;
        for (int n : c) {
            char text[16];
            std::snprintf(text, sizeof text, "%5d", n);
            lines.emplace_back(text);
        }
        lines.emplace_back("CEND");
        return lines;
    }
    if (name == "GETP") {
        std::vector<std::string> lines = program_;
        lines.emplace_back("?END;");
        return lines;
    }
    return {"ERR"};
}

void Controller::command(std::string_view line, double now) {
    if (line == "Q;") {
        stop(now);
        return;
    }
    if (line == "IO1;" || line == "IO0;") {
        shutter_ = line == "IO1;";
        return;
    }
    if (line == "CLR;") {
        // A run in progress goes on, since it has its own segments.
        program_.clear();
        return;
    }
    if (line == "START:;") {
        start(now);
        return;
    }
    if (auto f = after(line, "*FI"); f && f->size() == 2 && f->back() == ';') {
        // A character that is no digit is ignored, and the line is not stored either.
        if (f->front() >= '0' && f->front() <= '9') filter_ = f->front() - '0';
        return;
    }
    if (auto s = after(line, "*HS"); s && s->size() == 2 && s->back() == ';') {
        if (s->front() >= '0' && s->front() <= '9') half_slit_ = s->front() - '0';
        return;
    }
    if (auto p = after(line, "POS"); p && p->size() > 3 && (*p)[1] == ':' && p->ends_with(';')) {
        const int m = (*p)[0] - '0';
        double x = 0.0;
        // "POS2:15.5;" gives motor 2 and "15.5". A bad motor or number returns before the stop, so
        // it leaves a run undisturbed.
        if (m < 1 || m > MAX_MOTORS || !parse_number(p->substr(2, p->size() - 3), x)) return;
        // The run must end before the position is set, or its last replay would overwrite the new
        // value.
        stop(now);
        pos_[m - 1] = x;
        return;
    }
    // Everything else that the controller understands is stored until "START:;".
    if (decode(line)) program_.emplace_back(line);
}

std::vector<std::string> Controller::receive(std::string_view line, double now,
                                             const ContentFaults& faults) {
    // Settled before anything else, so that the line meets the final positions and counts of a run
    // that has ended meanwhile.
    settle(now);
    if (line == "\x06") return {};
    if (!line.empty() && line.front() == '?') {
        std::string_view name = line.substr(1);
        if (name.ends_with(';')) name.remove_suffix(1);
        // Whatever follows GETP in the query is dropped, and the whole program is listed.
        if (name.starts_with("GETP")) name = "GETP";
        return query(name, now, faults);
    }
    command(line, now);
    // Commands get no answer, not even one that was refused.
    return {};
}

}  // namespace sim
