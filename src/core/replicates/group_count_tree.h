// Counts per group rank in a Fenwick tree: the total of the ranks below a
// rank, and the rank at which the running total passes a given number, both
// in O(log k), so that a replicate with many groups stays linear in the
// number of observations.
#ifndef BRISMOLT_GROUP_COUNT_TREE_H
#define BRISMOLT_GROUP_COUNT_TREE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/fenwick_tree.h"

namespace brismolt {

class GroupCountTree {
 public:
  // The tree is sized to a power of two, its nodes past the last group
  // empty, so that the search in holding() needs no bounds check.
  explicit GroupCountTree(std::int32_t groups)
      : top_bit_(top_bit_above(groups)), tree_(static_cast<std::int64_t>(top_bit_)) {}

  void assign(const std::vector<std::int64_t>& counts) { tree_.assign(counts); }

  void add(std::int32_t group, std::int64_t amount) { tree_.insert(group, amount); }

  // The total of the groups of rank below `group`.
  std::int64_t below(std::int32_t group) const { return tree_.below(group); }

  // The group whose counts hold the item numbered `index` (from 0) when the
  // items are laid out group after group; index must be below the total.
  // Without branches: each step goes either way at random.
  std::int32_t holding(std::int64_t index) const {
    std::size_t position = 0;
    for (std::size_t step = top_bit_ / 2; step > 0; step /= 2) {
      const std::int64_t sum = tree_.node(position + step);
      // All ones when the item lies past this step's groups, else zero.
      const std::int64_t past = -static_cast<std::int64_t>(sum <= index);
      position += step & static_cast<std::size_t>(past);
      index -= sum & past;
    }
    return static_cast<std::int32_t>(position);
  }

 private:
  static std::size_t top_bit_above(std::int32_t groups) {
    std::size_t bit = 1;
    while (bit <= static_cast<std::size_t>(groups)) bit *= 2;
    return bit;
  }

  std::size_t top_bit_;
  FenwickTree<std::int64_t> tree_;
};

}  // namespace brismolt

#endif
