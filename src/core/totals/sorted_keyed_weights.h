// The observations with a value (not NaN) as (key, weight) items sorted by
// value, for the totals that sweep the responses in order.
#ifndef BRISMOLT_SORTED_KEYED_WEIGHTS_H
#define BRISMOLT_SORTED_KEYED_WEIGHTS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/interrupt_poll.h"

namespace brismolt {

struct KeyedWeight {
  std::uint64_t key;  // order_preserving_key() of the value
  double weight;
};

// `items[0]` to `items[count - 1]`, ascending by key and, among equal keys,
// in order of position. Only the buffer of the sorted items is kept: the
// sort's other buffer is freed before this is returned.
struct SortedKeyedWeights {
  std::unique_ptr<KeyedWeight[]> items;
  std::size_t count = 0;
};

// The first n observations' items, sorted by one radix sort. Polls between
// blocks of observations; may throw std::bad_alloc, and whatever `poll`
// throws.
SortedKeyedWeights sorted_keyed_weights(std::size_t n, const double* values,
                                        const double* weights, InterruptPoll poll);

}  // namespace brismolt

#endif
