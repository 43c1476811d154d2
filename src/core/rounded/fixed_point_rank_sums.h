// The exact weight already seen below each group rank, as the rounded path
// sweeps the observations in value order: a Fenwick tree whose nodes are
// fixed-point integers of `limbs` limbs, any number of them, laid out as one
// row of limbs per node (so it walks the tree's nodes itself).
#ifndef BRISMOLT_FIXED_POINT_RANK_SUMS_H
#define BRISMOLT_FIXED_POINT_RANK_SUMS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/fenwick_tree.h"
#include "rounded/fixed_point_weight.h"
#include "rounded/limb_arithmetic.h"

namespace brismolt {

class FixedPointRankSums {
 public:
  // May throw std::bad_alloc.
  FixedPointRankSums(std::int32_t count, std::size_t limbs)
      : count_(count),
        limbs_(limbs),
        tree_((static_cast<std::size_t>(count) + 1) * limbs_) {}

  std::size_t limbs() const { return limbs_; }

  // Weights must fit `limbs` with their sign: the limb past the top is zero.
  void insert(std::int32_t rank, const ShiftedWeight& weight) {
    const std::size_t width = limbs();
    const std::size_t offset = static_cast<std::size_t>(weight.offset);
    const std::size_t count = std::min<std::size_t>(2, width - offset);
    for_each_node_holding(rank, count_, [&](std::size_t k) {
      Limb* const node = tree_.data() + k * width;
      add_limbs(node + offset, width - offset, weight.limbs, count, weight.negative);
    });
  }

  // Writes the sum of the weights inserted at smaller ranks to sum[0 .. limbs).
  void below(std::int32_t rank, Limb* sum) const {
    const std::size_t width = limbs();
    std::fill(sum, sum + width, Limb{0});
    for_each_node_below(rank, [&](std::size_t k) {
      add_limbs(sum, width, tree_.data() + k * width, width, false);
    });
  }

 private:
  std::int32_t count_;
  std::size_t limbs_;
  std::vector<Limb> tree_;
};

}  // namespace brismolt

#endif
