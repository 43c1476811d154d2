#include "sort/sorted_pair_statistic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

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

// Weights of one sign may sum to any A whose sums fit the sweeps' 32-bit
// counters; then D, at most A^2 < 2^62, fits their 64-bit total, and the
// loop's sum is exact when |D| fits the 53-bit significand.
constexpr std::int64_t kLargestOneSignIntegerWeightSum = (std::int64_t{1} << 31) - 1;
constexpr double kLargestExactPartialSum = 9007199254740992.0;  // 2^53

std::int64_t doubled_statistic(const SortPathInput& input, InterruptPoll poll,
                               const ThreadSplit& split) {
  const std::int64_t most_levels =
      std::min(kMostLevels, input.n / (kObservationsPerCell * input.ranks->count()));
  if (most_levels >= kFewestLevelsWorthHashing) {
    const auto by_levels = value_level_doubled_statistic(
        input, static_cast<std::int32_t>(most_levels), poll, split);
    if (by_levels) return *by_levels;
  }
  return radix_sweep_doubled_statistic(input, poll, split);
}

}  // namespace

std::optional<double> sorted_pair_statistic(std::int32_t n, const double* values,
                                            const std::int32_t* groups,
                                            const double* weights,
                                            InterruptPoll poll, const ThreadSplit& split) {
  const std::optional<IntegerWeightScaling> scaling =
      integer_weight_scaling(n, weights, kLargestOneSignIntegerWeightSum, poll, split);
  if (!scaling) return std::nullopt;
  const int exponent = scaling->exponent;
  const bool exact_by_total = exact_by_weight_total(*scaling);
  if (!exact_by_total && !scaling->one_sign) return std::nullopt;
  const GroupRanks ranks(n, groups, poll, split);
  if (ranks.count() < 2) return 0.0;
  const SortPathInput input{n, values, &ranks, weights, std::ldexp(1.0, exponent)};
  const std::int64_t doubled = doubled_statistic(input, poll, split);
  // With one sign every partial sum of the loop is K 2^-(2e+1) for an integer
  // 0 <= K <= |D|, and every product it adds is a_i a_j 2^-2e with
  // a_i a_j <= |D|: all are exact doubles when |D| <= 2^53 and |D| 2^-2e
  // does not overflow.
  if (!exact_by_total) {
    const double magnitude = std::fabs(static_cast<double>(doubled));
    if (magnitude > kLargestExactPartialSum ||
        !(std::ldexp(magnitude, -2 * exponent) <= DBL_MAX)) {
      return std::nullopt;
    }
  }
  // D converts exactly, and D * 2^-(2e+1) is a double: the eligibility rule
  // or the check above guarantees both.
  return std::ldexp(static_cast<double>(doubled), -(2 * exponent + 1));
}

}  // namespace brismolt
