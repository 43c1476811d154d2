#include "weighted_pair_statistic.h"

#include <cstring>
#include <optional>

#include "fast_pair_loop.h"
#include "plain_pair_loop.h"

namespace brismolt {

double weighted_pair_statistic(std::int32_t n, const double* values,
                               const std::int32_t* groups,
                               const double* weights) {
  return weighted_pair_statistic_with(StatisticPath::automatic, n, values,
                                      groups, weights, nullptr);
}

namespace {

// Below this many rows the plain loop is done before the fast loop has set
// up its candidates.
constexpr std::int32_t kFastLoopMinRows = 64;

double fast_or_plain_loop(bool use_avx2, std::int32_t n, const double* values,
                          const std::int32_t* groups, const double* weights,
                          InterruptPoll poll) {
  const std::optional<double> fast =
      fast_pair_loop(n, values, groups, weights, use_avx2, poll);
  return fast ? *fast : plain_pair_loop(n, values, groups, weights, poll);
}

}  // namespace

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
  switch (path) {
    case StatisticPath::vector_loop:
      return fast_or_plain_loop(true, n, values, groups, weights, poll);
    case StatisticPath::scalar_loop:
      return fast_or_plain_loop(false, n, values, groups, weights, poll);
    case StatisticPath::automatic:
      if (n >= kFastLoopMinRows) {
        return fast_or_plain_loop(true, n, values, groups, weights, poll);
      }
      break;
    default:
      break;
  }
  return plain_pair_loop(n, values, groups, weights, poll);
}

}  // namespace brismolt
