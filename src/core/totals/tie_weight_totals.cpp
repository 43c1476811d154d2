#include "tie_weight_totals.h"

#include <cmath>
#include <cstddef>

#include "common/order_preserving_key.h"
#include "common/value_levels.h"
#include "totals/sorted_keyed_weights.h"

namespace brismolt {

namespace {

// Few distinct values, the usual case for measurements recorded to a fixed
// precision, are summed per level as they are read; a table that fills up
// gives way to the sort. Each level adds its weights in order of position,
// as the stable sort does, so both give the same totals.
constexpr int kMostTableBits = 16;

bool totals_by_levels(std::size_t n, const double* values, const double* weights,
                      std::vector<double>& totals, InterruptPoll poll) {
  // Twice the observations, up to the largest table.
  int table_bits = 4;
  while (table_bits < kMostTableBits && (std::size_t{1} << table_bits) < 2 * n) ++table_bits;
  ValueLevels levels(std::int32_t{1} << (table_bits - 1));
  std::vector<double> sums;
  for (std::size_t k = 0; k < n; ++k) {
    poll_every_block(static_cast<std::int64_t>(k), poll);
    if (std::isnan(values[k])) continue;
    const std::int32_t level = levels.level_of(order_preserving_key(values[k]));
    if (level == ValueLevels::kFull) return false;
    if (static_cast<std::size_t>(level) == sums.size()) sums.push_back(0.0);
    sums[static_cast<std::size_t>(level)] += weights[k];
  }
  for (const auto& level : levels.in_key_order()) {
    totals.push_back(sums[static_cast<std::size_t>(level.second)]);
  }
  return true;
}

}  // namespace

std::vector<double> tie_weight_totals(std::int32_t n, const double* values,
                                      const double* weights, InterruptPoll poll) {
  std::vector<double> totals;
  if (n <= 0) return totals;
  const std::size_t size = static_cast<std::size_t>(n);
  if (totals_by_levels(size, values, weights, totals, poll)) return totals;
  totals.clear();
  const SortedKeyedWeights keyed = sorted_keyed_weights(size, values, weights, poll);
  KeyedWeight* const sorted = keyed.items.get();
  const std::size_t count = keyed.count;
  if (count == 0) return totals;

  // The levels' totals are gathered in place of the sorted weights (level j
  // is never after item j), so that the result is allocated once, at its
  // size, and never next to the sort's two buffers.
  std::size_t levels = 0;
  double total = 0;
  for_each_row(std::size_t{0}, count, poll, [&](std::size_t k) {
    if (k > 0 && sorted[k].key != sorted[k - 1].key) {
      sorted[levels++].weight = total;
      total = 0;
    }
    total += sorted[k].weight;
  });
  sorted[levels++].weight = total;
  totals.reserve(levels);
  for (std::size_t level = 0; level < levels; ++level) totals.push_back(sorted[level].weight);
  return totals;
}

}  // namespace brismolt
