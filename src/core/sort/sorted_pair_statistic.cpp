#include "sort/sorted_pair_statistic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include "common/group_ranks.h"
#include "sort/exact_integer_weights.h"
#include "sort/radix_sweep_statistic.h"
#include "sort/sort_path_input.h"
#include "sort/value_level_statistic.h"
#include "tie_weight_totals.h"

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

// Hands the totals on, counting them.
class CountedTieTotals final : public TieTotalsSink {
 public:
  explicit CountedTieTotals(TieTotalsSink* to) : to_(to) {}
  void add_totals(const double* totals, std::size_t count) override {
    to_->add_totals(totals, count);
    count_ += count;
  }
  std::size_t count() const { return count_; }

 private:
  TieTotalsSink* to_;
  std::size_t count_ = 0;
};

// S, and the tie totals to `ties` unless it is nullptr.
std::optional<double> statistic_and_ties(std::int32_t n, const double* values,
                                         const std::int32_t* groups, const double* weights,
                                         InterruptPoll poll, TieTotalsSink* ties,
                                         const ThreadSplit& split) {
  const std::optional<IntegerWeightScaling> scaling =
      integer_weight_scaling(n, weights, kLargestOneSignIntegerWeightSum, poll, split);
  if (!scaling) return std::nullopt;
  const int exponent = scaling->exponent;
  const bool exact_by_total = exact_by_weight_total(*scaling);
  if (!exact_by_total && !scaling->one_sign) return std::nullopt;
  const GroupRanks ranks(n, groups, poll, split);
  CountedTieTotals counted(ties);
  const SortPathInput input{n, values, &ranks, weights, std::ldexp(1.0, exponent),
                            ties != nullptr ? &counted : nullptr};
  const std::int64_t doubled = ranks.count() < 2 ? 0 : doubled_statistic(input, poll, split);
  // Where no sort ran (fewer than two groups or values), the totals are
  // found by one of their own.
  if (ties != nullptr && counted.count() == 0) {
    for (const double total : tie_weight_totals(n, values, weights, poll)) {
      ties->add_total(total);
    }
  }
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

}  // namespace

std::optional<double> sorted_pair_statistic(std::int32_t n, const double* values,
                                            const std::int32_t* groups,
                                            const double* weights,
                                            InterruptPoll poll, const ThreadSplit& split) {
  return statistic_and_ties(n, values, groups, weights, poll, nullptr, split);
}

std::optional<double> sorted_pair_statistic(std::int32_t n, const double* values,
                                            const std::int32_t* groups,
                                            const double* weights, InterruptPoll poll,
                                            TieTotalsSink& ties, const ThreadSplit& split) {
  return statistic_and_ties(n, values, groups, weights, poll, &ties, split);
}

}  // namespace brismolt
