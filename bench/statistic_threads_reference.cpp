// The reference for bench/statistic_threads.R: a parallel sort of the keys
// the statistic sorts, on the same machinery and with no statistic. The
// blocks of rows find the values' range together, each block counts its
// rows per bucket (the statistic's buckets of equal width in value) and
// writes its (key, row) items to its own slots, and the buckets are radix
// sorted, one block each, taken from the shared counter of the package's
// own run_blocks. What it gains over one thread is what this machine's
// cores and memory allow a sort of these items; the statistic does this
// and sums the pairs too.
// [[Rcpp::plugins(cpp17)]]
#include <Rcpp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/block_runner.h"
#include "common/bucket_sweep.h"
#include "common/order_preserving_key.h"
#include "common/radix_sort.h"
#include "common/thread_split.h"
#include "common/threaded_value_range.h"
#include "common/value_buckets.h"
// The pool behind run_blocks, compiled in: the reference keeps threads of
// its own between calls, as the package does.
#include "common/worker_pool.cpp"

namespace {

struct KeyedRow {
  std::uint64_t key;
  std::uint64_t row;
};

}  // namespace

// The rows of `values` (no NaN) sorted by value on `threads` threads;
// returns the first row of the largest value, so that nothing is optimised
// away.
// [[Rcpp::export]]
double parallel_key_sort(Rcpp::NumericVector values, int threads) {
  using namespace brismolt;
  const auto n = static_cast<std::int32_t>(values.size());
  const double* const x = values.begin();
  const ThreadSplit split{threads, kDefaultRowsPerBlock};
  const RowBlocks blocks(n, split);
  const auto block_count = static_cast<std::size_t>(blocks.count());

  const ValueRange range = value_range(n, x, nullptr, split);
  const ValueBuckets buckets(range, bucket_bits_for(range.count));
  const std::size_t bucket_count = buckets.count();
  std::vector<std::size_t> next(block_count * bucket_count);
  run_blocks(blocks.count(), threads, nullptr, [&] {
    return [&](std::int64_t block) {
      std::size_t* const counts = next.data() + static_cast<std::size_t>(block) * bucket_count;
      for (std::int64_t i = blocks.start(block); i < blocks.end(block); ++i) {
        ++counts[buckets.of(x[i])];
      }
    };
  });
  std::vector<std::size_t> starts(bucket_count + 1);
  std::size_t slot = 0;
  for (std::size_t b = 0; b < bucket_count; ++b) {
    starts[b] = slot;
    for (std::size_t block = 0; block < block_count; ++block) {
      const std::size_t count = next[block * bucket_count + b];
      next[block * bucket_count + b] = slot;
      slot += count;
    }
  }
  starts[bucket_count] = slot;

  std::unique_ptr<KeyedRow[]> items(new KeyedRow[static_cast<std::size_t>(n)]);
  run_blocks(blocks.count(), threads, nullptr, [&] {
    return [&](std::int64_t block) {
      std::size_t* const block_next = next.data() + static_cast<std::size_t>(block) * bucket_count;
      for (std::int64_t i = blocks.start(block); i < blocks.end(block); ++i) {
        items[block_next[buckets.of(x[i])]++] =
            KeyedRow{order_preserving_key(x[i]), static_cast<std::uint64_t>(i)};
      }
    };
  });

  std::vector<double> largest_rows(bucket_count);
  run_blocks(static_cast<std::int64_t>(bucket_count), threads, nullptr, [&] {
    return [&, scratch = std::vector<KeyedRow>()](std::int64_t bucket) mutable {
      const auto b = static_cast<std::size_t>(bucket);
      const std::size_t size = starts[b + 1] - starts[b];
      if (size == 0) return;
      if (scratch.size() < size) scratch.resize(size);
      const KeyedRow* const sorted = radix_sort(items.get() + starts[b], scratch.data(), size);
      largest_rows[b] = static_cast<double>(sorted[size - 1].row);
    };
  });
  for (std::size_t b = bucket_count; b-- > 0;) {
    if (starts[b + 1] > starts[b]) return largest_rows[b] + 1;
  }
  return 0;
}
