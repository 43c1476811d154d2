// A deliberately naive reference for the statistic, written from its
// definition and independently of the package's loops: indices instead of
// running pointers, the tie weight as a separate step. It must agree with
// every path of the package to the bit.
#ifndef BRISMOLT_NAIVE_PAIR_STATISTIC_H
#define BRISMOLT_NAIVE_PAIR_STATISTIC_H

#include <cstdint>
#include <vector>

#include "common/no_fp_contraction.h"

namespace brismolt_test {

inline double naive_pair_statistic(const std::vector<double>& values,
                                   const std::vector<std::int32_t>& groups,
                                   const std::vector<double>& weights) {
  double s = 0.0;
  const std::size_t n = values.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (groups[i] >= groups[j]) continue;
      if (values[i] < values[j]) {
        s += weights[i] * weights[j];
      } else if (values[i] == values[j]) {
        const double product = weights[i] * weights[j];
        s += product / 2;
      }
    }
  }
  return s;
}

}  // namespace brismolt_test

#endif
