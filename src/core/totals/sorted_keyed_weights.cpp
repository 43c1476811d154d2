/*
 * Sorts observations by value through sorted_by_value(), handing it a lambda that stores each
 * row's weight beside its key.
 */
#include "totals/sorted_keyed_weights.h"

namespace brismolt {

SortedKeyedWeights sorted_keyed_weights(std::size_t n, const double* values,
                                        const double* weights, InterruptPoll poll) {
  return sorted_by_value<KeyedWeight>(
      n, values,
      [weights](std::size_t row, std::uint64_t key) { return KeyedWeight{key, weights[row]}; },
      poll);
}

}  // namespace brismolt
