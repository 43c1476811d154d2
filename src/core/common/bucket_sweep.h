// The O(n log n) skeleton both sort paths share: the observations that take
// part are scattered by value into buckets that sort within the L1 cache,
// and each bucket, in value order, is sorted and handed to the path's sweep
// while it is still there. The exact sort path and the rounded path differ
// only in their items and in the sums their sweeps keep.
#ifndef BRISMOLT_BUCKET_SWEEP_H
#define BRISMOLT_BUCKET_SWEEP_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/radix_sort.h"
#include "common/value_buckets.h"
#include "common/interrupt_poll.h"

namespace brismolt {

namespace bucket_sweep_sizes {

// A bucket of this many items (16 bytes each) sorts within the L1 cache.
inline constexpr int kItemsPerBucketBits = 9;
// More buckets than this and the scatter's write streams thrash the TLB.
inline constexpr int kMostBucketBits = 10;
// About a millisecond of sweeping between interrupt polls.
inline constexpr std::size_t kItemsBetweenPolls = std::size_t{1} << 16;

}  // namespace bucket_sweep_sizes

// Enough buckets for `count` items that each holds about
// 2^items_per_bucket_bits of them, up to kMostBucketBits.
inline int bucket_bits_for(std::int32_t count,
                           int items_per_bucket_bits = bucket_sweep_sizes::kItemsPerBucketBits) {
  int bucket_bits = 0;
  while (bucket_bits < bucket_sweep_sizes::kMostBucketBits &&
         (count >> (bucket_bits + items_per_bucket_bits)) > 0) {
    ++bucket_bits;
  }
  return bucket_bits;
}

// The items of the observations that take part, bucket after bucket:
// bucket b holds items[bucket_starts[b] .. bucket_starts[b + 1]).
template <typename Item>
struct BucketedItems {
  std::unique_ptr<Item[]> items;
  std::unique_ptr<std::size_t[]> bucket_starts;
  std::size_t bucket_count = 0;
  std::size_t largest_bucket = 0;
};

// `range` is that of the observations i with takes_part(i), its count their
// number; item_of(i, slot) is observation i's item, to be stored at `slot`.
// May throw std::bad_alloc, and whatever `poll` throws.
template <typename Item, typename TakesPart, typename ItemOf>
BucketedItems<Item> scatter_into_buckets(std::int32_t n, const double* values,
                                         const ValueRange& range, TakesPart&& takes_part,
                                         ItemOf&& item_of, InterruptPoll poll) {
  const ValueBuckets buckets(range, bucket_bits_for(range.count));
  BucketedItems<Item> bucketed;
  bucketed.bucket_count = buckets.count();
  bucketed.bucket_starts.reset(new std::size_t[bucketed.bucket_count + 1]());
  std::size_t* const starts = bucketed.bucket_starts.get();
  for_each_row(0, n, poll, [&](std::int32_t i) {
    if (takes_part(i)) ++starts[buckets.of(values[i]) + 1];
  });
  for (std::size_t b = 0; b < bucketed.bucket_count; ++b) {
    bucketed.largest_bucket = std::max(bucketed.largest_bucket, starts[b + 1]);
    starts[b + 1] += starts[b];
  }
  bucketed.items.reset(new Item[static_cast<std::size_t>(range.count)]);
  std::unique_ptr<std::size_t[]> next(new std::size_t[bucketed.bucket_count]);
  std::copy(starts, starts + bucketed.bucket_count, next.get());
  Item* const items = bucketed.items.get();
  std::size_t* const next_slot = next.get();
  for_each_row(0, n, poll, [&](std::int32_t i) {
    if (!takes_part(i)) return;
    const std::size_t slot = next_slot[buckets.of(values[i])]++;
    items[slot] = item_of(i, slot);
  });
  return bucketed;
}

// Sorts each bucket in turn and hands it to
// sweep_bucket(first_slot, sorted items, count), polling between buckets.
// May throw std::bad_alloc, and whatever `poll` throws.
template <typename Item, typename SweepBucket>
void sweep_buckets(const BucketedItems<Item>& bucketed, SweepBucket&& sweep_bucket,
                   InterruptPoll poll) {
  using namespace bucket_sweep_sizes;
  std::unique_ptr<Item[]> scratch(new Item[bucketed.largest_bucket]);
  std::size_t since_poll = 0;
  for (std::size_t b = 0; b < bucketed.bucket_count; ++b) {
    const std::size_t first_slot = bucketed.bucket_starts[b];
    const std::size_t size = bucketed.bucket_starts[b + 1] - first_slot;
    sweep_bucket(first_slot, radix_sort(bucketed.items.get() + first_slot, scratch.get(), size),
                 size);
    since_poll += size;
    if (since_poll >= kItemsBetweenPolls) {
      since_poll = 0;
      poll_interrupt(poll);
    }
  }
}

}  // namespace brismolt

#endif
