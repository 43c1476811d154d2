// The sum both sort paths take over the observations in increasing value
// order. With a = the weights in the path's units (the exact sort path's
// integers w 2^e, the rounded path's fixed-point w 2^-lowest_bit), each path
// accumulates, exactly,
//   D = sum over pairs with groups[i] < groups[j] of a_i a_j (2 [v_i < v_j]
//       + [v_i == v_j]),
// twice the statistic in units of the squared weight unit. Each block of
// equal values is queried before and after it is inserted: an observation j
// then collects the weight below its group rank among the smaller values
// twice and that among its own block once, which is D's share of j as the
// later element.
#ifndef BRISMOLT_TIE_BLOCK_SWEEP_H
#define BRISMOLT_TIE_BLOCK_SWEEP_H

#include <cstddef>

namespace brismolt {

// The walk every sweep takes over items sorted by key, all above every key
// swept before: a lone item calls add(item, true), meeting what came before
// twice, then insert(item); a block of equal keys is met once against what
// came before it, inserted, and met once more, against itself too, so that
// each pair within the block counts once. add(item, false) is the once.
template <typename Item, typename Add, typename Insert>
void sweep_tie_blocks(const Item* items, std::size_t count, Add add, Insert insert) {
  std::size_t start = 0;
  while (start < count) {
    std::size_t end = start + 1;
    while (end < count && items[end].key == items[start].key) ++end;
    if (end == start + 1) {
      add(items[start], true);
      insert(items[start]);
    } else {
      for (std::size_t k = start; k < end; ++k) add(items[k], false);
      for (std::size_t k = start; k < end; ++k) insert(items[k]);
      for (std::size_t k = start; k < end; ++k) add(items[k], false);
    }
    start = end;
  }
}

}  // namespace brismolt

#endif
