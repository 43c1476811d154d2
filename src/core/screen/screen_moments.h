// The trend test's null moments from the weight totals, with the very
// operations of the package's R code (R/null_moments.R), so that a screen
// gives each test the bits that brismolt_test() gives it.
#ifndef BRISMOLT_SCREEN_MOMENTS_H
#define BRISMOLT_SCREEN_MOMENTS_H

#include <cstdint>

#include "trend_screen.h"

namespace brismolt {

// R's sum() of doubles: a long double accumulator, rounded once.
class RSum {
 public:
  void add(double x) { sum_ += x; }
  double value() const;

 private:
  long double sum_ = 0;
};

// The sums over the totals of one margin (the groups, or the distinct
// responses) that the variance needs.
struct MarginTerms {
  RSum squares;
  RSum cubic;
  RSum falling3;
  RSum falling2;
  // Totals above zero.
  std::int64_t positive = 0;

  void add(double total);
};

// The test of S given the total weight (R's sum(weights)), the terms of the
// group totals and those of the tie totals.
ScreenTest screen_test(double statistic, double total, const MarginTerms& groups,
                       const MarginTerms& ties, bool correct);

}  // namespace brismolt

#endif
