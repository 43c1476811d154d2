// The inner work of the fast pair loop: for each kept row i in order, walk
// its candidate segment in order and queue w[i] * w[j] (halved on a tie) for
// every j whose value rank is at least i's, then add the queue in order.
// These are exactly the plain loop's additions, in its order.
#ifndef BRISMOLT_CONTRIBUTING_SUM_H
#define BRISMOLT_CONTRIBUTING_SUM_H

#include "common/interrupt_poll.h"
#include "loop/cpu_features.h"
#include "loop/pair_candidates.h"

namespace brismolt {

// queue_storage holds ProductQueue::kStorageLength doubles.

double sum_contributing_products_scalar(const PairCandidates& candidates,
                                        double* queue_storage, InterruptPoll poll);

#ifdef BRISMOLT_BUILDS_AVX2_LOOP
// Only on a CPU with AVX2.
double sum_contributing_products_avx2(const PairCandidates& candidates,
                                      double* queue_storage, InterruptPoll poll);
#endif

}  // namespace brismolt

#endif
