// scatter_into_buckets of common/bucket_sweep.h on threads: each block of
// rows counts its items per bucket, the counts give every block its own run
// of slots in each bucket, after the blocks before it, and the blocks then
// write their items there. The items end in the slots the one-thread
// scatter gives them, whatever the split.
#ifndef BRISMOLT_THREADED_BUCKET_SCATTER_H
#define BRISMOLT_THREADED_BUCKET_SCATTER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/bit_scan.h"
#include "common/block_runner.h"
#include "common/bucket_sweep.h"
#include "common/interrupt_poll.h"
#include "common/thread_split.h"
#include "common/value_buckets.h"

namespace brismolt {

// As scatter_into_buckets; `takes_part` and `item_of` are called from the
// split's threads at once, each row once. The buckets hold about
// split.rows_per_block items at most when that is below the one-thread
// size, so that the sweep can be split on small inputs too.
template <typename Item, typename TakesPart, typename ItemOf>
BucketedItems<Item> scatter_into_buckets_on_threads(std::int32_t n, const double* values,
                                                    const ValueRange& range,
                                                    TakesPart&& takes_part, ItemOf&& item_of,
                                                    const ThreadSplit& split,
                                                    InterruptPoll poll) {
  const int block_bits =
      63 - count_leading_zeros(static_cast<std::uint64_t>(std::max(split.rows_per_block, 1)));
  const ValueBuckets buckets(
      range, bucket_bits_for(range.count,
                             std::min(bucket_sweep_sizes::kItemsPerBucketBits, block_bits)));
  const std::size_t bucket_count = buckets.count();
  const RowBlocks blocks(n, split);
  poll_interrupt(poll);
  const auto block_count = static_cast<std::size_t>(blocks.count());

  // Each block's count per bucket, then its next slot in each bucket.
  std::unique_ptr<std::size_t[]> next(new std::size_t[block_count * bucket_count]());
  std::size_t* const next_slots = next.get();
  run_blocks(blocks.count(), split.threads, poll, [&] {
    return [&](std::int64_t block) {
      std::size_t* const counts = next_slots + static_cast<std::size_t>(block) * bucket_count;
      const auto end = static_cast<std::int32_t>(blocks.end(block));
      for (auto i = static_cast<std::int32_t>(blocks.start(block)); i < end; ++i) {
        if (takes_part(i)) ++counts[buckets.of(values[i])];
      }
    };
  });

  BucketedItems<Item> bucketed;
  bucketed.bucket_count = bucket_count;
  bucketed.bucket_starts.reset(new std::size_t[bucket_count + 1]);
  std::size_t* const starts = bucketed.bucket_starts.get();
  std::size_t slot = 0;
  for (std::size_t b = 0; b < bucket_count; ++b) {
    starts[b] = slot;
    for (std::size_t block = 0; block < block_count; ++block) {
      std::size_t& entry = next_slots[block * bucket_count + b];
      const std::size_t count = entry;
      entry = slot;
      slot += count;
    }
    bucketed.largest_bucket = std::max(bucketed.largest_bucket, slot - starts[b]);
  }
  starts[bucket_count] = slot;

  bucketed.items.reset(new Item[static_cast<std::size_t>(range.count)]);
  Item* const items = bucketed.items.get();
  poll_interrupt(poll);
  run_blocks(blocks.count(), split.threads, poll, [&] {
    return [&](std::int64_t block) {
      std::size_t* const block_next = next_slots + static_cast<std::size_t>(block) * bucket_count;
      const auto end = static_cast<std::int32_t>(blocks.end(block));
      for (auto i = static_cast<std::int32_t>(blocks.start(block)); i < end; ++i) {
        if (!takes_part(i)) continue;
        const std::size_t item_slot = block_next[buckets.of(values[i])]++;
        items[item_slot] = item_of(i, item_slot);
      }
    };
  });
  return bucketed;
}

// The threaded scatter when the rows are worth sharing, else the plain one.
template <typename Item, typename TakesPart, typename ItemOf>
BucketedItems<Item> scatter_into_buckets(std::int32_t n, const double* values,
                                         const ValueRange& range, TakesPart&& takes_part,
                                         ItemOf&& item_of, const ThreadSplit& split,
                                         InterruptPoll poll) {
  if (shares_rows(split, n)) {
    return scatter_into_buckets_on_threads<Item>(n, values, range, takes_part, item_of, split,
                                                 poll);
  }
  return scatter_into_buckets<Item>(n, values, range, takes_part, item_of, poll);
}

}  // namespace brismolt

#endif
