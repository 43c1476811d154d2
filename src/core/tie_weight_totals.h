// The total weight at each distinct response, for the tie terms of the trend
// test's null variance.
#ifndef BRISMOLT_TIE_WEIGHT_TOTALS_H
#define BRISMOLT_TIE_WEIGHT_TOTALS_H

#include <cstdint>
#include <vector>

#include "common/interrupt_poll.h"

namespace brismolt {

// One total per distinct value among the first n, in increasing order of the
// value; NaN values are left out, and +0 and -0 are one value. Each total is
// the sum of its weights in order of the values' positions. Polls between
// blocks of observations; may throw std::bad_alloc, and whatever `poll`
// throws.
std::vector<double> tie_weight_totals(std::int32_t n, const double* values,
                                      const double* weights, InterruptPoll poll = nullptr);

}  // namespace brismolt

#endif
