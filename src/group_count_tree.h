// Counts per group rank in a Fenwick tree: the total of the ranks below a
// rank, and the rank at which the running total passes a given number, both
// in O(log k), so that a replicate with many groups stays linear in the
// number of observations.
#ifndef BRISMOLT_GROUP_COUNT_TREE_H
#define BRISMOLT_GROUP_COUNT_TREE_H

#include <cstdint>
#include <vector>

namespace brismolt {

class GroupCountTree {
 public:
  explicit GroupCountTree(std::int32_t groups)
      : sums_(static_cast<std::size_t>(groups) + 1, 0), top_bit_(1) {
    while (top_bit_ * 2 <= groups) top_bit_ *= 2;
  }

  void assign(const std::vector<std::int64_t>& counts) {
    const std::size_t size = sums_.size();
    for (std::size_t i = 1; i < size; ++i) sums_[i] = counts[i - 1];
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
  std::int32_t holding(std::int64_t index) const {
    std::size_t position = 0;
    for (std::size_t step = static_cast<std::size_t>(top_bit_); step > 0; step /= 2) {
      const std::size_t next = position + step;
      if (next < sums_.size() && sums_[next] <= index) {
        position = next;
        index -= sums_[next];
      }
    }
    return static_cast<std::int32_t>(position);
  }

 private:
  std::vector<std::int64_t> sums_;
  std::int32_t top_bit_;
};

}  // namespace brismolt

#endif
