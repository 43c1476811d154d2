// The observations with a value (not NaN) as (key, weight) items sorted by
// value, for the totals that sweep the responses in order.
#ifndef BRISMOLT_SORTED_KEYED_WEIGHTS_H
#define BRISMOLT_SORTED_KEYED_WEIGHTS_H

#include <cstddef>
#include <cstdint>

#include "common/interrupt_poll.h"
#include "common/sorted_by_value.h"

namespace brismolt {

struct KeyedWeight {
  std::uint64_t key;  // order_preserving_key() of the value
  double weight;
};

using SortedKeyedWeights = SortedItems<KeyedWeight>;

// The first n observations' items, by common/sorted_by_value.h. Polls
// between blocks of observations; may throw std::bad_alloc, and whatever
// `poll` throws.
SortedKeyedWeights sorted_keyed_weights(std::size_t n, const double* values,
                                        const double* weights, InterruptPoll poll);

}  // namespace brismolt

#endif
