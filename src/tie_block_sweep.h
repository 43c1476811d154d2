// The sort path's sum, taken over the observations in increasing value order.
// With a = the integer weights, it accumulates, exactly,
//   D = sum over pairs with groups[i] < groups[j] of a_i a_j (2 [v_i < v_j]
//       + [v_i == v_j]),
// twice the statistic in units of 2^-2e. Each block of equal values is
// queried before and after it is inserted: an observation j then collects
// the weight below its group rank among the smaller values twice and that
// among its own block once, which is D's share of j as the later element.
#ifndef BRISMOLT_TIE_BLOCK_SWEEP_H
#define BRISMOLT_TIE_BLOCK_SWEEP_H

#include <cstddef>
#include <cstdint>

namespace brismolt {

struct SweepItem {
  std::uint64_t key;  // order_preserving_key of the value
  std::int32_t rank;
  std::int32_t weight;
};

template <typename RankPrefixSums>
class TieBlockSweep {
 public:
  explicit TieBlockSweep(std::int32_t group_count) : seen_(group_count) {}

  // Items sorted by key, all of them above every key swept before.
  void sweep(const SweepItem* items, std::size_t count) {
    std::size_t start = 0;
    while (start < count) {
      std::size_t end = start + 1;
      while (end < count && items[end].key == items[start].key) ++end;
      if (end == start + 1) {
        const SweepItem& item = items[start];
        doubled_ += 2 * std::int64_t{item.weight} * seen_.below(item.rank);
        seen_.insert(item.rank, item.weight);
      } else {
        sweep_tie_block(items + start, end - start);
      }
      start = end;
    }
  }

  std::int64_t doubled_statistic() const { return doubled_; }

 private:
  void sweep_tie_block(const SweepItem* block, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      doubled_ += std::int64_t{block[k].weight} * seen_.below(block[k].rank);
    }
    for (std::size_t k = 0; k < count; ++k) {
      seen_.insert(block[k].rank, block[k].weight);
    }
    for (std::size_t k = 0; k < count; ++k) {
      doubled_ += std::int64_t{block[k].weight} * seen_.below(block[k].rank);
    }
  }

  RankPrefixSums seen_;
  std::int64_t doubled_ = 0;
};

}  // namespace brismolt

#endif
