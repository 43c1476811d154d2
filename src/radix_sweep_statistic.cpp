#include "radix_sweep_statistic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "order_preserving_key.h"
#include "radix_bucket_sort.h"
#include "rank_prefix_sums.h"
#include "tie_block_sweep.h"

namespace brismolt {

namespace {

// A bucket of this many items (16 bytes each) sorts within the L1 cache.
constexpr int kItemsPerBucketBits = 9;
// More buckets than this and the scatter's write streams thrash the TLB.
constexpr int kMostBucketBits = 10;

struct ValueRange {
  std::int32_t count = 0;  // observations with a non-NaN value
  double lowest_finite = INFINITY;
  double highest_finite = -INFINITY;
};

ValueRange value_range(const SortPathInput& input) {
  ValueRange range;
  for (std::int32_t i = 0; i < input.n; ++i) {
    const double value = input.values[i];
    if (std::isnan(value)) continue;
    ++range.count;
    if (std::isinf(value)) continue;
    range.lowest_finite = std::min(range.lowest_finite, value);
    range.highest_finite = std::max(range.highest_finite, value);
  }
  return range;
}

// Buckets of equal width in value, not in key: data that fill a range of
// values evenly spread over several binades, whose keys cluster in the top
// ones. Any monotone map keeps equal values together and buckets in order;
// this one is monotone because each rounded step is, and the clamps send the
// infinities (and a NaN from 0 * inf) to the end buckets.
class ValueBuckets {
 public:
  ValueBuckets(const ValueRange& range, int bucket_bits)
      : count_(std::size_t{1} << bucket_bits),
        highest_(static_cast<double>(count_ - 1)) {
    if (range.highest_finite > range.lowest_finite) {
      // Halves, so that the width cannot overflow.
      offset_ = range.lowest_finite * 0.5;
      scale_ = static_cast<double>(count_) /
               (range.highest_finite * 0.5 - offset_);
    }
  }

  std::size_t count() const { return count_; }

  std::size_t of(double value) const {
    double position = (value * 0.5 - offset_) * scale_;
    position = position > 0 ? position : 0;
    position = position < highest_ ? position : highest_;
    // Through the signed type: x86-64 converts a double to it in one step.
    return static_cast<std::size_t>(static_cast<std::int64_t>(position));
  }

 private:
  std::size_t count_;
  double highest_;
  double offset_ = 0;
  double scale_ = 0;
};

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
    sweep.sweep(radix_sort_bucket(bucket, scratch.get(), size), size);
  }
  return sweep.doubled_statistic();
}

}  // namespace

std::int64_t radix_sweep_doubled_statistic(const SortPathInput& input) {
  const ValueRange range = value_range(input);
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
