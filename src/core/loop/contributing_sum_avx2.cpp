/*
 * Sums the contributing pair products with AVX2, testing eight candidates at a time. For each kept
 * row, integer comparisons on the ranks give one selection bit per candidate. The products are
 * formed four at a time, and a lookup table built at compile time packs the selected ones at the
 * queue's tail without a branch per pair. Because packing keeps the candidate order and the lower
 * four go in before the upper four, the queue receives the products in the order of the plain
 * loop.
 */
#include "loop/contributing_sum.h"

#include "common/no_fp_contraction.h"

#include "loop/product_queue.h"

#ifdef BRISMOLT_BUILDS_AVX2_LOOP

#include <immintrin.h>

namespace brismolt {

namespace {

// For each 4-bit mask of selected doubles, the 32-bit lanes that move them,
// in order, to the front of a vector; and how many there are.
struct Compaction {
  // Each row of lanes fills 32 bytes, so this alignment puts every row on the boundary that the
  // aligned load in queue_selected requires.
  alignas(32) std::int32_t lanes[16][8];
  std::int32_t count[16];
};

// Mask 10 (binary 1010) selects doubles 1 and 3: its lanes become 2, 3, 6, 7, then zeros, and its
// count is 2.
constexpr Compaction make_compaction() {
  Compaction table{};
  for (int mask = 0; mask < 16; ++mask) {
    int selected = 0;
    for (int lane = 0; lane < 4; ++lane) {
      if ((mask >> lane) & 1) {
        table.lanes[mask][2 * selected] = 2 * lane;
        table.lanes[mask][2 * selected + 1] = 2 * lane + 1;
        ++selected;
      }
    }
    table.count[mask] = selected;
  }
  return table;
}

constexpr Compaction kCompaction = make_compaction();

__attribute__((target("avx2"))) inline void queue_selected(__m256d products, int mask,
                                                            ProductQueue& queue) {
  const __m256i lanes =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompaction.lanes[mask]));
  // All four doubles are written whatever the mask, so the storage needs room for four at the
  // tail. Only the selected ones are kept: the tail moves by their count, and the next store
  // overwrites the rest.
  _mm256_storeu_pd(queue.tail(), _mm256_castps_pd(_mm256_permutevar8x32_ps(
                                     _mm256_castpd_ps(products), lanes)));
  queue.grow(kCompaction.count[mask]);
}

// w[i] * w[j], then times 1.0 or, where tied (all bits set), 0.5: the same
// two roundings as the plain loop, as multiplying by 1.0 is exact.
__attribute__((target("avx2"))) inline __m256d products_of(__m256d row_weight,
                                                           const double* weight,
                                                           __m128i tied) {
  // Sign extension turns a 32-bit lane of all ones into a 64-bit one, whose top bit is what the
  // blend reads.
  const __m256d tie_mask = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(tied));
  const __m256d factor =
      _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_set1_pd(0.5), tie_mask);
  return _mm256_mul_pd(_mm256_mul_pd(row_weight, _mm256_loadu_pd(weight)), factor);
}

// Without group comparison the rank test alone must reject entries read past the segment, so their
// value ranks must lie below the row's.
template <bool kCompareGroups>
__attribute__((target("avx2"))) double sum_avx2(const PairCandidates& c,
                                                double* queue_storage,
                                                InterruptPoll poll) {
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
    const __m256i row_rank = _mm256_set1_epi32(c.row_value_rank[i]);
    // Ranks are at least 0, so this cannot wrap.
    const __m256i rank_below = _mm256_set1_epi32(c.row_value_rank[i] - 1);
    const __m256i row_group_lanes = _mm256_set1_epi32(row_group);
    const __m256d row_weight = _mm256_set1_pd(c.row_weight[i]);
    // Blocks of eight may read up to seven entries past the segment; those
    // are padding or, with group comparison, rows it skips.
    for (std::int64_t j = segment.begin; j < segment.end; j += 8) {
      const __m256i ranks =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(value_rank + j));
      __m256i selected = _mm256_cmpgt_epi32(ranks, rank_below);
      if constexpr (kCompareGroups) {
        const __m256i groups =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group_rank + j));
        selected = _mm256_and_si256(selected, _mm256_cmpgt_epi32(groups, row_group_lanes));
      }
      const __m256i tied = _mm256_cmpeq_epi32(ranks, row_rank);
      // One bit per candidate, the lowest for j: mask 0xB2 passes 2 for the first four and 11 for
      // the last four.
      const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(selected));
      queue_selected(products_of(row_weight, weight + j, _mm256_castsi256_si128(tied)),
                     mask & 15, queue);
      queue_selected(
          products_of(row_weight, weight + j + 4, _mm256_extracti128_si256(tied, 1)),
          mask >> 4, queue);
      queue.add_some(sum);
      queue.rotate_if_full(sum);
    }
    // Counts candidates examined, not products queued, and polls only between rows: with segments
    // of 100000, after every third row.
    pairs_since_poll += segment.end - segment.begin;
    if (pairs_since_poll >= kPairsBetweenPolls) {
      pairs_since_poll = 0;
      poll_interrupt(poll);
    }
  }
  return queue.finish(sum);
}

}  // namespace

double sum_contributing_products_avx2(const PairCandidates& candidates,
                                      double* queue_storage, InterruptPoll poll) {
  return candidates.compare_groups ? sum_avx2<true>(candidates, queue_storage, poll)
                                   : sum_avx2<false>(candidates, queue_storage, poll);
}

}  // namespace brismolt

#endif
