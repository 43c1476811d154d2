/*
 * Computes the doubled statistic by scattering the observations into buckets by value and sweeping
 * them in key order. The value range found first serves the scatter, and the group count picks the
 * container for the weight seen at lower ranks. Rows are shared among threads when the split
 * allows it; otherwise one sweep object passes through the buckets in turn.
 */
#include "sort/radix_sweep_statistic.h"

#include <cmath>
#include <cstddef>

#include "common/bucket_sweep.h"
#include "common/fenwick_tree.h"
#include "common/order_preserving_key.h"
#include "common/small_rank_sums.h"
#include "common/threaded_bucket_scatter.h"
#include "common/threaded_value_range.h"
#include "common/value_buckets.h"
#include "sort/integer_weight_sweep.h"
#include "sort/threaded_integer_sweep.h"

namespace brismolt {

namespace {

template <typename RankSums>
std::int64_t doubled_by_buckets(const SortPathInput& input, const ValueRange& range,
                                const ThreadSplit& split, InterruptPoll poll) {
  const double* const values = input.values;
  // A NaN value has no place in the order, so its row never becomes an item and adds neither to
  // the statistic nor to the ties.
  const auto takes_part = [values](std::int32_t i) { return !std::isnan(values[i]); };
  const auto item_of = [&input, values](std::int32_t i, std::size_t) {
    return WeightedSweepItem{order_preserving_key(values[i]), input.ranks->rank_of(i),
                             input.integer_weight(i)};
  };
  if (shares_rows(split, input.n)) {
    return doubled_on_threads<RankSums>(
        scatter_into_buckets_on_threads<WeightedSweepItem>(input.n, values, range, takes_part,
                                                           item_of, split, poll),
        input.ranks->count(), input.weight_scale, input.ties, split, poll);
  }
  const BucketedItems<WeightedSweepItem> bucketed = scatter_into_buckets<WeightedSweepItem>(
      input.n, values, range, takes_part, item_of, poll);
  // One sweep serves every bucket, since the weight seen in lower buckets must still count against
  // later ones; this relies on buckets arriving in ascending key order.
  IntegerWeightSweep<RankSums> sweep(input.ranks->count());
  sweep_buckets(
      bucketed,
      [&sweep, &input](std::size_t, const WeightedSweepItem* items, std::size_t count) {
        sweep.sweep(items, count);
        if (input.ties != nullptr) {
          input.ties->add_bucket(items, count, [&input](const WeightedSweepItem& item) {
            // Dividing by 2^e gives back the caller's weight exactly: 0.75 with scale 4 is held as
            // 3, and 3 / 4 is 0.75.
            return item.weight / input.weight_scale;
          });
        }
      },
      poll);
  return sweep.doubled_statistic();
}

}  // namespace

std::int64_t radix_sweep_doubled_statistic(const SortPathInput& input, InterruptPoll poll,
                                           const ThreadSplit& split) {
  const ValueRange range = value_range(input.n, input.values, poll, split);
  // No pair can form, and no tie totals are handed on either; the caller sees a count of zero and
  // finds them itself.
  if (range.count < 2) return 0;
  const std::int32_t groups = input.ranks->count();
  // The smallest capacity that holds the groups wins: 9 groups take 12 slots, 33 go to the tree.
  if (groups <= 4) {
    return doubled_by_buckets<SmallRankSums<std::int32_t, 4>>(input, range, split, poll);
  }
  if (groups <= 8) {
    return doubled_by_buckets<SmallRankSums<std::int32_t, 8>>(input, range, split, poll);
  }
  if (groups <= 12) {
    return doubled_by_buckets<SmallRankSums<std::int32_t, 12>>(input, range, split, poll);
  }
  if (groups <= 16) {
    return doubled_by_buckets<SmallRankSums<std::int32_t, 16>>(input, range, split, poll);
  }
  if (groups <= 32) {
    return doubled_by_buckets<SmallRankSums<std::int32_t, 32>>(input, range, split, poll);
  }
  return doubled_by_buckets<FenwickTree<std::int32_t>>(input, range, split, poll);
}

}  // namespace brismolt
