/*
 * Adds each row's weight, in row order, to the slot of its group's rank, so the totals come out
 * indexed by rank from 0.
 */
#include "group_weight_totals.h"

#include "common/group_ranks.h"

namespace brismolt {

std::vector<double> group_weight_totals(std::int32_t n, const std::int32_t* groups,
                                        const double* weights, InterruptPoll poll) {
  const GroupRanks ranks(n, groups, poll);
  std::vector<double> totals(static_cast<std::size_t>(ranks.count()), 0.0);
  for_each_row(std::int32_t{0}, n, poll, [&](std::int32_t i) {
    totals[ranks.rank_of(i)] += weights[i];
  });
  return totals;
}

}  // namespace brismolt
