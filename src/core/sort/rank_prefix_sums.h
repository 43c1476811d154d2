// The weight already seen below each group rank, as the sort path sweeps the
// observations in value order: insert(rank, weight) adds a weight at a rank,
// below(rank) is the sum of the weights inserted at smaller ranks. Every sum
// is bounded by the total absolute integer weight, at most 2^26.
#ifndef BRISMOLT_RANK_PREFIX_SUMS_H
#define BRISMOLT_RANK_PREFIX_SUMS_H

#include <cstdint>

#include "common/fenwick_tree.h"

namespace brismolt {

// For a few groups: the prefix sums themselves, so that a query is one load
// and an insert a short fixed-length loop the compiler vectorises.
template <int kCapacity>
class SmallRankPrefixSums {
 public:
  explicit SmallRankPrefixSums(std::int32_t) {}

  std::int32_t below(std::int32_t rank) const { return below_[rank]; }

  void insert(std::int32_t rank, std::int32_t weight) {
    for (int r = 0; r < kCapacity; ++r) below_[r] += r > rank ? weight : 0;
  }

 private:
  std::int32_t below_[kCapacity] = {};
};

// For any number of groups: a Fenwick tree, O(log count) per operation.
using FenwickRankPrefixSums = FenwickTree<std::int32_t>;

}  // namespace brismolt

#endif
