#include "sort/value_level_statistic.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "common/block_runner.h"
#include "common/order_preserving_key.h"
#include "common/value_levels.h"

namespace brismolt {

namespace {

// The same sum as the tie-block sweep, a whole level at a time: row_of(k) is
// the weight per group rank of the k-th smallest of `levels` values. The
// levels' totals go to input.ties, if any, in that order.
template <typename RowOf>
std::int64_t doubled_over_levels(const SortPathInput& input, std::size_t levels,
                                 std::size_t groups, RowOf&& row_of) {
  std::vector<std::int32_t> seen(groups);
  std::int64_t doubled = 0;
  for (std::size_t k = 0; k < levels; ++k) {
    const std::int32_t* const row = row_of(k);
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

// The weight of each (value level, group rank) cell of some rows:
// cells[level * groups + rank], the levels numbered as they turn up.
struct LevelCells {
  LevelCells(std::int32_t most_levels, std::size_t groups)
      : levels(most_levels), cells(static_cast<std::size_t>(most_levels) * groups) {}

  // Adds rows first .. end - 1; false as soon as a value beyond the
  // table's levels turns up.
  bool add_rows(const SortPathInput& input, std::int32_t first, std::int32_t end,
                InterruptPoll poll) {
    const std::size_t groups = static_cast<std::size_t>(input.ranks->count());
    for (std::int32_t i = first; i < end; ++i) {
      poll_every_block(i - first, poll);
      const double value = input.values[i];
      if (std::isnan(value)) continue;
      const std::int32_t level = levels.level_of(order_preserving_key(value));
      if (level == ValueLevels::kFull) return false;
      cells[static_cast<std::size_t>(level) * groups +
            static_cast<std::size_t>(input.ranks->rank_of(i))] += input.integer_weight(i);
    }
    return true;
  }

  ValueLevels levels;
  std::vector<std::int32_t> cells;
};

// Each thread sums its blocks of rows in cells of its own, which are then
// added up level by level in key order: integer sums, the same for any
// split.
std::optional<std::int64_t> doubled_on_threads(const SortPathInput& input,
                                               std::int32_t most_levels,
                                               const ThreadSplit& split, InterruptPoll poll) {
  const std::size_t groups = static_cast<std::size_t>(input.ranks->count());
  poll_interrupt(poll);
  const RowBlocks blocks(input.n, split);
  std::vector<std::unique_ptr<LevelCells>> parts;
  std::mutex parts_mutex;
  std::atomic<bool> full{false};
  run_blocks(blocks.count(), split.threads, poll, [&] {
    LevelCells* part;
    {
      const std::lock_guard<std::mutex> lock(parts_mutex);
      parts.push_back(std::make_unique<LevelCells>(most_levels, groups));
      part = parts.back().get();
    }
    return [&, part](std::int64_t block) {
      if (full) return;
      if (!part->add_rows(input, static_cast<std::int32_t>(blocks.start(block)),
                          static_cast<std::int32_t>(blocks.end(block)), nullptr)) {
        full = true;
      }
    };
  });
  if (full) return std::nullopt;

  // (key, part, level) of every part's levels, in key order.
  std::vector<std::tuple<std::uint64_t, std::size_t, std::int32_t>> keyed;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    for (const auto& level : parts[p]->levels.in_key_order()) {
      keyed.emplace_back(level.first, p, level.second);
    }
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::int32_t> merged;
  std::size_t levels = 0;
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    if (k == 0 || std::get<0>(keyed[k]) != std::get<0>(keyed[k - 1])) {
      if (levels == static_cast<std::size_t>(most_levels)) return std::nullopt;
      ++levels;
      merged.resize(levels * groups);
    }
    const std::int32_t* const row =
        parts[std::get<1>(keyed[k])]->cells.data() +
        static_cast<std::size_t>(std::get<2>(keyed[k])) * groups;
    std::int32_t* const into = merged.data() + (levels - 1) * groups;
    for (std::size_t rank = 0; rank < groups; ++rank) into[rank] += row[rank];
  }
  return doubled_over_levels(input, levels, groups,
                             [&](std::size_t k) { return merged.data() + k * groups; });
}

// Each thread's cells are a buffer of this many at most; more would make
// the threads' memory grow with the groups, and the bucket sweep, which
// gives the same D, takes over.
constexpr std::int64_t kMostCellsPerThread = std::int64_t{1} << 20;

}  // namespace

std::optional<std::int64_t> value_level_doubled_statistic(const SortPathInput& input,
                                                          std::int32_t most_levels,
                                                          InterruptPoll poll,
                                                          const ThreadSplit& split) {
  const std::size_t groups = static_cast<std::size_t>(input.ranks->count());
  if (shares_rows(split, input.n)) {
    if (std::int64_t{most_levels} * input.ranks->count() > kMostCellsPerThread) {
      return std::nullopt;
    }
    return doubled_on_threads(input, most_levels, split, poll);
  }
  LevelCells whole(most_levels, groups);
  if (!whole.add_rows(input, 0, input.n, poll)) return std::nullopt;
  const auto in_key_order = whole.levels.in_key_order();
  return doubled_over_levels(input, in_key_order.size(), groups, [&](std::size_t k) {
    return whole.cells.data() + static_cast<std::size_t>(in_key_order[k].second) * groups;
  });
}

}  // namespace brismolt
