/*
 * Computes S for each response and group column by plain counting of rows, without weights. Three
 * parallel passes run in order: the group columns' ranges are read, the present rows of each
 * response are sorted into a shared table, then blocks of responses and columns are swept. A sweep
 * walks a response's sorted rows and adds, for each labelled row, the earlier rows in lower
 * groups, in packed lanes or an array. The later passes only read what the earlier ones filled.
 */
#include "screen_reference_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/block_runner.h"
#include "common/order_preserving_key.h"
#include "common/radix_sort.h"
#include "screen/group_columns.h"

namespace brismolt {

namespace {

constexpr std::int64_t kResponsesPerBlock = 8;
constexpr std::int64_t kLabelsPerBlock = std::int64_t{1} << 16;
constexpr std::int64_t kMostColumnsPerBlock = 256;
constexpr std::int32_t kMostGroups = 64;

// Up to 4 groups of fewer than 2^16 rows each: the rows so far below each
// group in one word, a 16-bit lane a group, as the screen packs its counts.
constexpr std::int32_t kPackedGroups = 4;
// Fewer than 2^16 rows keep a lane at 65535 or less, so no carry reaches the next lane.
constexpr std::size_t kPackedRows = std::size_t{1} << 16;

// The pairs of rows in `order` (ended by -1) whose group is the lower
// where the value is: S for untied responses.
std::int64_t packed_pairs(const std::int32_t* order, const std::int32_t* labels,
                          std::int32_t low, std::int32_t span) {
  // Index span stands for the missing label, which adds nothing.
  std::uint64_t increments[kPackedGroups + 1] = {};
  std::uint64_t masks[kPackedGroups + 1] = {};
  for (std::int32_t g = 0; g < span; ++g) {
    masks[g] = 0xffff;
    // A row of group g raises the lanes of the higher groups: with span 3, group 0 adds one to
    // lanes 1 and 2, group 2 to none.
    for (std::int32_t h = g + 1; h < span; ++h) increments[g] += std::uint64_t{1} << (16 * h);
  }
  std::uint64_t below = 0;
  std::int64_t pairs = 0;
  for (; *order >= 0; ++order) {
    const std::int32_t label = labels[*order];
    const std::int32_t g = label == kMissingGroup ? span : label - low;
    // A missing label with span 4 gives g = 4, and a shift by 64 would be undefined; g & 3 makes
    // it 0 and the zero mask drops the lane read. The count is read before the row's own
    // increment.
    pairs += static_cast<std::int64_t>((below >> (16 * (g & 3))) & masks[g]);
    below += increments[g];
  }
  return pairs;
}

// The same count with 64-bit totals, for more groups or rows. Each row costs up to span additions,
// and span must not exceed kMostGroups, the length of the array.
std::int64_t counted_pairs(const std::int32_t* order, const std::int32_t* labels,
                           std::int32_t low, std::int32_t span) {
  // below[g]: the rows so far in groups lower than g.
  std::int64_t below[kMostGroups] = {};
  std::int64_t pairs = 0;
  for (; *order >= 0; ++order) {
    const std::int32_t label = labels[*order];
    if (label == kMissingGroup) continue;
    const std::int32_t g = label - low;
    pairs += below[g];
    for (std::int32_t h = g + 1; h < span; ++h) ++below[h];
  }
  return pairs;
}

struct SortItem {
  std::uint64_t key;
  std::int32_t position;
};

}  // namespace

void screen_reference_kernel(const ScreenColumns& columns, std::int32_t threads,
                             InterruptPoll poll, double* statistics) {
  const std::size_t n = static_cast<std::size_t>(columns.n);
  // About 2^16 labels a block: 1000 rows give 65 columns, 100 rows are held to 256, and 100000
  // rows still get 1.
  const std::int64_t columns_per_block = std::clamp<std::int64_t>(
      kLabelsPerBlock / std::max<std::int64_t>(columns.n, 1), 1, kMostColumnsPerBlock);
  const std::int64_t column_blocks =
      (columns.group_count + columns_per_block - 1) / columns_per_block;
  const std::int64_t runs =
      (columns.response_count + kResponsesPerBlock - 1) / kResponsesPerBlock;

  // Each group column's range, by the screen's own pass.
  GroupColumns group_columns(columns, columns_per_block);
  run_blocks(column_blocks, threads, poll, [&] {
    return [&](std::int64_t block) { group_columns.read(block); };
  });
  // Checked before any sweep, since counted_pairs() indexes a fixed array by group.
  for (std::int64_t group = 0; group < columns.group_count; ++group) {
    if (group_columns[group].span > kMostGroups) {
      throw std::invalid_argument("group labels spread over more than 64 values");
    }
  }

  // Every response's present rows in increasing order, ended by -1.
  std::vector<std::int32_t> orders(static_cast<std::size_t>(columns.response_count) * (n + 1));
  run_blocks(columns.response_count, threads, poll, [&] {
    // Each callable owns its buffers, which keep their capacity from one response to the next.
    return [&, items = std::vector<SortItem>(), scratch = std::vector<SortItem>()](
               std::int64_t response) mutable {
      const double* values = columns.responses + static_cast<std::size_t>(response) * n;
      items.clear();
      for (std::size_t k = 0; k < n; ++k) {
        if (!std::isnan(values[k])) {
          items.push_back({order_preserving_key(values[k]), static_cast<std::int32_t>(k)});
        }
      }
      scratch.resize(items.size());
      const SortItem* sorted = radix_sort(items.data(), scratch.data(), items.size());
      std::int32_t* order = orders.data() + static_cast<std::size_t>(response) * (n + 1);
      // Each response writes only its own stretch of n + 1 entries, so the blocks need no lock.
      for (std::size_t k = 0; k < items.size(); ++k) order[k] = sorted[k].position;
      order[items.size()] = -1;
    };
  });

  // A block number encodes a run and a column block: with 3 column blocks, block 7 is run 2,
  // responses 16 to 23, against column block 1.
  run_blocks(runs * column_blocks, threads, poll, [&] {
    return [&](std::int64_t block) {
      const std::int64_t first_response = (block / column_blocks) * kResponsesPerBlock;
      const std::int64_t last_response = std::min<std::int64_t>(
          first_response + kResponsesPerBlock, columns.response_count);
      const std::int64_t first = (block % column_blocks) * columns_per_block;
      const std::int64_t last = std::min<std::int64_t>(first + columns_per_block,
                                                       columns.group_count);
      for (std::int64_t group = first; group < last; ++group) {
        const GroupColumn& column = group_columns[group];
        const std::int32_t* labels = column.labels;
        const std::int32_t low = column.lowest;
        const std::int32_t span = column.span;
        const bool packed = span <= kPackedGroups && n < kPackedRows;
        for (std::int64_t response = first_response; response < last_response; ++response) {
          const std::int32_t* order =
              orders.data() + static_cast<std::size_t>(response) * (n + 1);
          const std::int64_t pairs = packed ? packed_pairs(order, labels, low, span)
                                            : counted_pairs(order, labels, low, span);
          // One row of group_count entries per response; no two blocks share an entry.
          statistics[static_cast<std::size_t>(response * columns.group_count + group)] =
              static_cast<double>(pairs);
        }
      }
    };
  });
}

}  // namespace brismolt
