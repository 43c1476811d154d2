#include "row_pair_contributions.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "common/fenwick_tree.h"
#include "common/sorted_by_value.h"
#include "common/tie_block_sweep.h"

namespace brismolt {

namespace {

struct KeyedRow {
  std::uint64_t key;
  std::int32_t row;
};

}  // namespace

// One sweep over the levels of equal values, ascending, with the weight seen
// so far in each group. A row's pairs as the higher member are with lower
// groups below its level, plus half those within it; as the lower member,
// with the weight of higher groups not yet seen, plus half the weight of
// higher groups within its level. Both are read before and after the level
// enters the tree, and the tie halves are the means of the two readings.
std::vector<double> row_pair_contributions(std::int32_t n, const double* values,
                                           const std::int32_t* groups,
                                           const double* weights, InterruptPoll poll) {
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  std::vector<double> contributions(size, std::numeric_limits<double>::quiet_NaN());
  std::int32_t largest_group = 0;
  const SortedItems<KeyedRow> keyed = sorted_by_value<KeyedRow>(
      size, values,
      [&](std::size_t k, std::uint64_t key) {
        if (groups[k] < 1 || groups[k] > n) {
          throw std::invalid_argument("group labels must be ranks from 1 to n");
        }
        largest_group = std::max(largest_group, groups[k]);
        return KeyedRow{key, static_cast<std::int32_t>(k)};
      },
      poll);
  const KeyedRow* const sorted = keyed.items.get();
  const std::size_t count = keyed.count;
  if (count == 0) return contributions;

  std::vector<double> group_totals(static_cast<std::size_t>(largest_group) + 1, 0.0);
  for_each_row(std::size_t{0}, count, poll, [&](std::size_t k) {
    const std::int32_t row = sorted[k].row;
    group_totals[static_cast<std::size_t>(groups[row])] += weights[row];
  });
  // higher[g]: the weight of the groups above g.
  std::vector<double> higher(group_totals.size(), 0.0);
  for (std::size_t g = group_totals.size() - 1; g > 0; --g) {
    higher[g - 1] = higher[g] + group_totals[g];
  }

  FenwickTree<double> seen(largest_group + 1);
  double seen_total = 0;
  std::vector<double> lower_before, higher_before;
  // Every row reads the tree after its level too, a lone one included:
  // seen_total - seen.below(g + 1) may round differently once it has entered.
  for_each_tie_block(sorted, count, poll, [&](std::size_t start, std::size_t end) {
    lower_before.clear();
    higher_before.clear();
    query_insert_query(
        start, end,
        [&](std::size_t k) {
          const std::int32_t g = groups[sorted[k].row];
          lower_before.push_back(seen.below(g));
          higher_before.push_back(seen_total - seen.below(g + 1));
        },
        [&](std::size_t k) {
          const std::int32_t row = sorted[k].row;
          seen.insert(groups[row], weights[row]);
          seen_total += weights[row];
        },
        [&](std::size_t k) {
          const std::int32_t row = sorted[k].row;
          const std::int32_t g = groups[row];
          const double lower_after = seen.below(g);
          const double higher_after = seen_total - seen.below(g + 1);
          const double as_higher = (lower_before[k - start] + lower_after) / 2;
          const double as_lower = higher[static_cast<std::size_t>(g)] -
                                  (higher_before[k - start] + higher_after) / 2;
          contributions[static_cast<std::size_t>(row)] = weights[row] * (as_higher + as_lower);
        });
  });
  return contributions;
}

}  // namespace brismolt
