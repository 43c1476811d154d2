// The exact sort path's sweep on threads. The buckets, in value order, are
// cut into runs of about equal items; each run is sorted and swept from
// empty prefix sums by one thread, which also totals its weight per group
// rank. A pair within a run is then counted by its run's sweep, and a pair
// across runs, whose earlier element is the smaller value, by the runs'
// totals: the weight of the later run at each rank times twice the weight
// of the earlier runs below that rank. All of it is exact integer
// arithmetic, so D is the one thread's to the bit.
#ifndef BRISMOLT_THREADED_INTEGER_SWEEP_H
#define BRISMOLT_THREADED_INTEGER_SWEEP_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/block_runner.h"
#include "common/bucket_sweep.h"
#include "common/radix_sort.h"
#include "common/thread_split.h"
#include "common/tie_totals_sink.h"
#include "sort/integer_weight_sweep.h"

namespace brismolt {

// The first bucket of each run and, last, the bucket count: runs of about
// equal items, at most `most_runs` of them, none empty of buckets.
template <typename Item>
std::vector<std::size_t> bucket_runs(const BucketedItems<Item>& bucketed, std::size_t most_runs) {
  const std::size_t items = bucketed.bucket_starts[bucketed.bucket_count];
  const std::size_t runs = std::max<std::size_t>(1, std::min(most_runs, bucketed.bucket_count));
  std::vector<std::size_t> firsts{0};
  for (std::size_t b = 1; b < bucketed.bucket_count && firsts.size() < runs; ++b) {
    if (bucketed.bucket_starts[b] >= items / runs * firsts.size()) firsts.push_back(b);
  }
  firsts.push_back(bucketed.bucket_count);
  return firsts;
}

// Runs' per-rank totals are kept for this many (run, rank) cells at most,
// a bounded buffer; with more groups the sweep takes fewer runs.
constexpr std::size_t kMostRunRankCells = std::size_t{1} << 22;

// The doubled statistic of the bucketed items, as IntegerWeightSweep gives
// it, and, when `ties` is not null, the tie totals of the one-thread sweep
// (each run keeps its own, handed on in the runs' order). May throw
// std::bad_alloc, and whatever `poll` throws.
template <typename RankSums>
std::int64_t doubled_on_threads(const BucketedItems<WeightedSweepItem>& bucketed,
                                std::int32_t group_count, double weight_scale,
                                TieTotalsSink* ties, const ThreadSplit& split,
                                InterruptPoll poll) {
  const auto groups = static_cast<std::size_t>(group_count);
  const std::size_t items = bucketed.bucket_starts[bucketed.bucket_count];
  const std::size_t most_runs = std::min<std::size_t>(
      static_cast<std::size_t>(block_count_for(static_cast<std::int64_t>(items), split)),
      std::max<std::size_t>(1, kMostRunRankCells / groups));
  const std::vector<std::size_t> firsts = bucket_runs(bucketed, most_runs);
  const std::size_t runs = firsts.size() - 1;
  std::vector<std::int64_t> doubled(runs);
  std::vector<std::int64_t> totals(runs * groups);
  std::vector<std::vector<double>> run_ties(ties != nullptr ? runs : 0);
  poll_interrupt(poll);

  run_blocks(static_cast<std::int64_t>(runs), split.threads, poll, [&] {
    // As large as the largest bucket this thread has sorted: each bucket is
    // sorted by one thread, so the threads' scratch together is at most the
    // items.
    return [&, scratch = std::vector<WeightedSweepItem>()](std::int64_t run) mutable {
      const auto r = static_cast<std::size_t>(run);
      IntegerWeightSweep<RankSums> sweep(group_count);
      std::int64_t* const run_totals = totals.data() + r * groups;
      std::optional<TieTotalsVector> tie_totals;
      if (ties != nullptr) tie_totals.emplace(run_ties[r]);
      for (std::size_t b = firsts[r]; b < firsts[r + 1]; ++b) {
        const std::size_t first_slot = bucketed.bucket_starts[b];
        const std::size_t size = bucketed.bucket_starts[b + 1] - first_slot;
        if (scratch.size() < size) scratch.resize(size);
        const WeightedSweepItem* const sorted =
            radix_sort(bucketed.items.get() + first_slot, scratch.data(), size);
        sweep.sweep(sorted, size);
        if (tie_totals) {
          tie_totals->add_bucket(sorted, size, [weight_scale](const WeightedSweepItem& item) {
            return item.weight / weight_scale;
          });
        }
        for (std::size_t k = 0; k < size; ++k) {
          run_totals[static_cast<std::size_t>(sorted[k].rank)] += sorted[k].weight;
        }
      }
      doubled[r] = sweep.doubled_statistic();
    };
  });

  for (const std::vector<double>& run : run_ties) ties->add_totals(run.data(), run.size());
  std::int64_t whole = 0;
  std::vector<std::int64_t> seen(groups);
  for (std::size_t r = 0; r < runs; ++r) {
    whole += doubled[r];
    const std::int64_t* const run_totals = totals.data() + r * groups;
    std::int64_t seen_below = 0;
    for (std::size_t rank = 0; rank < groups; ++rank) {
      whole += 2 * run_totals[rank] * seen_below;
      seen_below += seen[rank];
      seen[rank] += run_totals[rank];
    }
  }
  return whole;
}

}  // namespace brismolt

#endif
