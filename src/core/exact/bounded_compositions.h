// How many ways a total can be split into parts each between 0 and its own
// bound: the number of states of the exact program after some levels (the
// parts are the groups' counts so far, the bounds their totals), and of the
// splits of one level given a state. Counted by the saddle point of the
// parts' generating function: part k, tilted by exp(theta u), is a
// truncated geometric variable on 0..b_k; theta makes their means add up to
// the total, and the count is
//   exp(sum log Z_k(theta) - theta total) / sqrt(2 pi V(theta)),
// V the sum of their variances. Its cost is a few passes over the bounds,
// whatever their size. Bounds may be real (a mean state's remainders), the
// formulas being smooth in them.
#ifndef BRISMOLT_EXACT_BOUNDED_COMPOSITIONS_H
#define BRISMOLT_EXACT_BOUNDED_COMPOSITIONS_H

#include <vector>

namespace brismolt {

struct CompositionSaddle {
  // log of the number of compositions (0 when there is one).
  double log_count = 0;
  // The parts' means and variances under the tilt; V their variances' sum.
  std::vector<double> mean;
  std::vector<double> variance;
  double total_variance = 0;
  // The tilt, kept to start the next solve from (0 when total is half the
  // bounds' sum; negative below, positive above).
  double theta = 0;
};

// The compositions of `total` into parts 0 <= u_k <= bounds[k]; `total`
// between 0 and the bounds' sum. `start` is a guess of the tilt.
CompositionSaddle bounded_compositions(const std::vector<double>& bounds, double total,
                                       double start = 0);

}  // namespace brismolt

#endif
