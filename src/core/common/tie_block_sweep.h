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
//
// The passes that walk the blocks of ties of responses in order share this
// walk: the sort and rounded sweeps, the screen's sweep, the rows' pair
// contributions, the row permutations, the non-finite weight check, the
// analytic sums and the tie totals a sort hands to the null moments
// (tie_totals_sink.h). The walks are templates over inlined callables, so
// that each compiles to the loop it would be written out as: the pieces are
// always inlined, because the compiler's heuristics otherwise keep one out
// of line here and there, which costs a call per item on untied responses.
#ifndef BRISMOLT_TIE_BLOCK_SWEEP_H
#define BRISMOLT_TIE_BLOCK_SWEEP_H

#include <cstddef>

#include "common/interrupt_poll.h"

namespace brismolt {

// The end of the run of equal keys that starts at items[start].
template <typename Item>
[[gnu::always_inline]] inline std::size_t tie_block_end(const Item* items, std::size_t start,
                                                        std::size_t count) {
  std::size_t end = start + 1;
  while (end < count && items[end].key == items[start].key) ++end;
  return end;
}

// block(start, end) for each run items[start .. end) of equal keys, in
// order, over a whole array: polls before the first block and then before
// the first block that starts kRowsBetweenPolls items or more after the last
// poll. May throw whatever `poll` throws.
template <typename Item, typename Block>
void for_each_tie_block(const Item* items, std::size_t count, InterruptPoll poll,
                        Block&& block) {
  std::size_t next_poll = 0;
  for (std::size_t start = 0; start < count;) {
    if (start >= next_poll) {
      poll_interrupt(poll);
      next_poll = start + static_cast<std::size_t>(kRowsBetweenPolls);
    }
    const std::size_t end = tie_block_end(items, start, count);
    block(start, end);
    start = end;
  }
}

// One block, k = start .. end - 1, met before and after it enters the sums:
// before(k) for each, then insert(k) for each, then after(k) for each.
template <typename Index, typename Before, typename Insert, typename After>
[[gnu::always_inline]] inline void query_insert_query(Index start, Index end, Before&& before,
                                                      Insert&& insert, After&& after) {
  for (Index k = start; k < end; ++k) before(k);
  for (Index k = start; k < end; ++k) insert(k);
  for (Index k = start; k < end; ++k) after(k);
}

// The walk of D: a lone item calls meet(k, true), meeting what came before
// twice, then insert(k); a block of equal keys is met once against what came
// before it, inserted, and met once more, against itself too, so that each
// pair within the block counts once. meet(k, false) is the once.
template <typename Index, typename Meet, typename Insert>
[[gnu::always_inline]] inline void sweep_tie_block(Index start, Index end, Meet&& meet,
                                                   Insert&& insert) {
  if (end == start + 1) {
    meet(start, true);
    insert(start);
    return;
  }
  const auto meet_once = [&meet](Index k) { meet(k, false); };
  query_insert_query(start, end, meet_once, insert, meet_once);
}

// D's walk over items sorted by key, all above every key swept before:
// add(item, twice) meets an item, insert(item) enters it. The loop over the
// blocks is written here rather than handed a callable per block, which the
// compiler may keep out of line.
template <typename Item, typename Add, typename Insert>
void sweep_tie_blocks(const Item* items, std::size_t count, Add add, Insert insert) {
  const auto meet = [&](std::size_t k, bool twice) { add(items[k], twice); };
  const auto enter = [&](std::size_t k) { insert(items[k]); };
  for (std::size_t start = 0; start < count;) {
    const std::size_t end = tie_block_end(items, start, count);
    sweep_tie_block(start, end, meet, enter);
    start = end;
  }
}

}  // namespace brismolt

#endif
