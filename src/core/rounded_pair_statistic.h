// The statistic for any real weights in O(n log n): the mathematical sum,
// computed exactly in fixed point and rounded once to the nearest double. It
// is not the pair loop's sum, whose every addition rounds, and it need not
// have the loop's bits; it is at least as close to the true value.
#ifndef BRISMOLT_ROUNDED_PAIR_STATISTIC_H
#define BRISMOLT_ROUNDED_PAIR_STATISTIC_H

#include <cstdint>

#include "common/interrupt_poll.h"
#include "common/thread_split.h"
#include "common/tie_totals_sink.h"

namespace brismolt {

// S = sum over ordered pairs (i, j) with groups[i] < groups[j] of
// weights[i] * weights[j] * c(i, j), c being 1 if values[i] < values[j], 1/2
// if they are equal and 0 otherwise (a NaN response is in no pair), rounded
// to nearest, ties to even; +-Inf when it overflows, and +0.0 when it is
// zero or rounds to zero. Non-finite weights give the IEEE meaning of the
// exact sum: NaN when a contributing pair's product is NaN (a NaN weight, or
// an infinite one times zero) or when +Inf and -Inf products both occur,
// otherwise +-Inf when a product is infinite. The first n elements of each
// array are read.
//
// O(n log n) time and O(n) memory (a few limbs per group for the exact
// sums, more the wider the weights' range of magnitudes). Throws
// std::bad_alloc when the memory cannot be had; `poll` may throw too.
//
// On threads, weights the exact sort path takes (sort/sorted_pair_statistic.h)
// are summed there, all of the work shared; for others the group ranks and
// the scatter by value are shared and the sweep, one pass over the sorted
// items, takes one thread. The result is the same for every split.
double rounded_pair_statistic(std::int32_t n, const double* values,
                              const std::int32_t* groups, const double* weights,
                              InterruptPoll poll, const ThreadSplit& split = ThreadSplit{});

// The same S, the total weight at each distinct value of the observations
// with a value and a finite nonzero weight handed to `ties` in increasing
// order of the value (+0 and -0 one value), each summed in order of
// position: found by S's own sort, where tie_weight_totals() would sort
// again. (Should S need no sort, they are tie_weight_totals()'s.)
double rounded_pair_statistic(std::int32_t n, const double* values,
                              const std::int32_t* groups, const double* weights,
                              InterruptPoll poll, TieTotalsSink& ties,
                              const ThreadSplit& split = ThreadSplit{});

}  // namespace brismolt

#endif
