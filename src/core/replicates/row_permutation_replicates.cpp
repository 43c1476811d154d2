#include "row_permutation_replicates.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/compensated_sum.h"
#include "common/fenwick_tree.h"
#include "common/sorted_by_value.h"
#include "common/tie_block_sweep.h"

namespace brismolt {

namespace {

struct KeyedGroupWeight {
  std::uint64_t key;
  double weight;
  std::int32_t group;
};

// The rows in increasing order of the value, with where each level of equal
// values ends.
struct SortedRows {
  std::vector<double> weights;
  std::vector<std::int32_t> groups;
  std::vector<std::size_t> level_ends;
  std::int32_t largest_group = 0;
};

SortedRows sorted_rows(std::int32_t n, const double* values, const std::int32_t* groups,
                       const double* weights, InterruptPoll poll) {
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  SortedRows rows;
  const SortedItems<KeyedGroupWeight> keyed = sorted_by_value<KeyedGroupWeight>(
      size, values,
      [&](std::size_t k, std::uint64_t key) {
        if (groups[k] < 1 || groups[k] > n) {
          throw std::invalid_argument("group labels must be ranks from 1 to n");
        }
        rows.largest_group = std::max(rows.largest_group, groups[k]);
        return KeyedGroupWeight{key, weights[k], groups[k]};
      },
      poll);
  const KeyedGroupWeight* const sorted = keyed.items.get();
  const std::size_t count = keyed.count;
  rows.weights.reserve(count);
  rows.groups.reserve(count);
  for_each_row(std::size_t{0}, count, poll, [&](std::size_t k) {
    if (k > 0 && sorted[k].key != sorted[k - 1].key) rows.level_ends.push_back(k);
    rows.weights.push_back(sorted[k].weight);
    rows.groups.push_back(sorted[k].group);
  });
  if (count > 0) rows.level_ends.push_back(count);
  return rows;
}

// Each row adds its weight times the weight of lower groups below its level,
// plus half its weight times that of lower groups within the level: the
// mean of the lower groups' weight before and after the level is entered.
// The terms are summed with their rounding errors carried (CompensatedSum), so
// that S is accurate to a few units in its last place. Polls between levels,
// every kRowsBetweenPolls rows or so.
double permuted_statistic(const SortedRows& rows, const std::vector<std::int32_t>& groups,
                          FenwickTree<double>& lower_weight, std::vector<double>& before,
                          InterruptPoll poll) {
  lower_weight.assign(std::vector<double>{});
  CompensatedSum sum;
  std::size_t start = 0;
  std::size_t next_poll = static_cast<std::size_t>(kRowsBetweenPolls);
  for (const std::size_t end : rows.level_ends) {
    if (end >= next_poll) {
      poll_interrupt(poll);
      next_poll = end + static_cast<std::size_t>(kRowsBetweenPolls);
    }
    // A lone row's second reading is its first: its own weight is not below
    // its group.
    const bool tied = end - start > 1;
    query_insert_query(
        start, end,
        [&](std::size_t k) { before[k - start] = lower_weight.below(groups[k] - 1); },
        [&](std::size_t k) { lower_weight.insert(groups[k] - 1, rows.weights[k]); },
        [&](std::size_t k) {
          const double after = tied ? lower_weight.below(groups[k] - 1) : before[k - start];
          sum.add(rows.weights[k] * ((before[k - start] + after) / 2));
        });
    start = end;
  }
  return sum.value();
}

}  // namespace

void simulate_row_permutation_statistics(std::int32_t n, const double* values,
                                         const std::int32_t* groups,
                                         const double* weights, std::int32_t replicates,
                                         RandomStream& random, InterruptPoll poll,
                                         double* statistics) {
  const SortedRows rows = sorted_rows(n, values, groups, weights, poll);
  const std::size_t count = rows.weights.size();
  std::size_t widest_level = 0;
  std::size_t start = 0;
  for (const std::size_t end : rows.level_ends) {
    widest_level = std::max(widest_level, end - start);
    start = end;
  }
  FenwickTree<double> lower_weight(rows.largest_group);
  std::vector<double> before(widest_level);
  std::vector<std::int32_t> shuffled = rows.groups;
  // Fisher-Yates from the end: the label at k - 1 for k from count down to 2.
  const std::size_t swaps = count > 1 ? count - 1 : 0;
  for (std::int32_t replicate = 0; replicate < replicates; ++replicate) {
    for_each_row(std::size_t{0}, swaps, poll, [&](std::size_t step) {
      const std::size_t k = count - step;
      std::swap(shuffled[k - 1], shuffled[random.below(k)]);
    });
    statistics[replicate] = permuted_statistic(rows, shuffled, lower_weight, before, poll);
    poll_interrupt(poll);
  }
}

}  // namespace brismolt
