#include "sort/radix_sweep_statistic.h"

#include <cmath>
#include <cstddef>

#include "common/bucket_sweep.h"
#include "common/fenwick_tree.h"
#include "common/order_preserving_key.h"
#include "common/small_rank_sums.h"
#include "common/value_buckets.h"
#include "sort/integer_weight_sweep.h"

namespace brismolt {

namespace {

template <typename RankSums>
std::int64_t doubled_by_buckets(const SortPathInput& input, const ValueRange& range,
                                InterruptPoll poll) {
  const double* const values = input.values;
  const BucketedItems<WeightedSweepItem> bucketed = scatter_into_buckets<WeightedSweepItem>(
      input.n, values, range, [values](std::int32_t i) { return !std::isnan(values[i]); },
      [&input, values](std::int32_t i, std::size_t) {
        return WeightedSweepItem{order_preserving_key(values[i]), input.ranks->rank_of(i),
                                 input.integer_weight(i)};
      },
      poll);
  IntegerWeightSweep<RankSums> sweep(input.ranks->count());
  sweep_buckets(
      bucketed,
      [&sweep, &input](std::size_t, const WeightedSweepItem* items, std::size_t count) {
        sweep.sweep(items, count);
        if (input.ties != nullptr) {
          input.ties->add_bucket(items, count, [&input](const WeightedSweepItem& item) {
            return item.weight / input.weight_scale;
          });
        }
      },
      poll);
  return sweep.doubled_statistic();
}

}  // namespace

std::int64_t radix_sweep_doubled_statistic(const SortPathInput& input,
                                           InterruptPoll poll) {
  const ValueRange range = value_range(input.n, input.values, poll);
  if (range.count < 2) return 0;
  const std::int32_t groups = input.ranks->count();
  if (groups <= 4) return doubled_by_buckets<SmallRankSums<std::int32_t, 4>>(input, range, poll);
  if (groups <= 8) return doubled_by_buckets<SmallRankSums<std::int32_t, 8>>(input, range, poll);
  if (groups <= 12) return doubled_by_buckets<SmallRankSums<std::int32_t, 12>>(input, range, poll);
  if (groups <= 16) return doubled_by_buckets<SmallRankSums<std::int32_t, 16>>(input, range, poll);
  if (groups <= 32) return doubled_by_buckets<SmallRankSums<std::int32_t, 32>>(input, range, poll);
  return doubled_by_buckets<FenwickTree<std::int32_t>>(input, range, poll);
}

}  // namespace brismolt
