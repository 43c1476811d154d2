/*
 * Picks one of several ways to compute the pair statistic and falls back when a way does not
 * apply. Every entry point ends in weighted_pair_statistic_within(), which turns null weights into
 * an array of ones when the sort cannot settle them directly, then tries the sort, the fast loop
 * or the plain loop as the path and size dictate. An empty result from the sort means its sum is
 * not provably exact, so a pair loop follows; std::bad_alloc instead leads to the plain loop for
 * small inputs and to failure for large ones.
 */
#include "weighted_pair_statistic.h"

#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "loop/fast_pair_loop.h"
#include "loop/pair_loop_time.h"
#include "loop/plain_pair_loop.h"
#include "sort/sorted_pair_statistic.h"

namespace brismolt {

namespace {

// Below these sizes the plain loop is done before the faster ways have set
// up (measured: the sort path crosses the plain loop between 24 and 32 rows
// at unit weights, the fast loop between 48 and 64).
constexpr std::int32_t kSmallestSortedTable = 32;
// Both minimums steer the automatic path only; a path named by the caller ignores them.
constexpr std::int32_t kFastLoopMinRows = 64;

// Up to this size the plain loop takes under a second: memory short for a
// faster way is then no reason to fail.
constexpr std::int32_t kRowsLoopedOnMemoryShortage = std::int32_t{1} << 14;

// Gives up above 16384 rows, where the loop would face more than 16384 * 16383 / 2 = 134,209,536
// pairs.
double plain_loop_on_memory_shortage(std::int32_t n, const double* values,
                                     const std::int32_t* groups,
                                     const double* weights, InterruptPoll poll) {
  if (n > kRowsLoopedOnMemoryShortage) throw std::bad_alloc();
  return plain_pair_loop(n, values, groups, weights, poll);
}

// `loop_seconds` is a limit on the estimated time, checked before the loop starts; HUGE_VAL means
// no limit and skips the estimate. An empty result from the fast loop is handled as a memory
// shortage, so it can still end in std::bad_alloc.
double fast_or_plain_loop(bool use_avx2, std::int32_t n, const double* values,
                          const std::int32_t* groups, const double* weights,
                          InterruptPoll poll, double loop_seconds) {
  if (n > kRowsAlwaysLooped && loop_seconds < HUGE_VAL) {
    const double estimate =
        estimated_pair_loop_seconds(n, values, groups, weights, use_avx2, poll);
    if (estimate > loop_seconds) throw PairLoopTooSlow(estimate);
  }
  const std::optional<double> fast =
      fast_pair_loop(n, values, groups, weights, use_avx2, poll);
  return fast ? *fast
              : plain_loop_on_memory_shortage(n, values, groups, weights, poll);
}

// nullopt still means that the sum is not provably exact. After a memory shortage the plain loop's
// value comes back as if sorted, so the caller tries no other way.
std::optional<double> sorted_or_memory_shortage(std::int32_t n, const double* values,
                                                const std::int32_t* groups,
                                                const double* weights,
                                                InterruptPoll poll,
                                                const ThreadSplit& split) {
  try {
    return sorted_pair_statistic(n, values, groups, weights, poll, split);
  } catch (const std::bad_alloc&) {
    return plain_loop_on_memory_shortage(n, values, groups, weights, poll);
  }
}

}  // namespace

double weighted_pair_statistic(std::int32_t n, const double* values,
                               const std::int32_t* groups,
                               const double* weights) {
  return weighted_pair_statistic_with(StatisticPath::automatic, n, values,
                                      groups, weights, nullptr);
}

// Matches the whole name, case included; `*path` is left untouched when the result is false.
bool parse_statistic_path(const char* name, StatisticPath* path) {
  static const struct {
    const char* name;
    StatisticPath path;
  } names[] = {{"auto", StatisticPath::automatic},
               {"sort", StatisticPath::sort},
               {"vector", StatisticPath::vector_loop},
               {"scalar", StatisticPath::scalar_loop},
               {"plain", StatisticPath::plain_loop}};
  for (const auto& entry : names) {
    if (std::strcmp(name, entry.name) == 0) {
      *path = entry.path;
      return true;
    }
  }
  return false;
}

double weighted_pair_statistic_with(StatisticPath path, std::int32_t n,
                                    const double* values,
                                    const std::int32_t* groups,
                                    const double* weights, InterruptPoll poll) {
  return weighted_pair_statistic_within(path, n, values, groups, weights, poll,
                                        HUGE_VAL);
}

double weighted_pair_statistic_within(StatisticPath path, std::int32_t n,
                                      const double* values,
                                      const std::int32_t* groups,
                                      const double* weights, InterruptPoll poll,
                                      double loop_seconds, const ThreadSplit& split) {
  // Unit weights go to the sort as null, which spares the array of ones whenever the sort
  // succeeds.
  if (weights == nullptr) {
    if (path == StatisticPath::sort ||
        (path == StatisticPath::automatic && n >= kSmallestSortedTable)) {
      try {
        const std::optional<double> sorted =
            sorted_pair_statistic(n, values, groups, nullptr, poll, split);
        if (sorted) return *sorted;
      } catch (const std::bad_alloc&) {
        // A small input carries on to the array of ones below, whose own fallback is the plain
        // loop.
        if (n > kRowsLoopedOnMemoryShortage) throw;
      }
    }
    // With no pair, no addition: the loop's +0.0, and no empty array whose
    // data could be null again.
    if (n < 2) return 0.0;
    const std::vector<double> ones(static_cast<std::size_t>(n), 1.0);
    // Recurses once at most, since the weights are no longer null; the path and the time limit
    // carry over.
    return weighted_pair_statistic_within(path, n, values, groups, ones.data(), poll,
                                          loop_seconds, split);
  }
  switch (path) {
    case StatisticPath::sort: {
      const std::optional<double> sorted =
          sorted_or_memory_shortage(n, values, groups, weights, poll, split);
      if (sorted) return *sorted;
      return fast_or_plain_loop(true, n, values, groups, weights, poll, loop_seconds);
    }
    case StatisticPath::vector_loop:
      return fast_or_plain_loop(true, n, values, groups, weights, poll, loop_seconds);
    case StatisticPath::scalar_loop:
      return fast_or_plain_loop(false, n, values, groups, weights, poll, loop_seconds);
    // With 40 rows and weights the sort cannot sum exactly, 40 >= 32 tries the sort, 40 < 64 skips
    // the fast loop, and the plain loop decides.
    case StatisticPath::automatic:
      if (n >= kSmallestSortedTable) {
        const std::optional<double> sorted =
            sorted_or_memory_shortage(n, values, groups, weights, poll, split);
        if (sorted) return *sorted;
      }
      if (n >= kFastLoopMinRows) {
        return fast_or_plain_loop(true, n, values, groups, weights, poll, loop_seconds);
      }
      break;
    case StatisticPath::plain_loop:
      break;
  }
  // `loop_seconds` is not consulted here, so this loop runs however long it takes unless `poll`
  // stops it.
  return plain_pair_loop(n, values, groups, weights, poll);
}

}  // namespace brismolt
