#include "loop/contributing_sum.h"

#include "common/no_fp_contraction.h"

#include "loop/product_queue.h"

namespace brismolt {

namespace {

// Multiplying by 1.0 returns the product unchanged, so one multiplication
// serves both the strict pairs and the ties without a branch.
constexpr double kTieFactor[2] = {1.0, 0.5};

template <bool kCompareGroups>
double sum_scalar(const PairCandidates& c, double* queue_storage, InterruptPoll poll) {
  ProductQueue queue(queue_storage);
  const std::int32_t* const value_rank = c.value_rank.data();
  const std::int32_t* const group_rank = c.group_rank.data();
  const double* const weight = c.weight.data();
  double sum = 0.0;
  std::int64_t pairs_since_poll = 0;
  const std::int64_t rows = static_cast<std::int64_t>(c.row_value_rank.size());
  for (std::int64_t i = 0; i < rows; ++i) {
    const std::int32_t row_group = c.row_group_rank[i];
    const CandidateSegment segment = c.segment_of_group_rank[row_group];
    const std::int32_t row_rank = c.row_value_rank[i];
    const double row_weight = c.row_weight[i];
    // Blocks of four may read up to three entries past the segment; those
    // are padding or, with group comparison, rows it skips.
    for (std::int64_t j = segment.begin; j < segment.end; j += 4) {
      for (std::int64_t k = j; k < j + 4; ++k) {
        const std::int32_t rank = value_rank[k];
        bool selected = rank >= row_rank;
        if constexpr (kCompareGroups) selected = selected & (group_rank[k] > row_group);
        *queue.tail() = (row_weight * weight[k]) * kTieFactor[rank == row_rank];
        queue.grow(selected);
      }
      queue.add_some(sum);
      queue.rotate_if_full(sum);
    }
    pairs_since_poll += segment.end - segment.begin;
    if (pairs_since_poll >= kPairsBetweenPolls) {
      pairs_since_poll = 0;
      poll_interrupt(poll);
    }
  }
  return queue.finish(sum);
}

}  // namespace

double sum_contributing_products_scalar(const PairCandidates& candidates,
                                        double* queue_storage, InterruptPoll poll) {
  return candidates.compare_groups ? sum_scalar<true>(candidates, queue_storage, poll)
                                   : sum_scalar<false>(candidates, queue_storage, poll);
}

}  // namespace brismolt
