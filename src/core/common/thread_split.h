// How one statistic's passes over its rows are shared among threads: the
// rows are cut into a few contiguous blocks per thread, each block's result
// is kept apart, and the results are merged in block order. Every merge the
// statistic's paths make is of exact integers, so the split changes no bit.
#ifndef BRISMOLT_THREAD_SPLIT_H
#define BRISMOLT_THREAD_SPLIT_H

#include <algorithm>
#include <cstdint>

namespace brismolt {

// A block of this many rows takes well under a millisecond to pass over:
// fewer would cost more in handing out blocks than the threads save.
constexpr std::int32_t kDefaultRowsPerBlock = std::int32_t{1} << 16;

struct ThreadSplit {
  std::int32_t threads = 1;
  // The fewest rows, or sorted items, a block is given; below two blocks'
  // worth the work stays on the calling thread. The tests lower it so that
  // small fixtures take the threaded code.
  std::int32_t rows_per_block = kDefaultRowsPerBlock;
};

// Whether `rows` are worth sharing among the split's threads. A pass on
// threads that takes less than the block runner's poll interval is never
// polled within, so each threaded pass polls once before it starts: a
// statistic of many short passes still answers an interrupt between them.
inline bool shares_rows(const ThreadSplit& split, std::int64_t rows) {
  return split.threads > 1 && rows >= 2 * std::int64_t{split.rows_per_block};
}

// A block of this many rows takes some tens of milliseconds: a request to
// stop, which the threads see between blocks, reaches them all at once.
constexpr std::int64_t kMostRowsPerBlock = std::int64_t{1} << 22;

// The number of blocks for `items`: a few per thread, so that a thread
// slowed by the machine's other work is made up for by the others, and
// more only where blocks would be long, because every block keeps results
// of its own.
inline std::int64_t block_count_for(std::int64_t items, const ThreadSplit& split) {
  constexpr std::int64_t kBlocksPerThread = 4;
  const std::int64_t most = std::max<std::int64_t>(1, items / split.rows_per_block);
  const std::int64_t short_enough = (items + kMostRowsPerBlock - 1) / kMostRowsPerBlock;
  return std::min(most, std::max(kBlocksPerThread * split.threads, short_enough));
}

// `rows` in contiguous blocks of about equal size, block_count_for() of them.
class RowBlocks {
 public:
  RowBlocks(std::int64_t rows, const ThreadSplit& split)
      : rows_(rows), count_(block_count_for(rows, split)) {}

  std::int64_t count() const { return count_; }
  std::int64_t start(std::int64_t block) const { return rows_ * block / count_; }
  std::int64_t end(std::int64_t block) const { return start(block + 1); }

 private:
  std::int64_t rows_;
  std::int64_t count_;
};

}  // namespace brismolt

#endif
