#include "sort/radix_sweep_statistic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "common/order_preserving_key.h"
#include "common/radix_sort.h"
#include "sort/rank_prefix_sums.h"
#include "common/tie_block_sweep.h"
#include "common/value_buckets.h"

namespace brismolt {

namespace {

// A bucket of this many items (16 bytes each) sorts within the L1 cache.
constexpr int kItemsPerBucketBits = 9;
// More buckets than this and the scatter's write streams thrash the TLB.
constexpr int kMostBucketBits = 10;

template <typename RankPrefixSums>
std::int64_t sweep_buckets(const SortPathInput& input, const ValueRange& range) {
  int bucket_bits = 0;
  while (bucket_bits < kMostBucketBits &&
         (range.count >> (bucket_bits + kItemsPerBucketBits)) > 0) {
    ++bucket_bits;
  }
  const ValueBuckets buckets(range, bucket_bits);
  const std::size_t bucket_count = buckets.count();

  std::unique_ptr<std::size_t[]> starts(new std::size_t[bucket_count + 1]());
  for (std::int32_t i = 0; i < input.n; ++i) {
    const double value = input.values[i];
    if (std::isnan(value)) continue;
    ++starts[buckets.of(value) + 1];
  }
  std::size_t largest_bucket = 0;
  for (std::size_t b = 0; b < bucket_count; ++b) {
    largest_bucket = std::max(largest_bucket, starts[b + 1]);
    starts[b + 1] += starts[b];
  }

  std::unique_ptr<SweepItem[]> items(new SweepItem[range.count]);
  {
    std::unique_ptr<std::size_t[]> next(new std::size_t[bucket_count]);
    std::copy(starts.get(), starts.get() + bucket_count, next.get());
    for (std::int32_t i = 0; i < input.n; ++i) {
      const double value = input.values[i];
      if (std::isnan(value)) continue;
      items[next[buckets.of(value)]++] = {order_preserving_key(value),
                                          input.ranks->rank_of(i),
                                          input.integer_weight(i)};
    }
  }

  std::unique_ptr<SweepItem[]> scratch(new SweepItem[largest_bucket]);
  TieBlockSweep<RankPrefixSums> sweep(input.ranks->count());
  for (std::size_t b = 0; b < bucket_count; ++b) {
    SweepItem* const bucket = items.get() + starts[b];
    const std::size_t size = starts[b + 1] - starts[b];
    sweep.sweep(radix_sort(bucket, scratch.get(), size), size);
  }
  return sweep.doubled_statistic();
}

}  // namespace

std::int64_t radix_sweep_doubled_statistic(const SortPathInput& input) {
  const ValueRange range = value_range(input.n, input.values);
  if (range.count < 2) return 0;
  const std::int32_t groups = input.ranks->count();
  if (groups <= 4) return sweep_buckets<SmallRankPrefixSums<4>>(input, range);
  if (groups <= 8) return sweep_buckets<SmallRankPrefixSums<8>>(input, range);
  if (groups <= 12) return sweep_buckets<SmallRankPrefixSums<12>>(input, range);
  if (groups <= 16) return sweep_buckets<SmallRankPrefixSums<16>>(input, range);
  if (groups <= 32) return sweep_buckets<SmallRankPrefixSums<32>>(input, range);
  return sweep_buckets<FenwickRankPrefixSums>(input, range);
}

}  // namespace brismolt
