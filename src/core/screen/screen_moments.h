// A screen's test from the weight totals of its pair, by the null moments
// that brismolt_test() uses (null_moments.h).
#ifndef BRISMOLT_SCREEN_MOMENTS_H
#define BRISMOLT_SCREEN_MOMENTS_H

#include "null_moments.h"
#include "trend_screen.h"

namespace brismolt {

// The test of S given the total weight, the terms of the group totals and
// those of the tie totals (frequency weights); the continuity correction,
// when asked for, moves S towards the null in the direction of
// `alternative`.
ScreenTest screen_test(double statistic, double total, const MarginTerms& groups,
                       const MarginTerms& ties, bool correct, ScreenOrder alternative);

}  // namespace brismolt

#endif
