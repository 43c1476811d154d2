#include "sort/sorted_pair_statistic.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "common/group_ranks.h"
#include "sort/exact_integer_weights.h"
#include "sort/radix_sweep_statistic.h"
#include "sort/sort_path_input.h"
#include "sort/value_level_statistic.h"

namespace brismolt {

namespace {

// Summing per (value, group) cell beats sorting every observation while the
// cells are few next to the observations and fit in cache.
constexpr std::int64_t kMostLevels = 4096;
constexpr std::int64_t kObservationsPerCell = 8;
constexpr std::int64_t kFewestLevelsWorthHashing = 16;

std::int64_t doubled_statistic(const SortPathInput& input) {
  const std::int64_t most_levels =
      std::min(kMostLevels, input.n / (kObservationsPerCell * input.ranks->count()));
  if (most_levels >= kFewestLevelsWorthHashing) {
    const auto by_levels = value_level_doubled_statistic(
        input, static_cast<std::int32_t>(most_levels));
    if (by_levels) return *by_levels;
  }
  return radix_sweep_doubled_statistic(input);
}

}  // namespace

std::optional<double> sorted_pair_statistic(std::int32_t n, const double* values,
                                            const std::int32_t* groups,
                                            const double* weights) {
  const std::optional<int> exponent = exact_integer_weight_exponent(n, weights);
  if (!exponent) return std::nullopt;
  try {
    const GroupRanks ranks(n, groups);
    if (ranks.count() < 2) return 0.0;
    const SortPathInput input{n, values, &ranks, weights, std::ldexp(1.0, *exponent)};
    // |D| < 2^52 converts exactly, and D * 2^-(2e+1) is a double: the
    // eligibility rule guarantees both.
    return std::ldexp(static_cast<double>(doubled_statistic(input)),
                      -(2 * *exponent + 1));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace brismolt
