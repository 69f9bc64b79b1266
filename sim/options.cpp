/*
 * Turns the simulator's command line into an Options record. parse_options walks the arguments as
 * name and value pairs and hands each value to the small parser for that option, which returns
 * false on malformed or out-of-range text. Those parsers rest on split, parse_number and
 * parse_integer, which accept a piece only when the whole of it is a number. The first failure
 * stops the walk with a message. Values are stored while parsing goes on, so after a false return
 * the record may be partly filled and is not to be used.
 */
#include "options.h"

#include <charconv>
#include <cmath>
#include <map>
#include <utility>

namespace sim {

// The result has at least one piece, even for an empty text, so callers may read element 0
// unchecked. "1,,2" gives "1", "" and "2". The pieces are views into the caller's text and must
// not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// from_chars takes no leading plus sign, so one is removed first. It stops at the first character
// it can't use, and comparing r.ptr with the end is what refuses "1.5x". It also reads "inf" and
// "nan", which isfinite turns away. The value may have been overwritten even when the result is
// false.
bool parse_number(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return !text.empty() && r.ec == std::errc{} && r.ptr == end && std::isfinite(value);
}

// A number too large for long long sets r.ec and is refused. Callers check their own ranges on the
// long long, before they narrow it to int.
bool parse_integer(std::string_view text, long long& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return !text.empty() && r.ec == std::errc{} && r.ptr == end;
}

// Success means 1 to MAX_MOTORS, so callers can index the motor arrays with motor - 1 without a
// further check.
static bool parse_motor(std::string_view text, int& motor) {
    long long m = 0;
    if (!parse_integer(text, m) || m < 1 || m > MAX_MOTORS) return false;
    motor = static_cast<int>(m);
    return true;
}

static bool parse_positions(std::string_view text, Options& o) {
    const auto parts = split(text, ',');
    // The size check keeps o.start[i] inside its array. Fewer positions are accepted, and the
    // motors not named keep their start position: "10,5" sets motors 1 and 2 only.
    if (parts.size() > MAX_MOTORS) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parse_number(parts[i], o.start[i])) return false;
    }
    return true;
}

static bool parse_timing(std::string_view text, Options& o) {
    if (text == "instant") {
        o.timing = Timing::INSTANT;
        return true;
    }
    const auto parts = split(text, ':');
    if (parts.size() != 2) return false;
    if (parts[0] == "polls") {
        long long n = 0;
        if (!parse_integer(parts[1], n) || n < 0 || n > 1000000) return false;
        o.timing = Timing::POLLS;
        o.polls = static_cast<int>(n);
        return true;
    }
    if (parts[0] == "real") {
        o.timing = Timing::REAL;
        return parse_number(parts[1], o.scale) && o.scale >= 0.0;
    }
    return false;
}

// m:steps-per-degree:steps-per-second[,...]
static bool parse_speeds(std::string_view text, Options& o) {
    // Each item sets one motor, and the others keep their defaults: "2:800:1000" changes index 1
    // alone. When a motor is named twice the later item wins. Both numbers must be positive, as
    // the model time of a move is distance times steps per degree divided by steps per second.
    for (const auto item : split(text, ',')) {
        const auto p = split(item, ':');
        int m = 0;
        double spd = 0.0, speed = 0.0;
        if (p.size() != 3 || !parse_motor(p[0], m) || !parse_number(p[1], spd) ||
            !parse_number(p[2], speed) || spd <= 0.0 || speed <= 0.0) {
            return false;
        }
        o.steps_per_degree[m - 1] = spd;
        o.steps_per_second[m - 1] = speed;
    }
    return true;
}

static bool parse_hard_limits(std::string_view text, Options& o) {
    for (const auto item : split(text, ',')) {
        const auto p = split(item, ':');
        HardLimit h;
        if (p.size() != 3 || !parse_motor(p[0], h.motor) || !parse_number(p[1], h.low) ||
            !parse_number(p[2], h.high)) {
            return false;
        }
        // Limits are appended, so several items or repeated options for one motor are all kept.
        o.hard_limits.push_back(h);
    }
    return true;
}

static bool parse_senses(std::string_view text, Options& o) {
    const auto parts = split(text, ',');
    if (parts.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        // The comparison with 1.0 is exact, which is sound here because 1 and -1 have exact
        // floating-point values.
        if (!parse_number(parts[i], o.senses[i]) || std::fabs(o.senses[i]) != 1.0) return false;
    }
    return true;
}

static bool parse_query_name(std::string_view text, std::string& query) {
    // Both "?CNT;" and "CNT" are accepted and stored as "CNT". The length test comes first because
    // front() and back() must not be called on an empty text.
    if (text.size() >= 2 && text.front() == '?' && text.back() == ';') {
        text = text.substr(1, text.size() - 2);
    }
    if (text != "P" && text != "S" && text != "IO" && text != "CNT" && text != "GETP") {
        return false;
    }
    query = text;
    return true;
}

// KIND[:ARG][@N][/QUERY]
static bool parse_fault(std::string_view text, Options& o) {
    // The optional parts are peeled off from the right, so what remains for the map is KIND[:ARG].
    // "late:300@2/S" first gives query "S", then nth 2, then the pieces "late" and "300", so arg
    // becomes 300.
    FaultRequest f;
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        if (!parse_query_name(text.substr(slash + 1), f.query)) return false;
        text = text.substr(0, slash);
    }
    if (const auto at = text.find('@'); at != std::string_view::npos) {
        long long n = 0;
        // 0 is refused because nth 0 is the stored form of "every matching exchange", which is
        // what leaving out @N gives.
        if (!parse_integer(text.substr(at + 1), n) || n < 1 || n > 1000000000) return false;
        f.nth = static_cast<int>(n);
        text = text.substr(0, at);
    }
    const auto p = split(text, ':');
    static const std::map<std::string_view, FaultKind> kinds = {
        {"silent", FaultKind::SILENT},
        {"empty", FaultKind::EMPTY},
        {"garbled", FaultKind::GARBLED},
        {"late", FaultKind::LATE},
        {"split", FaultKind::SPLIT},
        {"doubled", FaultKind::DOUBLED},
        {"short-count", FaultKind::SHORT_COUNT},
        {"limit", FaultKind::LIMIT},
        {"never-idle", FaultKind::NEVER_IDLE},
        {"dead", FaultKind::DEAD},
    };
    const auto kind = kinds.find(p[0]);
    if (kind == kinds.end()) return false;
    f.kind = kind->second;
    const bool takes_arg = f.kind == FaultKind::LATE || f.kind == FaultKind::LIMIT;
    // The number of pieces must match the kind exactly: "late" without its milliseconds is
    // refused, and so is "silent:5".
    if (p.size() != (takes_arg ? 2u : 1u)) return false;
    if (takes_arg) {
        long long a = 0;
        if (!parse_integer(p[1], a) || a < 0 || a > 600000) return false;
        // The general range above suits the milliseconds of "late"; a motor number needs this
        // narrower one.
        if (f.kind == FaultKind::LIMIT && (a < 1 || a > MAX_MOTORS)) return false;
        f.arg = static_cast<int>(a);
    }
    o.faults.push_back(f);
    return true;
}

// c1,c2,...: at least one count, each 0 to 99999 (what the count array's field holds).
static bool parse_counts(std::string_view text, Options& o) {
    std::vector<int> counts;
    // An empty text still yields one empty piece, which parse_integer refuses, so a stored list
    // holds at least one count.
    for (const auto item : split(text, ',')) {
        long long c = 0;
        if (!parse_integer(item, c) || c < 0 || c > 99999) return false;
        counts.push_back(static_cast<int>(c));
    }
    // Each --counts adds a list of its own and does not extend the one before, because a run is
    // matched to a list by its number of points.
    o.scripted_counts.push_back(std::move(counts));
    return true;
}

bool parse_options(const std::vector<std::string_view>& args, Options& o, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view name = args[i];
        // This is the one option without a value. It is handled before the check for a following
        // argument, so it may stand last on the command line.
        if (name == "--theta-axis") {
            o.theta_axis = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = "option " + std::string(name) + " needs a value";
            return false;
        }
        // The next argument is taken as the value whatever it looks like, and i moves past it so
        // that it is not read as an option name.
        const std::string_view v = args[++i];
        bool ok = true;
        double x = 0.0;
        long long n = 0;
        if (name == "--link") {
            o.link = v;
        } else if (name == "--motors") {
            ok = parse_integer(v, n) && (n == 4 || n == 6);
            // The value is stored before ok is tested, here and in branches below; a refused one
            // does no harm because the function then returns false.
            o.motors = static_cast<int>(n);
        } else if (name == "--positions") {
            ok = parse_positions(v, o);
        } else if (name == "--timing") {
            ok = parse_timing(v, o);
        } else if (name == "--speeds") {
            ok = parse_speeds(v, o);
        } else if (name == "--hard-limits") {
            ok = parse_hard_limits(v, o);
        } else if (name == "--senses") {
            ok = parse_senses(v, o);
        } else if (name == "--rate") {
            ok = parse_number(v, o.rate) && o.rate >= 0.0;
        } else if (name == "--crystal") {
            o.crystal = v;
        } else if (name == "--seed") {
            ok = parse_integer(v, n) && n >= 0;
            o.seed = static_cast<unsigned long long>(n);
        } else if (name == "--shutter-stuck") {
            ok = v == "open" || v == "closed";
            o.shutter_stuck = v == "open" ? ShutterStuck::OPEN : ShutterStuck::CLOSED;
        } else if (name == "--fault") {
            ok = parse_fault(v, o);
        } else if (name == "--counts") {
            ok = parse_counts(v, o);
        } else if (name == "--transcript") {
            o.transcript = v;
        } else if (name == "--max-seconds") {
            ok = parse_number(v, x) && x > 0.0;
            o.max_seconds = x;
        } else {
            error = "unknown option " + std::string(name);
            return false;
        }
        if (!ok) {
            error = "bad value for " + std::string(name) + ": " + std::string(v);
            return false;
        }
    }
    // Tested after the loop because options may come in any order. An empty value for --link
    // counts as missing too.
    if (o.link.empty()) {
        error = "--link PATH is required";
        return false;
    }
    return true;
}

}  // namespace sim
