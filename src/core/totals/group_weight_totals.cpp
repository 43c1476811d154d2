#include "group_weight_totals.h"

#include "common/group_ranks.h"

namespace brismolt {

std::vector<double> group_weight_totals(std::int32_t n, const std::int32_t* groups,
                                        const double* weights, InterruptPoll poll) {
  const GroupRanks ranks(n, groups, poll);
  std::vector<double> totals(static_cast<std::size_t>(ranks.count()), 0.0);
  for (std::int32_t i = 0; i < n; ++i) {
    poll_every_block(i, poll);
    totals[ranks.rank_of(i)] += weights[i];
  }
  return totals;
}

}  // namespace brismolt
