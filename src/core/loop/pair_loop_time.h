// How long the pair loop would take, so that a caller can refuse to start
// days of work it did not ask for.
#ifndef BRISMOLT_PAIR_LOOP_TIME_H
#define BRISMOLT_PAIR_LOOP_TIME_H

#include <cstdint>

#include "common/interrupt_poll.h"

namespace brismolt {

// The fast loop's time over all n rows, extrapolated from its measured time
// over the first rows (the pairs grow as n^2).
double estimated_pair_loop_seconds(std::int32_t n, const double* values,
                                   const std::int32_t* groups,
                                   const double* weights, bool use_avx2,
                                   InterruptPoll poll);

}  // namespace brismolt

#endif
