// The rows with a value (not NaN) as items sorted by value, for the passes
// that sweep the responses in order: the tie and analytic totals, the rows'
// pair contributions, the row permutations and the non-finite weight check.
#ifndef BRISMOLT_SORTED_BY_VALUE_H
#define BRISMOLT_SORTED_BY_VALUE_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "common/interrupt_poll.h"
#include "common/order_preserving_key.h"
#include "common/radix_sort.h"

namespace brismolt {

// `items[0]` to `items[count - 1]`, ascending by key and, among equal keys,
// in order of position. Only the buffer of the sorted items is kept: the
// sort's other buffer is freed before this is returned.
template <typename Item>
struct SortedItems {
  std::unique_ptr<Item[]> items;
  std::size_t count = 0;
};

// item_of(row, key) is the item of each of the first n rows with a value,
// key its order_preserving_key; it may throw to refuse the row. The items
// are sorted by one radix sort. Polls between blocks of rows; may throw
// std::bad_alloc, and whatever `poll` or `item_of` throws.
template <typename Item, typename ItemOf>
SortedItems<Item> sorted_by_value(std::size_t n, const double* values, ItemOf&& item_of,
                                  InterruptPoll poll) {
  std::unique_ptr<Item[]> items(new Item[n]);
  std::unique_ptr<Item[]> scratch(new Item[n]);
  std::size_t count = 0;
  for_each_row(std::size_t{0}, n, poll, [&](std::size_t row) {
    if (std::isnan(values[row])) return;
    items[count++] = item_of(row, order_preserving_key(values[row]));
  });
  const Item* const in_order = radix_sort(items.get(), scratch.get(), count, poll);
  SortedItems<Item> sorted;
  sorted.items = std::move(in_order == items.get() ? items : scratch);
  sorted.count = count;
  return sorted;
}

}  // namespace brismolt

#endif
