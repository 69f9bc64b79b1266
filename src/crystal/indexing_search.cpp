#include "crystal/indexing_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/indexing.h"
#include "crystal/matrix.h"
#include "runtime/format.h"

namespace crystal {

using runtime::I;

// Bounds of time of the search, counted per thread that it runs on. The index pairs compared and
// the trial matrices grow with the squares of the index triples that fit one reflection's 2theta,
// which grow with the cube of the cell edge and with the 2theta tolerance: only an absurd search
// passes a bound. A thread compares about 6E8 index pairs a second, and a trial matrix costs it
// at most about 1.4 microseconds (60 reflections, none of them indexed yet), so that a search
// stopped by either is stopped after about two minutes on any machine.
static constexpr long long PAIRS_PER_THREAD = 78125000000;
static constexpr long long TRIALS_PER_THREAD = 93750000;

// A trial's rank: more reflections first, then the earlier pair. Within one pair the trials
// are tried in order, so a later one must index more than the pair's best.
static std::uint64_t rank(int count, std::size_t task) {
    return (static_cast<std::uint64_t>(count) << 32) | (0xFFFFFFFFU - task);
}
static int count_of(std::uint64_t r) {
    return static_cast<int>(r >> 32);
}

// What one pair of observed reflections gives every trial of it: the observed triad and each
// selected reflection's direction in that triad's frame (the trial's triad of calculated
// directions then carries it into the crystal's Cartesian frame), with the order in which a
// trial's reflections are looked at: the pair's own two last, as they fit by construction.
struct PairFrame {
    int i1 = 0;
    int i2 = 0;
    Mat3 tphi{};
    std::array<Vec3, core::MAX_REFLECTIONS> w{};
    std::array<int, core::MAX_REFLECTIONS> order{};
};

// The search stops at the pair that would be searched next, unless a trial before it indexes
// all that a trial can.
static void stop_at_next_pair(Search& search, const std::string& why, bool tolerances_help) {
    search.ending = {search.tasks.size(), Close::stopped, why, tolerances_help};
}

// The box that holds the index limits of every pair: those of the largest listed 2theta (the
// limits fall again beyond 178 degrees, so every reflection's own are taken).
static bool search_box(Search& search) {
    if (search.boxed) return true;
    for (int n = 1; n <= INDC_STATE.NSEL; ++n) {
        std::array<int, 3> lim{};
        if (!index_limits(std::abs(search.obs[n - 1].angles(1)), lim)) {
            stop_at_next_pair(
                search,
                "index limits beyond" + I(MAX_INDEX_LIMIT, 4) + " for this cell and wavelength",
                false);
            return false;
        }
        for (std::size_t k = 0; k < 3; ++k) search.box[k] = std::max(search.box[k], lim[k]);
    }
    search.boxed = true;
    return true;
}

// The fits of a reflection within the limits of one pair, laid out for the comparison of
// angles: G* h by components and the square root of h' G* h, in blocks of BLOCK values (the
// places that pad the last block compare false).
struct Side {
    static constexpr std::size_t BLOCK = 4;
    std::vector<const Fit*> fits;
    std::vector<float> gx, gy, gz, root;
};

static bool is_within(const Fit& f, const std::array<int, 3>& lim) {
    return std::abs(f.h(1)) <= static_cast<float>(lim[0]) &&
           std::abs(f.h(2)) <= static_cast<float>(lim[1]) &&
           std::abs(f.h(3)) <= static_cast<float>(lim[2]);
}

static std::size_t count_within(const std::vector<Fit>& fits, const std::array<int, 3>& lim) {
    return static_cast<std::size_t>(std::count_if(
        fits.begin(), fits.end(), [&lim](const Fit& f) { return is_within(f, lim); }));
}

static Side within(const std::vector<Fit>& fits, const std::array<int, 3>& lim) {
    Side side;
    for (const Fit& f : fits) {
        if (is_within(f, lim)) {
            side.fits.push_back(&f);
            side.gx.push_back(f.gh(1));
            side.gy.push_back(f.gh(2));
            side.gz.push_back(f.gh(3));
            side.root.push_back(f.root);
        }
    }
    const std::size_t padded = (side.fits.size() + Side::BLOCK - 1) / Side::BLOCK * Side::BLOCK;
    side.gx.resize(padded, 0.0F);
    side.gy.resize(padded, 0.0F);
    side.gz.resize(padded, 0.0F);
    side.root.resize(padded, std::numeric_limits<float>::quiet_NaN());
    return side;
}

// The fits k to k + 3 of the side whose angle to h may lie within the window of cosines
// [low, high] (times the root of h' G* h), as bits 0 to 3; the exact test decides for them.
// The four are compared at once, in the compiler's vector lanes.
static unsigned near_fits(const Hkl& h, float low, float high, const Side& side, std::size_t k) {
    using Lanes = float __attribute__((vector_size(Side::BLOCK * sizeof(float))));
    using Mask = int __attribute__((vector_size(Side::BLOCK * sizeof(int))));
    const auto lanes = [k](const std::vector<float>& v) {
        Lanes l;
        std::memcpy(&l, &v[k], sizeof l);
        return l;
    };
    const Lanes s = h(1) * lanes(side.gx) + h(2) * lanes(side.gy) + h(3) * lanes(side.gz);
    const Lanes root = lanes(side.root);
    static_assert(Side::BLOCK == 4, "one bit per lane");
    const Mask m = (s >= low * root) & (s <= high * root) & Mask{1, 2, 4, 8};
    return static_cast<unsigned>(m[0] | m[1] | m[2] | m[3]);
}

// What a pair's search ends with: all its trials tried, a trial that indexes all that a trial
// can, more trials than the bound, or left because its trials are no longer needed.
enum class PairEnd { searched, all_indexed, stopped, left };

// What a quick look at a selected reflection under a trial tells.
enum class Look { indexed, missed, unsure };

// The reflection under the trial whose triad of calculated directions is tc, from its
// direction z carried into the crystal's Cartesian frame. The trial matrix is then
// tphi inverse(tc) B, taken here with the transposed triad for the inverse: its indices and
// direction differ from the trial's own by rounding only, so an index near a half, or a
// deviation near the tolerance, leaves the look unsure. Indices that are sure are the trial's
// own; h' G* h of them outside the reflection's window (wider than the fixed 2theta window)
// misses for sure.
static Look quick_look(const Search& search, const Observed& o, const Vec3& z) {
    if (o.d == 0.0F) return Look::missed;
    const Vec3 bz = product(search.binv, z);
    Hkl h;
    for (int i = 1; i <= 3; ++i) {
        const float x = bz(i) / o.d;
        const float r = std::round(x);
        if (!(std::abs(x - r) < 0.499F - 1.0E-5F * std::abs(x))) return Look::unsure;
        h(i) = r;
    }
    if (is_zero(h)) return Look::missed;
    const double q = MULTVMV(h, INDC_STATE.GSTAR, h);
    if (!(q >= o.q_low && q <= o.q_high)) return Look::missed;
    const Vec3 bh = product(CRYSTAL_BLOCK.BMAT, h);
    const float c = dot(z, bh) / (o.u_length * RLENGTH(bh));
    constexpr float MARGIN = 1.0E-5F;
    if (c >= search.cos_tol + MARGIN) return Look::indexed;
    if (c < search.cos_tol - MARGIN) return Look::missed;
    return Look::unsure;
}

// Whether the trial of the calculated triad tc of the given pair may rank above `floor`:
// false as soon as the misses that the quick looks are sure of leave too few.
static bool may_beat_best(const Search& search, const PairFrame& frame, const Mat3& tc,
                          std::size_t task, std::uint64_t floor) {
    const int nsel = INDC_STATE.NSEL;
    int possible = nsel;
    for (int k = 0; k < nsel; ++k) {
        const int n = frame.order[k];
        const Vec3 z = product(tc, frame.w[n - 1]);
        if (quick_look(search, search.obs[n - 1], z) != Look::missed) continue;
        if (rank(--possible, task) <= floor) return false;
    }
    return true;
}

// Raises the best rank of the search to r, unless another thread has passed it already.
static void raise_best(Search& search, std::uint64_t r) {
    std::uint64_t current = search.best_rank.load();
    while (current < r && !search.best_rank.compare_exchange_weak(current, r)) {
    }
}

// One candidate (h1, h2) of the pair: its trial matrix and count. The trial is built and
// counted exactly only when a quick look leaves it a chance to rank above the best so far.
static PairEnd try_candidate(Search& search, const Fit& f1, const Fit& f2, const PairFrame& frame,
                             std::size_t task) {
    PairResult& result = search.results[task];
    if (++result.trials > search.max_trials) return PairEnd::stopped;
    // Parallel calculated directions give no triad (as MAKEUB finds).
    if (RLENGTH(vector_product(f1.hc, f2.hc)) <= PARALLEL_SINE * f1.hc_length * f2.hc_length) {
        return PairEnd::searched;
    }
    const std::uint64_t floor = search.best_rank.load(std::memory_order_relaxed);
    if (!may_beat_best(search, frame, MAKEBASIS(f1.hc, f2.hc), task, floor)) {
        return PairEnd::searched;
    }
    Mat3 trial;
    if (MAKEUB(f1.h, f2.h, frame.tphi, trial) != 0) return PairEnd::searched;
    Mat3 inverse;
    float det = 0.0F;
    static_cast<void>(MINV(trial, inverse, det));  // a triad is never singular
    // The count that passes the floor: the floor's own from an earlier pair, one more from this
    // pair or a later one.
    const int wanted = count_of(floor) + (rank(count_of(floor), task) > floor ? 0 : 1);
    const int count = TESTREF(search.obs, trial, inverse, wanted);
    if (rank(count, task) <= floor) return PairEnd::searched;
    result.best = {count, f1.h, f2.h, frame.i1, frame.i2, trial};
    raise_best(search, rank(count, task));
    if (count < search.reachable) return PairEnd::searched;
    result.ended_at = result.trials;
    std::size_t last = search.last_needed.load();
    while (task < last && !search.last_needed.compare_exchange_weak(last, task)) {
    }
    return PairEnd::all_indexed;
}

// Whether the trials of the pair can no longer change the answer.
static bool not_needed(const Search& search, std::size_t task) {
    return search.settled.load(std::memory_order_relaxed) ||
           search.last_needed.load(std::memory_order_relaxed) < task;
}

// The frame of the pair i1, i2.
static std::unique_ptr<PairFrame> pair_frame(const Search& search, int i1, int i2) {
    auto frame = std::make_unique<PairFrame>();
    frame->i1 = i1;
    frame->i2 = i2;
    frame->tphi = MAKEBASIS(search.obs[i1 - 1].unit, search.obs[i2 - 1].unit);
    const Mat3 tphi_transposed = transposed(frame->tphi);
    const int nsel = INDC_STATE.NSEL;
    int k = 0;
    for (int n = 1; n <= nsel; ++n) {
        const Vec3& u = search.obs[n - 1].u;
        Vec3& w = frame->w[n - 1];
        w = product(tphi_transposed, u);
        if (n != i1 && n != i2) frame->order[k++] = n;
    }
    frame->order[k++] = i1;
    frame->order[k] = i2;
    return frame;
}

// Tries every index pair of the selected reflections of one task against the observed angle
// between them. The cosine of each index pair's angle is compared with the cosines of the
// tolerance window first (with a margin for rounding); only a pair near the window has its
// angle formed and tested as the search always has.
static PairEnd search_pair(Search& search, std::size_t task) {
    const PairTask& t = search.tasks[task];
    const int i1 = t.i1;
    const int i2 = t.i2;
    const float phi_obs = t.phi_obs;
    const std::array<int, 3>& lim = t.lim;
    const Side first = within(search.obs[i1 - 1].fits, lim);
    const Side second = within(search.obs[i2 - 1].fits, lim);
    const float tol = INDC_STATE.TOL_ANGLE;
    constexpr float MARGIN = 1.0E-4F;
    const float cos_low = std::cos(std::min(phi_obs + tol, 180.0F) / INDC_DEG) - MARGIN;
    const float cos_high = std::cos(std::max(phi_obs - tol, 0.0F) / INDC_DEG) + MARGIN;
    const std::unique_ptr<PairFrame> frame = pair_frame(search, i1, i2);
    const std::size_t padded = second.root.size();
    for (const Fit* f1 : first.fits) {
        if (not_needed(search, task)) return PairEnd::left;
        const float low = cos_low * f1->root;
        const float high = cos_high * f1->root;
        for (std::size_t k = 0; k < padded; k += Side::BLOCK) {
            for (unsigned bits = near_fits(f1->h, low, high, second, k); bits != 0;
                 bits &= bits - 1) {
                const Fit* f2 = second.fits[k + static_cast<std::size_t>(std::countr_zero(bits))];
                const float c = MULTVMV(f1->h, f2->gh) / std::sqrt(f1->q * f2->q);
                if (c < -1.0F || c > 1.0F) continue;
                if (std::abs(std::acos(c) * INDC_DEG - phi_obs) >= tol) continue;
                const PairEnd end = try_candidate(search, *f1, *f2, *frame, task);
                if (end != PairEnd::searched) return end;
            }
        }
    }
    return PairEnd::searched;
}

// The fitting triples of selected reflection n within the search box; false, and the search
// stops at the next pair, when more than the bound fit.
static bool fitting_triples_of(Search& search, int n) {
    if (fitting_triples(search.obs[n - 1], search.box)) return true;
    stop_at_next_pair(search,
                      "more than" + I(static_cast<long long>(MAX_FITS), 6) +
                          " indices fit the 2Theta of list entry" + I(INDC_STATE.IPOINT[n - 1], 3),
                      true);
    return false;
}

// The pairs to search, in the search's order, up to the first at which the search would end
// before its report: two reflections at 2theta 0, or a search past the index limit or the
// fitting indices; the index pairs each compares, summed. The index triples that fit each
// reflection are formed here, once.
void plan_pairs(Search& search) {
    const int nsel = INDC_STATE.NSEL;
    long long pairs = 0;  // index pairs to compare
    for (int i1 = 1; i1 < nsel; ++i1) {
        for (int i2 = i1 + 1; i2 <= nsel; ++i2) {
            const Observed& o1 = search.obs[i1 - 1];
            const Observed& o2 = search.obs[i2 - 1];
            const float phi_obs = arccos_degrees(dot(o1.unit, o2.unit));
            if (phi_obs <= MIN_PAIR_ANGLE) continue;
            const float m = std::max(std::abs(o1.angles(1)), std::abs(o2.angles(1)));
            if (m == 0.0F) {
                search.ending = {search.tasks.size(), Close::zero_two_theta, {}, false};
                return;
            }
            std::array<int, 3> lim{};
            if (!search_box(search)) return;
            static_cast<void>(index_limits(m, lim));  // within the box, so within the bound
            if (!fitting_triples_of(search, i1)) return;
            const std::size_t first = count_within(search.obs[i1 - 1].fits, lim);
            if (first == 0) continue;
            if (!fitting_triples_of(search, i2)) return;
            const std::size_t second = count_within(search.obs[i2 - 1].fits, lim);
            pairs += static_cast<long long>(first) * static_cast<long long>(second);
            search.tasks.push_back({i1, i2, phi_obs, lim, pairs});
        }
    }
}

// Searches the next pair in order; false when none is left or needed.
static bool search_next_pair(Search& search) {
    const std::size_t task = search.next_task.fetch_add(1);
    if (task >= search.tasks.size() || not_needed(search, task)) return false;
    PairResult& result = search.results[task];
    if (search_pair(search, task) == PairEnd::stopped) result.trials = search.max_trials + 1;
    {
        const std::lock_guard<std::mutex> lock(search.mutex);
        result.done.store(true);
    }
    search.finished.notify_one();
    return true;
}

// A thread of the search: once the pairs are planned, takes the next pair in order until none
// is left or needed.
static void search_pairs(Search& search) {
    {
        std::unique_lock<std::mutex> lock(search.mutex);
        search.started.wait(lock, [&search] { return search.go; });
    }
    while (search_next_pair(search)) {
    }
}

// Starts up to n threads of the search; as many as the system lets start (a process limit may
// refuse any of them), none at all included.
static std::vector<std::jthread> start_threads(Search& search, std::size_t n) {
    std::vector<std::jthread> threads;
    threads.reserve(n);
    for (std::size_t t = 0; t < n; ++t) {
        try {
            threads.emplace_back([&search] { search_pairs(search); });
        } catch (const std::system_error&) {
            break;  // refused: the search goes on with those already running
        }
    }
    return threads;
}

SearchBounds search_bounds(int threads, double share) {
    const auto bound = [threads, share](long long per_thread) {
        return std::max(1LL, std::llround(static_cast<double>(per_thread) * threads * share));
    };
    return {bound(PAIRS_PER_THREAD), bound(TRIALS_PER_THREAD)};
}

// The pairs whose index pairs to compare pass the bound are not searched: the search stops at
// the first of them, unless a trial before it indexes all that a trial can.
static void bound_pairs(Search& search, long long max_pairs) {
    const auto past = std::find_if(search.tasks.begin(), search.tasks.end(),
                                   [max_pairs](const PairTask& t) { return t.pairs > max_pairs; });
    if (past == search.tasks.end()) return;
    search.tasks.erase(past, search.tasks.end());
    stop_at_next_pair(search, "more than" + I(max_pairs, 14) + " index pairs to compare", true);
}

// The bounds of time for the threads that started (the calling thread alone when none did),
// no more than there are pairs to search: fewer pairs may make fewer threads work.
static void bound_search(Search& search, std::size_t threads) {
    const double share = INDC_STATE.BOUND_SHARE;
    for (;;) {
        const auto working = static_cast<int>(
            std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(search.tasks.size(), 1)));
        const std::size_t before = search.tasks.size();
        const SearchBounds b = search_bounds(working, share);
        bound_pairs(search, b.pairs);
        search.max_trials = b.trials;
        if (search.tasks.size() == before) return;
    }
}

// Threads for the search: one per core, or as set, and no more than there are pairs.
static std::size_t thread_count(std::size_t tasks) {
    std::size_t n = INDC_STATE.THREADS > 0 ? static_cast<std::size_t>(INDC_STATE.THREADS)
                                           : std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(n, 1, std::max<std::size_t>(tasks, 1));
}

// Runs the pairs' searches on the threads and takes their results in the search's order, as
// they come, keeping the window drawn meanwhile. Returns the pair whose trial indexed all that
// a trial can, or the number of pairs when none did; a trial count past the bound stops the
// search there.
std::size_t run_pairs(Search& search) {
    std::vector<std::jthread> threads = start_threads(search, thread_count(search.tasks.size()));
    bound_search(search, threads.size());
    const std::size_t tasks = search.tasks.size();
    search.results = std::make_unique<PairResult[]>(tasks);
    search.best_rank = rank(0, 0);
    {
        const std::lock_guard<std::mutex> lock(search.mutex);
        search.go = true;
    }
    search.started.notify_all();
    long long trials = 0;  // of the pairs taken so far
    std::size_t next = 0;
    std::unique_lock<std::mutex> lock(search.mutex);
    while (next < tasks) {
        if (!search.results[next].done.load()) {
            if (threads.empty()) {
                // No thread could be started: the calling thread searches the pairs itself.
                lock.unlock();
                static_cast<void>(search_next_pair(search));
                core::keep_window_drawn();
                lock.lock();
                continue;
            }
            search.finished.wait_for(lock, std::chrono::milliseconds(20));
            lock.unlock();
            core::keep_window_drawn();  // the threads never touch the window
            lock.lock();
            continue;
        }
        const PairResult& result = search.results[next];
        if (result.ended_at > 0 && trials + result.ended_at <= search.max_trials) break;
        trials += result.trials;
        if (result.ended_at > 0 || trials > search.max_trials) {
            stop_at_next_pair(search, "more than" + I(search.max_trials, 11) + " trial matrices",
                              true);
            search.ending.at = next;
            break;
        }
        ++next;
    }
    search.settled = true;
    lock.unlock();
    threads.clear();  // joined
    return next;
}

// The first trial in the search's order that indexes most, among the pairs before `end` and
// the one at it.
Candidate best_of(const Search& search, std::size_t end) {
    std::uint64_t best_rank = rank(0, 0);
    Candidate best;
    for (std::size_t task = 0; task <= end && task < search.tasks.size(); ++task) {
        const Candidate& c = search.results[task].best;
        if (c.count > 0 && rank(c.count, task) > best_rank) {
            best_rank = rank(c.count, task);
            best = c;
        }
    }
    return best;
}

}  // namespace crystal
