/*
 * Decides which requested faults act on a query exchange, and alters the reply lines accordingly.
 * FaultPlan::exchange must run once per query, in order, since its counters in seen_ pick the nth
 * occurrence; its result then goes to spoiled. Splitting, delay and the dead state are not applied
 * by spoiled and are left to the caller.
 */
#include "faults.h"

namespace sim {

// Whether a fault of this kind concerns an exchange of the named query.
static bool concerns(const FaultRequest& f, std::string_view query) {
    if (!f.query.empty() && f.query != query) return false;
    switch (f.kind) {
        case FaultKind::SHORT_COUNT:
            return query == "CNT";
        case FaultKind::LIMIT:
        case FaultKind::NEVER_IDLE:
            return query == "S";
        default:
            return true;
    }
}

ExchangeFaults FaultPlan::exchange(std::string_view query) {
    ExchangeFaults e;
    for (std::size_t i = 0; i < faults_.size(); ++i) {
        const FaultRequest& f = faults_[i];
        if (!concerns(f, query)) continue;
        // Counted before the nth test, so skipped exchanges count too. With nth = 2 the first
        // matching exchange passes, the second is hit and later ones pass; nth = 0 hits each one.
        ++seen_[i];
        if (f.nth != 0 && seen_[i] != f.nth) continue;
        switch (f.kind) {
            case FaultKind::SILENT:
                e.silent = true;
                break;
            case FaultKind::EMPTY:
                e.empty = true;
                break;
            case FaultKind::GARBLED:
                e.garbled = true;
                break;
            case FaultKind::LATE:
                // Delays of several faults add up, whereas for limit_motor the last fault in the
                // list wins.
                e.late_ms += f.arg;
                break;
            case FaultKind::SPLIT:
                e.split = true;
                break;
            case FaultKind::DOUBLED:
                e.doubled = true;
                break;
            case FaultKind::SHORT_COUNT:
                e.content.short_count = true;
                break;
            case FaultKind::LIMIT:
                e.content.limit_motor = f.arg;
                break;
            case FaultKind::NEVER_IDLE:
                e.content.never_idle = true;
                break;
            case FaultKind::DEAD:
                // Stays set for good and is not marked in e, so it has to be read through dead().
                dead_ = true;
                break;
        }
    }
    return e;
}

std::vector<std::string> spoiled(std::vector<std::string> reply, std::string_view query,
                                 const ExchangeFaults& f) {
    // Silent outranks empty, and both outrank the changes below.
    if (f.silent) return {};
    if (f.empty) return {""};
    if (f.garbled) {
        const bool count_array = query == "CNT";
        for (std::size_t i = 0; i < reply.size(); ++i) {
            // Keeps the closing line, so 12, 15, CEND becomes two garbled counts and CEND.
            if (count_array && i + 1 == reply.size()) break;
            reply[i] = count_array ? GARBLED_COUNT : GARBLED_LINE;
        }
    }
    if (f.doubled) {
        // Copied first, because inserting a vector's own range into itself is not allowed.
        const std::vector<std::string> once = reply;
        reply.insert(reply.end(), once.begin(), once.end());
    }
    return reply;
}

}  // namespace sim
