// The exact permutation distribution of S given the margins of the table of
// counts by response level and group: every way of dealing the group labels
// of the expanded observations is equally likely, so a table has the
// multivariate hypergeometric probability
//   prod(level totals!) prod(group totals!) / (N! prod(cells!)).
// Statistics are doubled (2S, on the grid of halves) and held as exact
// integers; probabilities are doubles built only from products and sums of
// nonnegative terms (see exact/level_dynamic_program.h for the error bound).
#ifndef BRISMOLT_EXACT_TREND_DISTRIBUTION_H
#define BRISMOLT_EXACT_TREND_DISTRIBUTION_H

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "exact/count_table.h"
#include "common/interrupt_poll.h"

namespace brismolt {

// The tables below may have rows or columns of zeros; every count is
// non-negative and the total is below 2^31. True when the table meets these
// conditions.
bool valid_count_table(const CountTable& table);

// The work the dynamic program would do, in updates of one probability,
// counted in the order its prediction finds cheaper; at least `limit` + 1
// when counting it would itself cost more than the limit is worth.
double exact_work_estimate(const CountTable& table, double limit);
// The same for the tails at 2S = doubled_observed.
double exact_tails_work_estimate(const CountTable& table, std::int64_t doubled_observed,
                                 double limit);

// The work predicted from the margins alone, without counting, by the
// cheaper orientation, in the units of exact_work_estimate(): of the tails
// (at the middle of the range, where the fewest partial tables leave early;
// an upper bound for the tails anywhere else) and of the distribution;
// infinite when the states would not fit in memory. Zeros are skipped; the
// two sums must be equal. Its cost is a few passes over the groups per
// stretch of levels (see exact/exact_work_prediction.h), within a small
// factor of the counted work and rarely below it.
struct ExactWorkPrediction {
  double tails = 0;
  double distribution = 0;
};

ExactWorkPrediction predicted_exact_work(const std::vector<double>& level_totals,
                                         const std::vector<double>& group_totals);

// Thrown when the estimated work exceeds the caller's limit.
class ExactWorkTooLarge : public std::runtime_error {
 public:
  explicit ExactWorkTooLarge(double estimated_work)
      : std::runtime_error("the exact distribution needs too much work"),
        estimated_work_(estimated_work) {}
  double estimated_work() const { return estimated_work_; }

 private:
  double estimated_work_;
};

// The possible values of 2S, ascending, and their probabilities.
struct DoubledDistribution {
  std::vector<std::int64_t> doubled_statistic;
  std::vector<double> probability;
};

DoubledDistribution exact_trend_distribution(const CountTable& table, double work_limit,
                                             InterruptPoll poll);

// P(2S <= observed) and P(2S >= observed), each summed only over the tables
// in its own tail, pruning every partial table whose tail is already decided.
struct ExactTails {
  double lower = 0;
  double upper = 0;
};

ExactTails exact_trend_tails(const CountTable& table, std::int64_t doubled_observed,
                             double work_limit, InterruptPoll poll);

}  // namespace brismolt

#endif
