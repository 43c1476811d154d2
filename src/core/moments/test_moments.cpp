/*
 * Reduces n rows of value, group and weight to the totals of the two margins, and those to the
 * null mean and variance of the trend statistic. For frequency weights, test_margins() stores both
 * margins to be converted later, while frequency_trend() gets the statistic and its moments
 * together, taking the tie totals from the statistic's own computation. For analytic weights,
 * analytic_null_moments() combines sums over the weighted pairs with the row counts of the groups.
 * Nothing is kept between calls.
 */
#include "common/no_fp_contraction.h"

#include <cstddef>
#include <optional>

#include "common/group_ranks.h"
#include "common/long_double_sum.h"
#include "group_weight_totals.h"
#include "moments/streamed_margin_terms.h"
#include "null_moments.h"
#include "rounded_pair_statistic.h"
#include "sort/sorted_pair_statistic.h"
#include "tie_weight_totals.h"

namespace brismolt {

TestMargins test_margins(std::int32_t n, const double* values, const std::int32_t* groups,
                         const double* weights, InterruptPoll poll) {
  TestMargins margins;
  LongDoubleSum total;
  for_each_row(std::int32_t{0}, n, poll, [&](std::int32_t i) { total.add(weights[i]); });
  margins.total = total.value();
  margins.group_totals = group_weight_totals(n, groups, weights, poll);
  margins.tie_totals = tie_weight_totals(n, values, weights, poll);
  return margins;
}

NullMoments frequency_null_moments(const TestMargins& margins) {
  return frequency_null_moments(margins.total, margin_terms(margins.group_totals),
                                margin_terms(margins.tie_totals));
}

FrequencyTrend frequency_trend(std::int32_t n, const double* values, const std::int32_t* groups,
                               const double* weights, InterruptPoll poll,
                               const ThreadSplit& split) {
  FrequencyTrend trend;
  const GroupRanks ranks(n, groups, poll, split);
  trend.group_totals.assign(static_cast<std::size_t>(ranks.count()), 0.0);
  trend.group_rows.assign(static_cast<std::size_t>(ranks.count()), 0.0);
  for_each_row(std::int32_t{0}, n, poll, [&](std::int32_t i) {
    trend.group_totals[ranks.rank_of(i)] += weights[i];
    trend.group_rows[ranks.rank_of(i)] += 1;
  });
  // Where the sort path applies, its exact sum is the rounded S, by the
  // statistic's own, faster way (few distinct values are never sorted), and
  // every sum of its weights is exact: the groups' totals add up to the
  // total weight in any order, and the tie totals' terms need no vector.
  LongDoubleSum exact_total;
  // The sum has to be complete before the statistic is computed, because the streamed terms
  // subtract from it from the first tie total on.
  for (const double group_total : trend.group_totals) exact_total.add(group_total);
  StreamedMarginTerms streamed(exact_total.value());
  // An empty result means the sort path does not apply, and the streamed terms are then never
  // read.
  const std::optional<double> sorted =
      sorted_pair_statistic(n, values, groups, weights, poll, streamed, split);
  double total;
  MarginTerms ties;
  if (sorted) {
    trend.statistic = *sorted;
    total = exact_total.value();
    // Tie totals 2, 1, 3 with sum 6 give pairs 2*4 + 1*3 + 3*0 = 11, spread 2*16 + 1*1 + 3*9 = 60
    // and positive 3.
    ties = streamed.terms();
  } else {
    std::vector<double> tie_totals;
    TieTotalsVector kept(tie_totals);
    trend.statistic = rounded_pair_statistic(n, values, groups, weights, poll, kept, split);
    LongDoubleSum sum;
    // Sums here may round, so the weights are added in row order, as in test_margins(), and not by
    // group.
    for_each_row(std::int32_t{0}, n, poll, [&](std::int32_t i) { sum.add(weights[i]); });
    total = sum.value();
    ties = margin_terms(tie_totals);
  }
  trend.moments = frequency_null_moments(total, margin_terms(trend.group_totals), ties);
  // Counting totals above zero counts the distinct values only because every weight is positive.
  trend.distinct_values = ties.positive;
  return trend;
}

NullMoments analytic_null_moments(std::int32_t n, const double* values,
                                  const std::int32_t* groups, const double* weights,
                                  std::vector<double>& group_totals,
                                  std::int64_t& distinct_values, InterruptPoll poll) {
  const AnalyticMomentSums sums = analytic_moment_sums(n, values, weights, poll);
  distinct_values = sums.levels;
  group_totals = group_weight_totals(n, groups, weights, poll);
  // The row counts of the groups, each of which has rows.
  const GroupRanks ranks(n, groups, poll);
  std::vector<double> sizes(static_cast<std::size_t>(ranks.count()), 0.0);
  // Adds one per row whatever its weight: rows weighing 0.5 and 2 in one group make a size of 2,
  // not 2.5.
  for_each_row(std::int32_t{0}, n, poll, [&](std::int32_t i) { sizes[ranks.rank_of(i)] += 1; });
  return analytic_null_moments(sums, sizes, between_group_weight(group_totals));
}

}  // namespace brismolt
