// Which of the requested faults act on each exchange, and how a reply is spoiled on the wire.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "controller.h"
#include "options.h"

namespace sim {

// The faults acting on one query exchange.
struct ExchangeFaults {
    ContentFaults content;
    bool silent = false;
    bool empty = false;
    bool garbled = false;
    bool split = false;
    bool doubled = false;
    int late_ms = 0;
};

class FaultPlan {
  public:
    explicit FaultPlan(std::vector<FaultRequest> faults) : faults_(std::move(faults)) {}
    // Counts one query exchange (the query's name: "P", "S", "IO", "CNT", "GETP" or another) for
    // every fault that concerns it; the faults that act on this one.
    ExchangeFaults exchange(std::string_view query);
    // A "dead" fault has acted: nothing is answered any more.
    bool dead() const { return dead_; }

  private:
    std::vector<FaultRequest> faults_;
    std::vector<int> seen_ = std::vector<int>(faults_.size(), 0);
    bool dead_ = false;
};

// Undecodable text that stands in for a garbled reply line.
inline constexpr std::string_view GARBLED_LINE = "#?GARBLED?#";
inline constexpr std::string_view GARBLED_COUNT = "#?#?#";

// The reply lines as the spoiled controller sends them (silent: none; empty: one empty line;
// garbled: every line but a count array's "CEND" replaced; doubled: the reply twice).
std::vector<std::string> spoiled(std::vector<std::string> reply, std::string_view query,
                                 const ExchangeFaults& f);

}  // namespace sim
