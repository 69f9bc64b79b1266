// The search of INDC over pairs of selected reflections, run on several threads: the pairs are
// planned in the search's order, searched at once, and their results taken in that order, so the
// answer is the one a single thread finds.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "crystal/indexing_trials.h"
#include "crystal/vectors.h"

namespace crystal {

// A trial: two index triples given to two selected reflections, and what it indexes.
struct Candidate {
    int count = 0;  // selected reflections indexed
    Hkl h1{};
    Hkl h2{};
    int i1 = 0;  // positions in the selection
    int i2 = 0;
    Mat3 ub{};  // its orientation matrix
};

// A pair of selected reflections whose index pairs are searched, in the search's order.
struct PairTask {
    int i1 = 0;  // positions in the selection
    int i2 = 0;
    float phi_obs = 0.0F;      // degrees between their observed directions
    std::array<int, 3> lim{};  // index limits of the pair
    long long pairs = 0;       // index pairs to compare in this pair and all before it
};

// How the search ends when no trial before the given pair indexes all it can: after its
// report, with a message and no report (an absurd search stopped), or with the message of
// two reflections at 2theta 0.
enum class Close { report, stopped, zero_two_theta };
struct Ending {
    std::size_t at = std::numeric_limits<std::size_t>::max();  // the first pair not searched
    Close close = Close::report;
    std::string why;  // of a stop
    bool tolerances_help = false;
};

// What the search of one pair gives.
struct PairResult {
    Candidate best;          // its first trial that indexes most, when that could be the answer
    long long trials = 0;    // its trial matrices, the index pairs that fit the observed angle
    long long ended_at = 0;  // the trial that indexes all a trial can, counted from 1; 0: none
    std::atomic<bool> done{false};
};

// The state of one search. The pairs are searched by several threads at once; the answer is
// still the first trial in the search's order that indexes most, as one thread finds it.
struct Search {
    Selection obs{};
    std::array<int, 3> box{};  // index limits of every pair together
    bool boxed = false;
    // The most reflections a trial can index: the search that reaches it has found what the
    // rest of it could not beat.
    int reachable = 0;
    Mat3 binv{};           // inverse of B
    float cos_tol = 0.0F;  // cosine of the angle tolerance
    std::vector<PairTask> tasks;
    Ending ending;
    std::unique_ptr<PairResult[]> results;  // one per task
    // The rank (count, then earlier pair) of the best trial found so far by any thread: a
    // trial that cannot pass it is not counted through.
    std::atomic<std::uint64_t> best_rank{0};
    // The first pair with a trial that indexes all a trial can: later pairs are not needed.
    std::atomic<std::size_t> last_needed{std::numeric_limits<std::size_t>::max()};
    std::atomic<std::size_t> next_task{0};
    std::atomic<bool> settled{false};  // the answer is known: every thread stops
    long long max_trials = 0;          // trial matrices of the threads the search runs on
    std::mutex mutex;                  // with `finished`: a pair's search ended
    std::condition_variable finished;
    bool go = false;  // with `mutex` and `started`: the pairs are planned, the threads may begin
    std::condition_variable started;
};

// The pairs to search, in the search's order, up to the first at which the search would end
// before its report; the index triples that fit each reflection are formed here, once.
void plan_pairs(Search& search);
// Runs the pairs' searches on the threads; returns the pair whose trial indexed all that a
// trial can, or the number of pairs when none did.
std::size_t run_pairs(Search& search);
// The first trial in the search's order that indexes most, among the pairs up to `end`.
Candidate best_of(const Search& search, std::size_t end);

}  // namespace crystal
