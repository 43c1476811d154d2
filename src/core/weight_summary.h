// What the test checks of its weights, in one pass and without the vectors
// of an R expression such as any(weights != floor(weights)).
#ifndef BRISMOLT_WEIGHT_SUMMARY_H
#define BRISMOLT_WEIGHT_SUMMARY_H

#include <cstdint>

#include "common/interrupt_poll.h"

namespace brismolt {

struct WeightSummary {
  double lowest = 0;
  double highest = 0;
  // Whether every weight is a whole number (false for a non-finite one).
  bool whole = true;
  // Their sum, kept in long double and rounded once.
  double sum = 0;
};

// The first n weights, n at least one; a NaN among them makes the extremes
// and the sum NaN. Polls between blocks of them.
WeightSummary weight_summary(std::int32_t n, const double* weights, InterruptPoll poll);

}  // namespace brismolt

#endif
