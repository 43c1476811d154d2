// Neumaier's compensated sum: the rounding error of each addition is kept
// and added back at the end, so that a long running sum stays accurate to
// about one unit in its last place instead of drifting with the number of
// terms. The analytic moments, the exact program's tails and the row
// permutations' statistics all sum this way.
#ifndef BRISMOLT_COMPENSATED_SUM_H
#define BRISMOLT_COMPENSATED_SUM_H

#include <cmath>

namespace brismolt {

class CompensatedSum {
 public:
  void add(double term) {
    const double total = sum_ + term;
    compensation_ += std::fabs(sum_) >= std::fabs(term) ? (sum_ - total) + term
                                                        : (term - total) + sum_;
    sum_ = total;
  }
  double value() const { return sum_ + compensation_; }

 private:
  double sum_ = 0;
  double compensation_ = 0;
};

}  // namespace brismolt

#endif
