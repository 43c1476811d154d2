/*
 * Walks values, groups and weights in step, with row i outside and j inside, so the order of
 * additions, and with it the rounding, is fixed.
 */
#include "loop/plain_pair_loop.h"

#include "common/no_fp_contraction.h"

namespace brismolt {

double plain_pair_loop(std::int32_t n, const double* values,
                       const std::int32_t* groups, const double* weights,
                       InterruptPoll poll) {
  const double* const values_end = values + n;
  double sum = 0.0;
  const std::int32_t* group_i = groups;
  const double* weight_i = weights;
  std::int64_t pairs_since_poll = 0;
  for (const double* value_i = values; value_i != values_end;
       ++value_i, ++group_i, ++weight_i) {
    // Counts a whole row ahead, so the inner loop stays free of polls.
    pairs_since_poll += n;
    if (pairs_since_poll >= kPairsBetweenPolls) {
      pairs_since_poll = 0;
      poll_interrupt(poll);
    }
    const std::int32_t* group_j = groups;
    const double* weight_j = weights;
    for (const double* value_j = values; value_j != values_end;
         ++value_j, ++group_j, ++weight_j) {
      if (!(*group_i < *group_j)) continue;
      const double product = *weight_i * *weight_j;
      if (*value_i < *value_j) {
        sum = sum + product;
      } else if (*value_i == *value_j) {
        // Ties count half: weights 2 and 3 add 3 here, 6 above. A NaN value fails both comparisons
        // and adds nothing.
        sum = sum + product * 0.5;
      }
    }
  }
  return sum;
}

}  // namespace brismolt
