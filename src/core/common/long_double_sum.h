// A sum of doubles kept in long double and rounded once, as every sum of the
// null moments is: on most platforms it carries 11 more bits than the terms.
#ifndef BRISMOLT_LONG_DOUBLE_SUM_H
#define BRISMOLT_LONG_DOUBLE_SUM_H

#include <cfloat>
#include <limits>

namespace brismolt {

class LongDoubleSum {
 public:
  void add(double x) { sum_ += x; }
  // Past the double range the sum is infinite, not the long double's
  // conversion, which is undefined there.
  double value() const {
    if (sum_ > DBL_MAX) return std::numeric_limits<double>::infinity();
    if (sum_ < -DBL_MAX) return -std::numeric_limits<double>::infinity();
    return static_cast<double>(sum_);
  }

 private:
  long double sum_ = 0;
};

}  // namespace brismolt

#endif
