#include "common/no_fp_contraction.h"

#include <cstddef>

#include "common/group_ranks.h"
#include "group_weight_totals.h"
#include "moments/long_double_sum.h"
#include "null_moments.h"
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
  for_each_row(std::int32_t{0}, n, poll, [&](std::int32_t i) { sizes[ranks.rank_of(i)] += 1; });
  return analytic_null_moments(sums, sizes, between_group_weight(group_totals));
}

}  // namespace brismolt
