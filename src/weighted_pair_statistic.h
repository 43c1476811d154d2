// The weighted trend statistic over ordered groups, free of any R header so
// that it can be built and tested on its own.
#ifndef BRISMOLT_WEIGHTED_PAIR_STATISTIC_H
#define BRISMOLT_WEIGHTED_PAIR_STATISTIC_H

#include <cstdint>

namespace brismolt {

// S = sum over ordered pairs (i, j) with groups[i] < groups[j] of
// weights[i] * weights[j] * c(i, j), where c is 1 if values[i] < values[j],
// 1/2 if they are equal and 0 otherwise (a NaN response is in no pair).
//
// The result is, bit for bit, the plain left-to-right sum that visits i and
// then j in increasing order, each addition rounded to double. The first n
// elements of each array are read; n may be zero.
double weighted_pair_statistic(std::int32_t n, const double* values,
                               const std::int32_t* groups,
                               const double* weights);

}  // namespace brismolt

#endif
