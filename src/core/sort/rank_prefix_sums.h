// The weight already seen below each group rank, as the sort path sweeps the
// observations in value order: insert(rank, weight) adds a weight at a rank,
// below(rank) is the sum of the weights inserted at smaller ranks. Every sum
// is bounded by the total absolute integer weight, at most 2^26.
#ifndef BRISMOLT_RANK_PREFIX_SUMS_H
#define BRISMOLT_RANK_PREFIX_SUMS_H

#include <cstdint>
#include <memory>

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
class FenwickRankPrefixSums {
 public:
  // May throw std::bad_alloc.
  explicit FenwickRankPrefixSums(std::int32_t count)
      : count_(count), tree_(new std::int32_t[std::size_t(count) + 1]()) {}

  std::int32_t below(std::int32_t rank) const {
    std::int32_t sum = 0;
    for (std::int32_t k = rank; k > 0; k &= k - 1) sum += tree_[k];
    return sum;
  }

  void insert(std::int32_t rank, std::int32_t weight) {
    // 64-bit, because the step past the last node may exceed INT32_MAX.
    for (std::int64_t k = std::int64_t{rank} + 1; k <= count_; k += k & -k) {
      tree_[k] += weight;
    }
  }

 private:
  std::int32_t count_;
  std::unique_ptr<std::int32_t[]> tree_;
};

}  // namespace brismolt

#endif
