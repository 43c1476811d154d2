// The Monte Carlo null of the trend test with analytic weights: each
// replicate deals the rows' group labels out again at random (a uniform
// permutation, each row keeping its response and weight) and sums S over
// the responses sorted once for all replicates.
#ifndef BRISMOLT_ROW_PERMUTATION_REPLICATES_H
#define BRISMOLT_ROW_PERMUTATION_REPLICATES_H

#include <cstdint>

#include "common/interrupt_poll.h"
#include "replicates/random_stream.h"

namespace brismolt {

// S of `replicates` random permutations of the group labels of the first n
// rows, into statistics[0 .. replicates), drawn from `random`. Labels are
// ranks 1 .. n (not necessarily all used); rows with a NaN value take no
// part. May throw std::invalid_argument for a label out of range and
// std::bad_alloc.
void simulate_row_permutation_statistics(std::int32_t n, const double* values,
                                         const std::int32_t* groups,
                                         const double* weights, std::int32_t replicates,
                                         RandomStream& random, InterruptPoll poll,
                                         double* statistics);

}  // namespace brismolt

#endif
