#include "sort/value_level_statistic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "common/order_preserving_key.h"

namespace brismolt {

namespace {

// No double has this key (NaN has none), so it marks an empty slot.
constexpr std::uint64_t kEmptySlot = ~std::uint64_t{0};

struct LevelSlot {
  std::uint64_t key;
  std::int32_t level;
};

}  // namespace

std::optional<std::int64_t> value_level_doubled_statistic(
    const SortPathInput& input, std::int32_t most_levels) {
  int slot_bits = 1;
  while ((std::int64_t{1} << slot_bits) < 2 * std::int64_t{most_levels}) ++slot_bits;
  const std::size_t slot_mask = (std::size_t{1} << slot_bits) - 1;
  std::vector<LevelSlot> slots(slot_mask + 1, LevelSlot{kEmptySlot, 0});

  const std::size_t groups = static_cast<std::size_t>(input.ranks->count());
  // cell[level * groups + rank]: the weight of that value and group.
  std::vector<std::int32_t> cells(static_cast<std::size_t>(most_levels) * groups);
  std::int32_t levels = 0;
  for (std::int32_t i = 0; i < input.n; ++i) {
    const double value = input.values[i];
    if (std::isnan(value)) continue;
    const std::uint64_t key = order_preserving_key(value);
    std::size_t slot = static_cast<std::size_t>(
        (key * 0x9E3779B97F4A7C15u) >> (64 - slot_bits));
    while (slots[slot].key != key && slots[slot].key != kEmptySlot) {
      slot = (slot + 1) & slot_mask;
    }
    if (slots[slot].key == kEmptySlot) {
      if (levels == most_levels) return std::nullopt;
      slots[slot] = {key, levels++};
    }
    cells[static_cast<std::size_t>(slots[slot].level) * groups +
          static_cast<std::size_t>(input.ranks->rank_of(i))] += input.integer_weight(i);
  }

  std::vector<std::pair<std::uint64_t, std::int32_t>> order;
  order.reserve(static_cast<std::size_t>(levels));
  for (const LevelSlot& slot : slots) {
    if (slot.key != kEmptySlot) order.emplace_back(slot.key, slot.level);
  }
  std::sort(order.begin(), order.end());

  // The same sum as the tie-block sweep, a whole level at a time.
  std::vector<std::int32_t> seen(groups);
  std::int64_t doubled = 0;
  for (const auto& level : order) {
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
  }
  return doubled;
}

}  // namespace brismolt
