#include "sort/value_level_statistic.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "common/order_preserving_key.h"
#include "common/value_levels.h"

namespace brismolt {

std::optional<std::int64_t> value_level_doubled_statistic(
    const SortPathInput& input, std::int32_t most_levels, InterruptPoll poll) {
  ValueLevels levels(most_levels);
  const std::size_t groups = static_cast<std::size_t>(input.ranks->count());
  // cell[level * groups + rank]: the weight of that value and group.
  std::vector<std::int32_t> cells(static_cast<std::size_t>(most_levels) * groups);
  for (std::int32_t i = 0; i < input.n; ++i) {
    poll_every_block(i, poll);
    const double value = input.values[i];
    if (std::isnan(value)) continue;
    const std::int32_t level = levels.level_of(order_preserving_key(value));
    if (level == ValueLevels::kFull) return std::nullopt;
    cells[static_cast<std::size_t>(level) * groups +
          static_cast<std::size_t>(input.ranks->rank_of(i))] += input.integer_weight(i);
  }

  // The same sum as the tie-block sweep, a whole level at a time.
  std::vector<std::int32_t> seen(groups);
  std::int64_t doubled = 0;
  for (const auto& level : levels.in_key_order()) {
    const std::int32_t* row = cells.data() + static_cast<std::size_t>(level.second) * groups;
    std::int64_t seen_below = 0;
    std::int64_t level_below = 0;
    for (std::size_t rank = 0; rank < groups; ++rank) {
      const std::int64_t weight = row[rank];
      doubled += weight * (2 * seen_below + level_below);
      seen_below += seen[rank];
      level_below += weight;
      seen[rank] += row[rank];
    }
    // A level's weight, exact in integers, is the sum of its doubles in any
    // order: every partial sum is a multiple of 2^-e below 2^31 2^-e.
    if (input.ties != nullptr) {
      input.ties->add_total(static_cast<double>(level_below) / input.weight_scale);
    }
  }
  return doubled;
}

}  // namespace brismolt
