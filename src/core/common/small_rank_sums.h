// Running sums at a few group ranks, for the genotypes, doses and small
// designs that most calls have: a fixed row of totals, one per rank, that
// below(rank) sums under a mask and insert(rank, value) adds to under a mask.
// Without a branch, because the rank of the next item is random and a loop
// up to it would be mispredicted half the time; indexed only by constants,
// so that the compiler keeps the row in registers, where a store to
// totals_[rank] would be read back by the next item through memory. Beyond
// a few ranks the running sums are a FenwickTree (common/fenwick_tree.h).
#ifndef BRISMOLT_SMALL_RANK_SUMS_H
#define BRISMOLT_SMALL_RANK_SUMS_H

#include <cstdint>

namespace brismolt {

// Ranks 0 .. kRanks - 1; `Sum` a signed integer wide enough for every sum.
template <typename Sum, int kRanks>
class SmallRankSums {
 public:
  explicit SmallRankSums(std::int64_t = kRanks) {}

  // The total of the values inserted at ranks below `rank`.
  Sum below(std::int32_t rank) const {
    Sum sum = 0;
    for (int lane = 0; lane < kRanks; ++lane) {
      // All ones below the rank, zero from it on: compilers keep a mask,
      // where a conditional becomes a branch.
      sum += totals_[lane] & -static_cast<Sum>(lane < rank);
    }
    return sum;
  }

  void insert(std::int32_t rank, Sum value) {
    for (int lane = 0; lane < kRanks; ++lane) {
      totals_[lane] += value & -static_cast<Sum>(lane == rank);
    }
  }

  // The total of the values inserted at `rank`.
  Sum at(std::int32_t rank) const { return totals_[rank]; }

 private:
  Sum totals_[kRanks] = {};
};

}  // namespace brismolt

#endif
