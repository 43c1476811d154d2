// The sums over the weighted pair matrix B[i][j] = w_i w_j c(x_i, x_j)
// (i != j) that the permutation moments of S need when the rows, each with
// its own weight, are exchangeable across the group slots. S is then a
// quadratic assignment statistic, and its null mean and variance follow from
// these sums and the same sums over the matrix of group slots.
#ifndef BRISMOLT_ANALYTIC_MOMENT_SUMS_H
#define BRISMOLT_ANALYTIC_MOMENT_SUMS_H

#include <cstdint>

#include "common/interrupt_poll.h"

namespace brismolt {

// With r_i and c_i the row and column sums of B and mu = total / rows, the
// mean of both:
struct AnalyticMomentSums {
  std::int32_t rows = 0;           // the observations with a value (not NaN)
  std::int32_t levels = 0;         // their distinct values
  double total = 0;                // sum of B[i][j]
  double squares = 0;              // sum of B[i][j]^2
  double transposed = 0;           // sum of B[i][j] B[j][i]
  double row_squares = 0;          // sum of (r_i - mu)^2
  double column_squares = 0;       // sum of (c_i - mu)^2
  double row_column_products = 0;  // sum of (r_i - mu)(c_i - mu)
};

// The sums over the first n observations, NaN values left out, from one
// sort of the values and compensated running sums of the weights and their
// squares: O(n log n) time, each sum accurate to a few units in the last
// place of its largest terms. Polls between blocks of observations; may
// throw std::bad_alloc, and whatever `poll` throws.
AnalyticMomentSums analytic_moment_sums(std::int32_t n, const double* values,
                                        const double* weights,
                                        InterruptPoll poll = nullptr);

}  // namespace brismolt

#endif
