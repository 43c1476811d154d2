// The exact sort path's sweep: the doubled statistic D of
// common/tie_block_sweep.h over the integer weights a = w 2^e, in one 64-bit
// integer (|D| < 2^52 by the eligibility rule), the weight seen below each
// group rank in a SmallRankSums (common/small_rank_sums.h) for a few groups,
// a FenwickTree for more: every sum is bounded by the total absolute integer
// weight, at most 2^26, and fits an int32.
#ifndef BRISMOLT_INTEGER_WEIGHT_SWEEP_H
#define BRISMOLT_INTEGER_WEIGHT_SWEEP_H

#include <cstddef>
#include <cstdint>

#include "common/tie_block_sweep.h"

namespace brismolt {

struct WeightedSweepItem {
  std::uint64_t key;  // order_preserving_key of the value
  std::int32_t rank;
  std::int32_t weight;  // the integer weight a
};

template <typename RankSums>
class IntegerWeightSweep {
 public:
  explicit IntegerWeightSweep(std::int32_t group_count) : seen_(group_count) {}

  // Items sorted by key, all of them above every key swept before.
  void sweep(const WeightedSweepItem* items, std::size_t count) {
    sweep_tie_blocks(
        items, count,
        [this](const WeightedSweepItem& item, bool twice) {
          doubled_ += (twice ? 2 : 1) * std::int64_t{item.weight} * seen_.below(item.rank);
        },
        [this](const WeightedSweepItem& item) { seen_.insert(item.rank, item.weight); });
  }

  std::int64_t doubled_statistic() const { return doubled_; }

 private:
  RankSums seen_;
  std::int64_t doubled_ = 0;
};

}  // namespace brismolt

#endif
