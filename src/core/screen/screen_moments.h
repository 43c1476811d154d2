// The trend test's null moments from the weight totals, with the operations
// of the package's R code (R/null_moments.R), so that a screen gives each
// test what brismolt_test() gives it.
#ifndef BRISMOLT_SCREEN_MOMENTS_H
#define BRISMOLT_SCREEN_MOMENTS_H

#include <cstdint>
#include <vector>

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

// What the moments need of the totals of one margin (the groups in their
// order, or the distinct responses in increasing order), with t_k a total
// and a_k, b_k the weight of the classes above and below it: the weight of
// the pairs in different classes, the sum of t_k a_k, and the spread, the
// sum of t_k (a_k - b_k)^2.
struct MarginTerms {
  double pairs = 0;
  double spread = 0;
  // Totals above zero.
  std::int64_t positive = 0;
};

MarginTerms margin_terms(const std::vector<double>& totals);

// The terms of `count` totals of one each: untied rows of unit weight.
MarginTerms unit_margin_terms(std::int64_t count);

// The test of S given the total weight (R's sum(weights)), the terms of the
// group totals and those of the tie totals; the continuity correction, when
// asked for, moves S towards the null in the direction of `alternative`.
ScreenTest screen_test(double statistic, double total, const MarginTerms& groups,
                       const MarginTerms& ties, bool correct, ScreenOrder alternative);

}  // namespace brismolt

#endif
