/*
 * Builds the candidate columns, then hands them with one scratch buffer to the AVX2 or the scalar
 * summing loop. Both buffers are allocated before any product is added, so a failed allocation
 * leaves no partial sum.
 */
#include "loop/fast_pair_loop.h"

#include <new>
#include <vector>

#include "loop/contributing_sum.h"
#include "loop/pair_candidates.h"
#include "loop/product_queue.h"

namespace brismolt {

std::optional<double> fast_pair_loop(std::int32_t n, const double* values,
                                     const std::int32_t* groups,
                                     const double* weights, bool use_avx2,
                                     InterruptPoll poll) {
  PairCandidates candidates;
  std::vector<double> queue_storage;
  try {
    candidates = make_pair_candidates(n, values, groups, weights, poll);
    queue_storage.resize(ProductQueue::kStorageLength);
  } catch (const std::bad_alloc&) {
    // Only a failed allocation becomes nullopt; whatever else the poll throws passes through to
    // the caller.
    return std::nullopt;
  }
#ifdef BRISMOLT_BUILDS_AVX2_LOOP
  if (use_avx2 && cpu_has_avx2()) {
    return sum_contributing_products_avx2(candidates, queue_storage.data(), poll);
  }
#else
  (void)use_avx2;
#endif
  return sum_contributing_products_scalar(candidates, queue_storage.data(), poll);
}

}  // namespace brismolt
