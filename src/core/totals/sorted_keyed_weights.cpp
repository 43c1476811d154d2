/*
 * Packs the rows that are not NaN to the front of one buffer, radix sorts them with a second as
 * scratch and hands over the result.
 */
#include "totals/sorted_keyed_weights.h"

#include <cmath>
#include <utility>

#include "common/order_preserving_key.h"
#include "common/radix_sort.h"

namespace brismolt {

SortedKeyedWeights sorted_keyed_weights(std::size_t n, const double* values,
                                        const double* weights, InterruptPoll poll) {
  std::unique_ptr<KeyedWeight[]> items(new KeyedWeight[n]);
  std::unique_ptr<KeyedWeight[]> scratch(new KeyedWeight[n]);
  std::size_t count = 0;
  for_each_row(std::size_t{0}, n, poll, [&](std::size_t k) {
    if (std::isnan(values[k])) return;
    items[count++] = {order_preserving_key(values[k]), weights[k]};
  });
  const KeyedWeight* const in_order = radix_sort(items.get(), scratch.get(), count, poll);
  SortedKeyedWeights sorted;
  // The sort may finish in either buffer, so the returned pointer decides which one is moved out.
  sorted.items = std::move(in_order == items.get() ? items : scratch);
  sorted.count = count;
  return sorted;
}

}  // namespace brismolt
