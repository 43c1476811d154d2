/*
 * Computes the weighted trend statistic by choosing among a sort, a fast pair loop and a plain
 * pair loop. The first two return an optional, and an empty one sends the same input on to a
 * slower way. The plain loop ends the chain, as it returns a bare double. No partial sum passes
 * from one way to the next.
 */
#include "weighted_pair_statistic.h"

#include <cstring>
#include <optional>

#include "loop/fast_pair_loop.h"
#include "loop/plain_pair_loop.h"
#include "sort/sorted_pair_statistic.h"

namespace brismolt {

namespace {

// Below these sizes the plain loop is done before the faster ways have set
// up (measured: the sort path crosses the plain loop between 24 and 32 rows
// at unit weights, the fast loop between 48 and 64).
constexpr std::int32_t kSmallestSortedTable = 32;
constexpr std::int32_t kFastLoopMinRows = 64;

double fast_or_plain_loop(bool use_avx2, std::int32_t n, const double* values,
                          const std::int32_t* groups, const double* weights,
                          InterruptPoll poll) {
  const std::optional<double> fast =
      fast_pair_loop(n, values, groups, weights, use_avx2, poll);
  // The test is whether a value is present, not what it is, so a statistic of 0 counts as a
  // result.
  return fast ? *fast : plain_pair_loop(n, values, groups, weights, poll);
}

}  // namespace

double weighted_pair_statistic(std::int32_t n, const double* values,
                               const std::int32_t* groups,
                               const double* weights) {
  return weighted_pair_statistic_with(StatisticPath::automatic, n, values,
                                      groups, weights, nullptr);
}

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
    // The match is exact and case-sensitive, and `name` must not be null, since strcmp reads it.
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
  switch (path) {
    case StatisticPath::sort: {
      // The sort is not handed `poll`; only the loops are.
      const std::optional<double> sorted =
          sorted_pair_statistic(n, values, groups, weights);
      if (sorted) return *sorted;
      return fast_or_plain_loop(true, n, values, groups, weights, poll);
    }
    case StatisticPath::vector_loop:
      return fast_or_plain_loop(true, n, values, groups, weights, poll);
    case StatisticPath::scalar_loop:
      return fast_or_plain_loop(false, n, values, groups, weights, poll);
    case StatisticPath::automatic:
      // With 40 rows the sort is tried and, if it gives nothing, the plain loop follows, 40 being
      // under 64; with 100 rows the fast loop comes in between. With 10 rows, or none, both tests
      // fail and the plain loop runs at once.
      if (n >= kSmallestSortedTable) {
        const std::optional<double> sorted =
            sorted_pair_statistic(n, values, groups, weights);
        if (sorted) return *sorted;
      }
      if (n >= kFastLoopMinRows) {
        return fast_or_plain_loop(true, n, values, groups, weights, poll);
      }
      break;
    case StatisticPath::plain_loop:
      break;
  }
  return plain_pair_loop(n, values, groups, weights, poll);
}

}  // namespace brismolt
