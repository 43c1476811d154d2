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

// The walk every sweep takes over items sorted by key, all above every key
// swept before: a lone item calls add(item, true), meeting what came before
// twice, then insert(item); a block of equal keys is met once against what
// came before it, inserted, and met once more, against itself too, so that
// each pair within the block counts once. add(item, false) is the once.
template <typename Item, typename Add, typename Insert>
void sweep_tie_blocks(const Item* items, std::size_t count, Add add, Insert insert) {
  std::size_t start = 0;
  while (start < count) {
    std::size_t end = start + 1;
    while (end < count && items[end].key == items[start].key) ++end;
    if (end == start + 1) {
      add(items[start], true);
      insert(items[start]);
    } else {
      for (std::size_t k = start; k < end; ++k) add(items[k], false);
      for (std::size_t k = start; k < end; ++k) insert(items[k]);
      for (std::size_t k = start; k < end; ++k) add(items[k], false);
    }
    start = end;
  }
}

template <typename RankPrefixSums>
class TieBlockSweep {
 public:
  explicit TieBlockSweep(std::int32_t group_count) : seen_(group_count) {}

  // Items sorted by key, all of them above every key swept before.
  void sweep(const SweepItem* items, std::size_t count) {
    sweep_tie_blocks(
        items, count,
        [this](const SweepItem& item, bool twice) {
          doubled_ += (twice ? 2 : 1) * std::int64_t{item.weight} * seen_.below(item.rank);
        },
        [this](const SweepItem& item) { seen_.insert(item.rank, item.weight); });
  }

  std::int64_t doubled_statistic() const { return doubled_; }

 private:
  RankPrefixSums seen_;
  std::int64_t doubled_ = 0;
};

}  // namespace brismolt

#endif
