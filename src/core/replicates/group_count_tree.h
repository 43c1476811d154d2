// Counts per group rank in a Fenwick tree: the total of the ranks below a
// rank, and the rank at which the running total passes a given number, both
// in O(log k), so that a replicate with many groups stays linear in the
// number of observations.
#ifndef BRISMOLT_GROUP_COUNT_TREE_H
#define BRISMOLT_GROUP_COUNT_TREE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brismolt {

class GroupCountTree {
 public:
  // The tree is sized to a power of two, its nodes past the last group
  // empty, so that the search in holding() needs no bounds check.
  explicit GroupCountTree(std::int32_t groups) : top_bit_(1) {
    while (top_bit_ <= static_cast<std::size_t>(groups)) top_bit_ *= 2;
    sums_.assign(top_bit_ + 1, 0);
  }

  void assign(const std::vector<std::int64_t>& counts) {
    const std::size_t size = sums_.size();
    std::fill(sums_.begin(), sums_.end(), 0);
    for (std::size_t i = 1; i <= counts.size(); ++i) sums_[i] = counts[i - 1];
    for (std::size_t i = 1; i < size; ++i) {
      const std::size_t parent = i + (i & (~i + 1));
      if (parent < size) sums_[parent] += sums_[i];
    }
  }

  void add(std::int32_t group, std::int64_t amount) {
    const std::size_t size = sums_.size();
    for (std::size_t i = static_cast<std::size_t>(group) + 1; i < size; i += i & (~i + 1)) {
      sums_[i] += amount;
    }
  }

  // The total of the groups of rank below `group`.
  std::int64_t below(std::int32_t group) const {
    std::int64_t total = 0;
    for (std::size_t i = static_cast<std::size_t>(group); i > 0; i &= i - 1) total += sums_[i];
    return total;
  }

  // The group whose counts hold the item numbered `index` (from 0) when the
  // items are laid out group after group; index must be below the total.
  // Without branches: each step goes either way at random.
  std::int32_t holding(std::int64_t index) const {
    std::size_t position = 0;
    for (std::size_t step = top_bit_ / 2; step > 0; step /= 2) {
      const std::int64_t sum = sums_[position + step];
      // All ones when the item lies past this step's groups, else zero.
      const std::int64_t past = -static_cast<std::int64_t>(sum <= index);
      position += step & static_cast<std::size_t>(past);
      index -= sum & past;
    }
    return static_cast<std::int32_t>(position);
  }

 private:
  std::size_t top_bit_;
  std::vector<std::int64_t> sums_;
};

}  // namespace brismolt

#endif
