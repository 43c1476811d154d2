/*
 * Computes the pair statistic by trying a sort-based routine or running a plain loop. The public
 * entry point hands the dispatcher the automatic path and a null poll, while a caller with a path
 * given as text can parse it first.
 */
#include "weighted_pair_statistic.h"

#include <cstring>

#include "plain_pair_loop.h"
#include "sorted_pair_statistic.h"

namespace brismolt {

namespace {

// Below this many observations the plain loop beats the sort path's setup
// (measured: they cross between 24 and 32 at unit weights).
constexpr std::int32_t kSmallestSortedTable = 32;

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
    // The match is exact and case-sensitive: "Sort" returns false and leaves *path untouched. A
    // null name is not allowed, since strcmp reads it.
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
      const auto sorted = sorted_pair_statistic(n, values, groups, weights);
      // An empty result falls through to the plain loop, even when the sort was requested
      // explicitly.
      if (sorted) return *sorted;
      break;
    }
    case StatisticPath::automatic:
      // n = 31 skips the sort and n = 32 tries it; both routes must agree bit for bit to keep the
      // header's promise.
      if (n >= kSmallestSortedTable) {
        const auto sorted = sorted_pair_statistic(n, values, groups, weights);
        if (sorted) return *sorted;
      }
      break;
    default:
      break;
  }
  // Only this route receives poll.
  return plain_pair_loop(n, values, groups, weights, poll);
}

}  // namespace brismolt
