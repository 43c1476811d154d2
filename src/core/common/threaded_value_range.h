// value_range of common/value_buckets.h over blocks of rows on threads: a
// count, a least and a greatest value merge to the same whatever the split.
#ifndef BRISMOLT_THREADED_VALUE_RANGE_H
#define BRISMOLT_THREADED_VALUE_RANGE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/block_runner.h"
#include "common/thread_split.h"
#include "common/value_buckets.h"

namespace brismolt {

inline ValueRange value_range(std::int32_t n, const double* values, InterruptPoll poll,
                              const ThreadSplit& split) {
  if (!shares_rows(split, n)) return value_range(n, values, poll);
  poll_interrupt(poll);
  const RowBlocks blocks(n, split);
  std::vector<ValueRange> ranges(static_cast<std::size_t>(blocks.count()));
  run_blocks(blocks.count(), split.threads, poll, [&] {
    return [&](std::int64_t block) {
      const std::int64_t start = blocks.start(block);
      ranges[static_cast<std::size_t>(block)] =
          value_range(static_cast<std::int32_t>(blocks.end(block) - start), values + start);
    };
  });
  ValueRange whole;
  for (const ValueRange& range : ranges) {
    whole.count += range.count;
    whole.lowest_finite = std::min(whole.lowest_finite, range.lowest_finite);
    whole.highest_finite = std::max(whole.highest_finite, range.highest_finite);
  }
  return whole;
}

}  // namespace brismolt

#endif
